#!/usr/bin/env bash
# The live chart's cost to the probing: 100,000 probes to 127.0.0.1 at the shortest interval
# (100 rounds of 1000 probes at 1 ms) in the window under Xvfb, once with the reply rows shown
# and once with the chart view chosen (Chart_View=1), alternating REPEAT times (default 3).
# Prints each run's seconds and the medians with their probes per second; the chart's cost is
# the difference of the two rates.
# Usage: [REPEAT=n] bench/chart_window_bench.sh DISPLAY_NUMBER [path/to/sondrel]
#   (needs Xvfb and the right to send ICMP)
set -euo pipefail
display=":${1:?usage: chart_window_bench.sh DISPLAY_NUMBER [sondrel]}"
sondrel=$(realpath "${2:-build/src/sondrel}")
probes=100000
repeat=${REPEAT:-3}
args="127.0.0.1;1;32;500;100;1000"
work=$(mktemp -d)
xvfb=""
app=""
cleanup() {
    [ -n "$app" ] && kill "$app" 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
sleep 1

# One run in folders of its own with a list it wrote itself; prints the seconds from the
# program's start until its run log holds every probe.
run() {  # name, Chart_View
    local root=$work/$1
    mkdir -p "$root/data/SondrelDataBas" "$root/config/Sondrel" "$root/run" "$root/home"
    chmod 700 "$root/run"
    printf 'ALoopback,127.0.0.1\r\n \r\n' >"$root/data/SondrelDataBas/Quibbet_DB1.txt"
    printf '[General]\nChart_View=%s\n' "$2" >"$root/config/Sondrel/Sondrel.conf"
    local log=$root/data/SondrelDataBas/Quibbet_DB3.txt
    local start end
    start=$(date +%s.%N)
    DISPLAY=$display HOME="$root/home" XDG_DATA_HOME="$root/data" XDG_CONFIG_HOME="$root/config" \
        XDG_RUNTIME_DIR="$root/run" "$sondrel" "$args" >"$root/out" 2>&1 &
    app=$!
    until [ -f "$log" ] && [ "$(wc -l <"$log")" -gt "$probes" ]; do
        kill -0 "$app" 2>/dev/null || { echo "$1: the program ended early" >&2; exit 1; }
        sleep 0.05
    done
    end=$(date +%s.%N)
    kill "$app"
    wait "$app" 2>/dev/null || true
    app=""
    echo "$end - $start" | bc
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
rows=()
chart=()
for i in $(seq "$repeat"); do
    rows+=("$(run "rows$i" 0)")
    chart+=("$(run "chart$i" 1)")
    echo "run $i: rows ${rows[-1]} s, chart ${chart[-1]} s"
done
r=$(printf '%s\n' "${rows[@]}" | median)
c=$(printf '%s\n' "${chart[@]}" | median)
echo "rows shown:  median $r s, $(echo "$probes / $r" | bc) probes/s"
echo "chart shown: median $c s, $(echo "$probes / $c" | bc) probes/s"
echo "chart cost:  $(echo "scale=1; ($c - $r) * 100 / $r" | bc) % of the time"
