#!/bin/sh
# An outage and a blip inside the caller's network namespace: nft drops the echo requests to
# 127.0.0.2 for 2.5 s, then, once both alerts have cleared, a blip: the next two requests only
# (a byte quota of two 60-byte requests, so that a slow machine cannot stretch it); 127.0.0.1
# always answers. Usage: station_outage.sh DIR SONDREL
# Leaves in DIR: out.jsonl, err, hook.* (one file per hook run).
D=$1
SONDREL=$2
. "$(dirname "$0")/station_lib.sh"
write_hook "$D"
seen() { [ "$(grep -c "\"event\":\"$1\"" "$D/out.jsonl")" -ge "$2" ]; }
nft add table inet outage || exit 97
nft add chain inet outage out '{ type filter hook output priority 0; }' || exit 97
"$SONDREL" --console "/0/1/;100;32;200;Continually;1" --json \
  --alert down:3 --alert 'loss:50%/10' --on-alert "$D/hook" > "$D/out.jsonl" 2> "$D/err" &
S=$!
wait_for 100 grep -qs '"type":"reply"' "$D/out.jsonl"
sleep 1.5
nft add rule inet outage out ip daddr 127.0.0.2 icmp type echo-request drop
sleep 2.5
nft flush chain inet outage out
wait_for 300 seen cleared 2 || echo "no clear after the outage" >&2
sleep 0.5
nft add rule inet outage out ip daddr 127.0.0.2 icmp type echo-request quota until 150 bytes drop
sleep 1
nft flush chain inet outage out
sleep 1
kill -INT $S
wait $S
echo "exit $?" >> "$D/err"
