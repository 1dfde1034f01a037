#!/usr/bin/env bash
# The cost of watching: a console ping test of 1,000 loopback targets (127.0.0.1 to 127.0.3.232,
# one group entry) for ROUNDS rounds, without and with --metrics and three alert rules, in PAIRS
# turns taken in order (off, on, off ...) so that load from elsewhere falls on both alike; then
# the time of a scrape of those 1,000 targets, taken SCRAPES times while a watched run probes.
# Every run is in a fresh network namespace with only loopback up, with folders of its own.
# Prints the medians of wall and CPU time of each side, their difference, and the scrape times
# (median and maximum, curl's time_total, and the time to the first byte).
# Usage: bench/metrics_bench.sh [path/to/sondrel] [ROUNDS] [PAIRS] [SCRAPES]   (as root)
set -euo pipefail
sondrel=$(realpath "${1:-build/src/sondrel}")
rounds=${2:-20}
pairs=${3:-5}
scrapes=${4:-50}
[ "$(id -u)" -eq 0 ] || { echo "needs root (network namespaces)"; exit 1; }
for tool in unshare ip curl /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "$tool missing"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/data/SondrelDataBas" "$work/config" "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
members=""
for n in $(seq 1 1000); do
    members="$members,127.0.$(((n) / 256)).$(((n) % 256))"
done
printf 'Bbench%s\r\n \r\n' "$members" > "$work/data/SondrelDataBas/Quibbet_DB1.txt"
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" HOME="$work/home" \
    XDG_RUNTIME_DIR="$work/runtime"
run="/0/;1;32;500;$rounds;1"
watch=(--metrics 127.0.0.1:9101 --alert down:3 --alert 'loss:20%/50' --alert 'rtt:100ms/10')
range=$(cat /proc/sys/net/ipv4/ping_group_range)

# One run in its own namespace: "wall user+sys" in seconds.
measure() {
    unshare -n sh -c 'ip link set lo up; echo "$0" > /proc/sys/net/ipv4/ping_group_range
        t=$1; shift; exec /usr/bin/time -f "%e %U %S" -o "$t" "$@"' "$range" "$work/time" "$sondrel" \
        --console "$run" "$@" > /dev/null
    awk '{printf "%.3f %.3f\n", $1, $2 + $3}' "$work/time"
}
median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

: > "$work/off"; : > "$work/on"
for _ in $(seq 1 "$pairs"); do
    measure >> "$work/off" 2>/dev/null || true
    measure "${watch[@]}" >> "$work/on" 2>/dev/null || true
done
probes=$((rounds * 1000))
for side in off on; do
    wall=$(awk '{print $1}' "$work/$side" | median)
    cpu=$(awk '{print $2}' "$work/$side" | median)
    printf '%-4s %d probes: wall %.3f s, CPU %.3f s (medians of %d)\n' "$side" "$probes" "$wall" \
        "$cpu" "$(wc -l < "$work/$side")"
    eval "${side}_wall=$wall ${side}_cpu=$cpu"
done
awk -v a="$off_wall" -v b="$on_wall" -v c="$off_cpu" -v d="$on_cpu" \
    'BEGIN {printf "watching costs %+.1f %% wall, %+.1f %% CPU\n", (b - a) * 100 / a, (d - c) * 100 / c}'

# Scrapes while a watched run of 1,000 targets goes on (about 100 rounds).
unshare -n sh -c 'ip link set lo up; echo "$0" > /proc/sys/net/ipv4/ping_group_range
    program=$1; shift
    "$program" --console "/0/;1;32;500;Continually;1" "$@" > /dev/null 2>&1 &
    s=$!; sleep 3
    for i in $(seq 1 '"$scrapes"'); do
        curl -s -o /dev/null -w "%{time_total} %{size_download} %{time_starttransfer}\n" http://127.0.0.1:9101/metrics
        sleep 0.05
    done > "'"$work"'/scrapes"
    kill -INT $s; wait $s' "$range" "$sondrel" "${watch[@]}" || true
printf 'scrape of 1,000 targets: median %.1f ms, max %.1f ms, %d bytes (%d scrapes)\n' \
    "$(awk '{print $1 * 1000}' "$work/scrapes" | median)" \
    "$(awk '{print $1 * 1000}' "$work/scrapes" | sort -n | tail -1)" \
    "$(tail -1 "$work/scrapes" | awk '{print $2}')" "$(wc -l < "$work/scrapes")"
printf 'first byte of a scrape (the snapshot taken and written out): median %.1f ms, max %.1f ms\n' \
    "$(awk '{print $3 * 1000}' "$work/scrapes" | median)" \
    "$(awk '{print $3 * 1000}' "$work/scrapes" | sort -n | tail -1)"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
