#!/bin/sh
# Three console stations inside the caller's network namespace (loopback only), each with a
# data, settings and runtime folder of its own and the caller's target list, serving metrics on
# 127.0.0.1:9111-9113, scraped by one real Prometheus. Usage: station_three.sh DIR SONDREL
# Leaves in DIR: err (each station's exit status and messages), q_sent.json, q_up.json.
D=$1
SONDREL=$2
. "$(dirname "$0")/station_lib.sh"
PORTS="9111 9112 9113"
cat > "$D/prometheus.yml" <<YML
global:
  scrape_interval: 500ms
  scrape_timeout: 400ms
scrape_configs:
  - job_name: stations
    static_configs:
      - targets: ['127.0.0.1:9111', '127.0.0.1:9112', '127.0.0.1:9113']
YML
for port in $PORTS; do
  S="$D/s$port"
  mkdir -p "$S/config" "$S/home" "$S/run" && chmod 700 "$S/run"
  cp -r "$D/SondrelDataBas" "$S/"
  XDG_DATA_HOME="$S" XDG_CONFIG_HOME="$S/config" XDG_RUNTIME_DIR="$S/run" HOME="$S/home" \
    "$SONDREL" --console "/0/;100;32;200;Continually;1" --json --alert down:3 \
    --metrics "127.0.0.1:$port" > "$S/out.jsonl" 2> "$S/err" &
  echo $! > "$S/pid"
done
prometheus --config.file="$D/prometheus.yml" --storage.tsdb.path="$D/tsdb" \
  --web.listen-address=127.0.0.1:9090 > "$D/prometheus.log" 2>&1 &
P=$!
query() {  # query NAME EXPR COUNT: the API's answer in q_NAME.json once it has COUNT samples
  curl -s -G --data-urlencode "query=$2" http://127.0.0.1:9090/api/v1/query > "$D/q_$1.json" &&
    [ "$(grep -o '"value"' "$D/q_$1.json" | wc -l)" -ge "$3" ]
}
wait_for 300 query sent 'sondrel_probes_sent_total > 0' 3 || echo "not every station scraped" >&2
query up 'up{job="stations"}' 3
for port in $PORTS; do kill -INT "$(cat "$D/s$port/pid")"; done
for port in $PORTS; do
  wait "$(cat "$D/s$port/pid")"
  echo "$port exit $?" >> "$D/err"
  cat "$D/s$port/err" >> "$D/err"
done
kill $P
wait $P
