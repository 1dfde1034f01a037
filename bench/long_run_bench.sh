#!/usr/bin/env bash
# Long runs in bounded memory, in two parts:
#   simulated clock: the long_run_bench program feeds the minute aggregates of DAYS days (30 by
#     default) of 64 targets probed once a second, and prints their memory a target-minute and
#     the time to build the reports of the whole run;
#   real time: a console run of DURATION seconds (two hours by default) probing 100 loopback
#     targets (127.0.0.1 to 127.0.0.100) ten times a second each, in a network namespace with
#     only loopback up, folders of its own and a list it wrote itself; the program's resident
#     memory (RSS) is printed every STEP seconds (ten minutes by default), and at the end beside
#     the RSS at REF seconds, with its report's sent figures added up. fping doing the same work (the
#     same targets, each every 100 ms, looping) runs beside it in a namespace of its own, its
#     RSS printed at the same steps; a line says so when it is not installed.
# The end's RSS is compared with the RSS at REF seconds (ten minutes by default; by then the
# 100,000 records of the run have long filled up).
# Usage: bench/long_run_bench.sh [BUILD_DIR] [DURATION] [STEP] [DAYS] [REF]   (as root)
set -euo pipefail
build=$(realpath "${1:-build}")
duration=${2:-7200}
step=${3:-600}
days=${4:-30}
ref=${5:-600}
sondrel=$build/src/sondrel

[ "$(id -u)" -eq 0 ] || { echo "needs root (network namespaces)"; exit 1; }
for tool in unshare ip cmake; do
    command -v "$tool" >/dev/null || { echo "$tool missing"; exit 1; }
done
[ -x "$sondrel" ] || { echo "no program at $sondrel: build it first"; exit 1; }

echo "== simulated clock: $days days of 64 targets at one probe a second"
cmake --build "$build" --target long_run_bench >/dev/null
"$build/src/report/long_run_bench" "$days" 64

echo "== real time: $duration s of 100 loopback targets at 10 probes a second each"
work=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT
mkdir -p "$work/data/SondrelDataBas" "$work/config" "$work/rt" "$work/home"
chmod 700 "$work/rt"
printf 'CLoopback,127.0.0.1,127.0.0.100\r\n \r\n' >"$work/data/SondrelDataBas/Quibbet_DB1.txt"
# A few rounds beyond the duration, so that the program still runs at the last step.
rounds=$((duration * 10 + 50))
unshare -n sh -c 'ip link set lo up && echo "0 2147483647" >/proc/sys/net/ipv4/ping_group_range &&
    exec env -i PATH=/usr/bin:/bin XDG_DATA_HOME="$0/data" XDG_CONFIG_HOME="$0/config" \
    XDG_RUNTIME_DIR="$0/rt" HOME="$0/home" "$1" --console "/0/;100;32;500;$2;1" --report "$0/report.txt"' \
    "$work" "$sondrel" "$rounds" >>"$work/sondrel.out" 2>"$work/sondrel.err" &
sondrel_pid=$!
pids+=("$sondrel_pid")
fping_pid=
if command -v fping >/dev/null; then
    unshare -n sh -c 'ip link set lo up && exec fping -l -q -p 100 -i 1 -g 127.0.0.1 127.0.0.100' \
        >/dev/null 2>"$work/fping.err" &
    fping_pid=$!
    pids+=("$fping_pid")
else
    echo "fping is not installed: no peer figures (apt-get install fping)"
fi

rss() { awk '/^VmRSS:/ {printf "%.1f", $2 / 1024}' "/proc/$1/status" 2>/dev/null || echo "-"; }
start=$(date +%s)
first=
last=
printf '%8s  %16s  %14s\n' "elapsed" "sondrel RSS MB" "fping RSS MB"
for ((t = step; t <= duration; t += step)); do
    sleep $((start + t - $(date +%s)))
    last=$(rss "$sondrel_pid")
    [ "$t" -ge "$ref" ] && first=${first:-$last}
    printf '%7ss  %16s  %14s\n' "$t" "$last" "${fping_pid:+$(rss "$fping_pid")}"
    : >"$work/sondrel.out"  # the reply lines so far (appended: the program writes on at the end)
done
[ -n "$fping_pid" ] && kill "$fping_pid" 2>/dev/null || true
wait "$sondrel_pid" || { echo "sondrel failed:"; cat "$work/sondrel.err"; exit 1; }
echo "the run ended after $(($(date +%s) - start)) s"
awk -v a="${first:-0}" -v b="$last" -v s="$ref" 'BEGIN {
    if (a > 0) printf "sondrel RSS at the end %.1f MB, at %d s %.1f MB: ratio %.3f (goal: at most 1.10)\n", b, s, a, b / a }'
sent=$(awk -F'\t' '$1 == "发送" {print $2}' "$work/sondrel.out")
reported=$(awk -F'\t' 'NR > 3 && NF > 2 {n += $2} END {print n}' "$work/report.txt")
echo "probes sent: $sent; the report's sent figures add up to $reported; its head line: $(head -1 "$work/report.txt" | tr -d '\r')"
