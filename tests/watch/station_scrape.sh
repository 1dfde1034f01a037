#!/bin/sh
# One console station inside the caller's network namespace (loopback only), scraped by a real
# Prometheus on loopback. Usage: station_scrape.sh DIR SONDREL
# Target /0/ (127.0.0.1) always answers; target /1/ (10.77.0.1) has no route until the script
# puts that address on lo, after both its alerts were raised. Leaves in DIR: out.jsonl, err,
# scrape, promtool, codes, second.err, second.code, hook.* (one file per hook run), q_*.json.
D=$1
SONDREL=$2
. "$(dirname "$0")/station_lib.sh"
write_hook "$D"
cat > "$D/prometheus.yml" <<YML
global:
  scrape_interval: 500ms
  scrape_timeout: 400ms
scrape_configs:
  - job_name: sondrel
    static_configs:
      - targets: ['127.0.0.1:9101']
YML
"$SONDREL" --console "/0/1/;100;32;200;Continually;1" --json \
  --alert down:3 --alert 'loss:50%/10' --on-alert "$D/hook" --metrics 127.0.0.1:9101 \
  > "$D/out.jsonl" 2> "$D/err" &
S=$!
wait_for 100 curl -sf -o /dev/null http://127.0.0.1:9101/metrics || echo "no metrics server" >&2
for path in /other /metrics/x /; do
  curl -s -o /dev/null -w "$path %{http_code}\n" "http://127.0.0.1:9101$path" >> "$D/codes"
done
"$SONDREL" --console "/0/;100;32;200;1;1" --metrics 127.0.0.1:9101 \
  > /dev/null 2> "$D/second.err"
echo $? > "$D/second.code"
raised() { grep -q '"event":"raised","rule":"loss:50%/10"' "$D/out.jsonl"; }
wait_for 300 raised || echo "no raise" >&2
curl -s http://127.0.0.1:9101/metrics > "$D/scrape"
promtool check metrics < "$D/scrape" > "$D/promtool" 2>&1
echo "status $?" >> "$D/promtool"
ip addr add 10.77.0.1/32 dev lo
prometheus --config.file="$D/prometheus.yml" --storage.tsdb.path="$D/tsdb" \
  --web.listen-address=127.0.0.1:9090 > "$D/prometheus.log" 2>&1 &
P=$!
cleared() { grep -q '"event":"cleared","rule":"loss:50%/10"' "$D/out.jsonl"; }
wait_for 300 cleared || echo "no clear" >&2
query() {  # query NAME EXPR: the API's answer in q_NAME.json once it has a sample
  curl -s -G --data-urlencode "query=$2" http://127.0.0.1:9090/api/v1/query > "$D/q_$1.json" &&
    grep -q '"value"' "$D/q_$1.json"
}
wait_for 200 query received 'sondrel_probes_received_total{target="10.77.0.1"} > 0'
sleep 1
query up 'up{job="sondrel"}'
query consistent 'sondrel_rtt_seconds_count - sondrel_probes_received_total'
query build 'sondrel_build_info'
query alerts 'sum(sondrel_alert_active)'
kill -INT $S
wait $S
echo "exit $?" >> "$D/err"
kill $P
wait $P
