#!/usr/bin/env bash
# The live charts' cost to the probing, in the window under Xvfb, alternating REPEAT times
# (default 3):
#   1. one target: 100,000 probes to 127.0.0.1 at the shortest interval (100 rounds of 1000
#      probes at 1 ms), once with the reply rows shown and once with the chart view chosen
#      (Chart_View=1); the seconds from the start until the run log holds every probe;
#   2. sixteen targets (127.0.0.1 to 127.0.0.16, 50 probes each per round at 1 ms): the reply
#      rows alone against the reply rows with the chart window (视图 > 图表窗口) open at
#      1600x900; the seconds 100,000 probes take once the window is up.
# The window is opened as an operator would: xdotool clicks the menu bar's first title and walks
# to 视图 with the arrow keys (the titles' places depend on the fonts), then picks 图表窗口, and
# sizes the window through the server. Its run starts from the argument text at start-up, so
# each run of (2) measures the same 100,000 probes of a run already going, counted in the run log
# from two seconds after the window was sized (the rows' run waits as long before counting).
# Prints each run's seconds and the medians with their probes per second and the differences.
# Every run of the program is in a network namespace of its own with only loopback up, with
# folders of its own (absolute paths) and a target list it wrote itself.
# Usage: [REPEAT=n] bench/chart_window_bench.sh DISPLAY_NUMBER [path/to/sondrel]
#   (as root: network namespaces; needs Xvfb, xdotool, unshare and ip)
set -euo pipefail
display=":${1:?usage: chart_window_bench.sh DISPLAY_NUMBER [sondrel]}"
sondrel=$(realpath "${2:-build/src/sondrel}")
probes=100000
repeat=${REPEAT:-3}
[ "$(id -u)" -eq 0 ] || { echo "needs root (network namespaces)"; exit 1; }
for tool in Xvfb xdotool unshare ip bc; do
    command -v "$tool" >/dev/null || { echo "$tool missing"; exit 1; }
done
work=$(mktemp -d)
xvfb=""
app=""
cleanup() {
    [ -n "$app" ] && kill "$app" 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
Xvfb "$display" -screen 0 1920x1200x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=$display  # for xdotool and import
sleep 1

# Folders of the run (absolute), its target list of `targets` loopback addresses and its
# settings; prints the root.
prepare() {  # name, targets, Chart_View
    local root=$work/$1 i
    mkdir -p "$root/data/SondrelDataBas" "$root/config/Sondrel" "$root/run" "$root/home"
    chmod 700 "$root/run"
    for ((i = 1; i <= $2; i++)); do
        printf 'ALoop%d,127.0.0.%d\r\n' "$i" "$i"
    done >"$root/data/SondrelDataBas/Quibbet_DB1.txt"
    printf ' \r\n' >>"$root/data/SondrelDataBas/Quibbet_DB1.txt"
    printf '[General]\nChart_View=%s\n' "$3" >"$root/config/Sondrel/Sondrel.conf"
    echo "$root"
}

# Starts the program in a new network namespace with only loopback up (ICMP datagram sockets
# open to its user there), in the folders of `root`, with the argument text.
launch() {  # root, argument text
    HOME="$1/home" XDG_DATA_HOME="$1/data" XDG_CONFIG_HOME="$1/config" \
        XDG_RUNTIME_DIR="$1/run" unshare -n sh -c 'ip link set lo up &&
        echo "0 2147483647" >/proc/sys/net/ipv4/ping_group_range && exec "$0" "$@"' \
        "$sondrel" "$2" >"$1/out" 2>&1 &
    app=$!
}

# Ends the program and waits until its windows are gone, so that the next run's are found.
finish() {
    kill "$app"
    wait "$app" 2>/dev/null || true
    app=""
    while xdotool search --onlyvisible --name '数据库版|^图表窗口$' >/dev/null 2>&1; do
        sleep 0.1
    done
}

logged() { { wc -l <"$1/data/SondrelDataBas/Quibbet_DB3.txt"; } 2>/dev/null || echo 0; }

alive() { kill -0 "$app" 2>/dev/null || { echo "$1: the program ended early" >&2; exit 1; }; }

# (1): seconds from the start until the run log holds every probe.
single() {  # name, Chart_View
    local root start end
    root=$(prepare "$1" 1 "$2")
    start=$(date +%s.%N)
    launch "$root" "127.0.0.1;1;32;500;100;1000"
    until [ "$(logged "$root")" -gt "$probes" ]; do
        alive "$1"
        sleep 0.05
    done
    end=$(date +%s.%N)
    finish
    echo "$end - $start" | bc
}

# The chart window through the menu, then 1600x900 at the screen's corner.
open_chart_window() {
    local main x y chart
    main=$(xdotool search --sync --onlyvisible --name '数据库版' | head -1)
    # Activated, the main window takes its place in the middle of the screen.
    xdotool windowfocus --sync "$main"
    sleep 0.5
    eval "$(xdotool getwindowgeometry --shell "$main" | sed -n 's/^\([XY]\)=/\1=/p' | tr 'XY' 'xy')"
    xdotool mousemove $((x + 15)) $((y + 10)) click 1
    sleep 0.5
    # From 文件 leftwards round to 视图, whose first item is then highlighted: the second one.
    xdotool key Left Left Down Return
    chart=$(timeout 30 xdotool search --sync --onlyvisible --name '^图表窗口$' | head -1) || true
    [ -n "$chart" ] || { echo "the chart window did not open" >&2; return 1; }
    xdotool windowmove "$chart" 0 0 windowsize "$chart" 1600 900
    # The first drawings read every record so far: counting starts once they are done.
    sleep 2
}

# (2): seconds for 100,000 probes of a run of sixteen targets already going, with the chart
# window open or not. The log's size tells when about as many lines were added; the lines are
# counted only at both ends.
sixteen() {  # name, window (0 or 1)
    local root n0 b0 t0 n1 t1 per
    root=$(prepare "$1" 16 0)
    launch "$root" "/$(seq -s / 0 15)/;1;32;500;9999;50"
    until [ "$(logged "$root")" -gt 1000 ]; do
        alive "$1"
        sleep 0.1
    done
    if [ "$2" = 1 ]; then open_chart_window || exit 1; else sleep 3; fi
    [ "$2" = 1 ] && [ "${SHOT:-}" ] && import -window root "$SHOT"
    n0=$(logged "$root")
    t0=$(date +%s.%N)
    b0=$(stat -c %s "$root/data/SondrelDataBas/Quibbet_DB3.txt")
    per=$((b0 / n0))
    until [ "$(stat -c %s "$root/data/SondrelDataBas/Quibbet_DB3.txt")" -ge $((b0 + per * probes)) ]; do
        alive "$1"
        sleep 0.05
    done
    t1=$(date +%s.%N)
    n1=$(logged "$root")
    finish
    echo "($t1 - $t0) * $probes / ($n1 - $n0)" | bc -l | xargs printf '%.2f\n'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
percent() { echo "scale=1; ($2 - $1) * 100 / $1" | bc; }
rows=()
chart=()
alone=()
window=()
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for i in $(seq "$repeat"); do
    rows+=("$(single "rows$i" 0)")
    chart+=("$(single "chart$i" 1)")
    alone+=("$(sixteen "alone$i" 0)")
    window+=("$(sixteen "window$i" 1)")
    [ -n "${alone[-1]}" ] && [ -n "${window[-1]}" ] || exit 1
    echo "run $i: one target: rows ${rows[-1]} s, chart ${chart[-1]} s;" \
        "16 targets: rows ${alone[-1]} s, chart window ${window[-1]} s"
done
echo "load after:  $(cut -d' ' -f1-3 /proc/loadavg)"
r=$(printf '%s\n' "${rows[@]}" | median)
c=$(printf '%s\n' "${chart[@]}" | median)
a=$(printf '%s\n' "${alone[@]}" | median)
w=$(printf '%s\n' "${window[@]}" | median)
echo "one target, rows shown:        median $r s, $(echo "$probes / $r" | bc) probes/s"
echo "one target, chart shown:       median $c s, $(echo "$probes / $c" | bc) probes/s"
echo "chart view cost:               $(percent "$r" "$c") % of the time"
echo "16 targets, rows shown:        median $a s, $(echo "$probes / $a" | bc) probes/s"
echo "16 targets, chart window open: median $w s, $(echo "$probes / $w" | bc) probes/s"
echo "chart window cost:             $(percent "$a" "$w") % of the time (goal: at most 5 %)"
