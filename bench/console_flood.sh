#!/usr/bin/env bash
# Console mode against `ping -f` doing the same work: PROBES echo requests to ADDRESS (one
# target, 127.0.0.1 by default or ::1 for ICMPv6, PER_ROUND probes per round, interval 1 ms),
# run in PAIRS turns taken in order (datagram, helper, ping, datagram ...) so that load from
# elsewhere falls on every side alike. The program runs twice per turn, as user nobody in a
# fresh network namespace with only loopback up, installed with its echo helper in a
# root-owned prefix whose helper holds cap_net_raw:
#   datagram: ping_group_range opened in that namespace, so it probes through its own ICMP
#             datagram socket;
#   helper:   ping_group_range closed ("1 0", a new namespace's default), so its probes go
#             through the echo helper (libexec/sondrel/sondrel-echo).
# Prints wall, user and system time of each side (medians; the helper's time is part of the
# program's, which collects it), the CPU cost per probe, and the load beside them.
# Usage: bench/console_flood.sh [path/to/sondrel] [PROBES] [PAIRS] [PER_ROUND] [ADDRESS]
# (as root: namespaces, setcap and setpriv; the echo helper is taken from beside sondrel).
# PROBES is rounded down to whole rounds. A round never starts sooner than the interval after
# the one before, so rounds of few probes (200 take about a millisecond) measure the interval
# rather than the cost: the default is 1000 a round.
set -euo pipefail
sondrel=$(realpath "${1:-build/src/sondrel}")
helper=$(dirname "$sondrel")/sondrel-echo
pairs=${3:-5}
repeat=${4:-1000}
rounds=$((${2:-200000} / repeat))
count=$((rounds * repeat))
address=${5:-127.0.0.1}
ping_family=()
[[ $address == *:* ]] && ping_family=(-6)

[ "$(id -u)" -eq 0 ] || { echo "needs root (network namespaces, setcap, setpriv)"; exit 1; }
for tool in unshare setpriv setcap ip /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "$tool missing"; exit 1; }
done
[ -x "$helper" ] || { echo "no echo helper at $helper: build the sondrel-echo target"; exit 1; }

# The prefix is root's and closed to others (below the sticky /tmp), as the helper demands.
work=$(mktemp -d)
prefix=$(mktemp -d /tmp/sondrel-flood-XXXXXX)
trap 'rm -rf "$work" "$prefix"' EXIT
chmod 755 "$work" "$prefix"
install -D -m 755 "$sondrel" "$prefix/bin/sondrel"
install -D -m 755 "$helper" "$prefix/libexec/sondrel/sondrel-echo"
setcap cap_net_raw+ep "$prefix/libexec/sondrel/sondrel-echo"

# Every run has folders of its own (absolute paths, the user's) and a list it wrote itself:
# the run never reads the default list with the machine's gateway and DNS.
prepare() {
    rm -rf "$work/run"
    mkdir -p "$work/run/data/SondrelDataBas" "$work/run/config" "$work/run/rt" "$work/run/home"
    chmod 700 "$work/run/rt"
    printf 'ALoopback,%s\r\n \r\n' "$address" >"$work/run/data/SondrelDataBas/Quibbet_DB1.txt"
    chown -R 65534:65534 "$work/run"
}

# label, ping_group_range, command...: runs the command in a new network namespace with only
# loopback up and that range; appends "wall user sys peak-KB" to $work/label.times.
measure() {
    local label=$1 range=$2
    shift 2
    unshare -n sh -c 'range=$0 times=$1 && shift && ip link set lo up &&
        echo "$range" >/proc/sys/net/ipv4/ping_group_range &&
        exec /usr/bin/time -f "%e %U %S %M" -o "$times" "$@"' \
        "$range" "$work/$label.time" "$@" >"$work/$label.out" 2>"$work/$label.err" || {
        echo "$label failed:"
        cat "$work/$label.err"
        exit 1
    }
    cat "$work/$label.time" >>"$work/$label.times"
}

# label, ping_group_range: the program as nobody; checks that every probe was answered and
# logged.
run_sondrel() {
    local label=$1
    prepare
    measure "$label" "$2" setpriv --reuid=65534 --regid=65534 --clear-groups -- \
        env -i PATH=/usr/bin:/bin XDG_DATA_HOME="$work/run/data" \
        XDG_CONFIG_HOME="$work/run/config" XDG_RUNTIME_DIR="$work/run/rt" \
        HOME="$work/run/home" "$prefix/bin/sondrel" --console "$address;1;32;500;$rounds;$repeat"
    received=$(awk -F'\t' '$1=="收到"{print $2}' "$work/$label.out")
    logged=$(($(wc -l <"$work/run/data/SondrelDataBas/Quibbet_DB3.txt") - 1))
    lines=$(grep -c '回覆' "$work/$label.out" || true)
    if [[ $received != "$count" || $logged != "$count" || $lines != "$count" ]]; then
        echo "$label run $i incomplete: $received replies, $logged log lines, $lines reply lines"
        exit 1
    fi
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for ((i = 0; i < pairs; i++)); do
    run_sondrel datagram "0 2147483647"
    run_sondrel helper "1 0"
    measure ping "1 0" ping "${ping_family[@]}" -q -f -c "$count" -s 32 "$address"
done
echo "load after:  $(cut -d' ' -f1-3 /proc/loadavg)"

paste "$work/datagram.times" "$work/helper.times" "$work/ping.times" | awk -v n="$count" -v ping="ping ${ping_family[*]}${ping_family[*]:+ }-q -f:" -v address="$address" '
function median(a, k,    i, j, t) {
    for (i = 2; i <= k; i++)
        for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
    return k % 2 ? a[(k + 1) / 2] : (a[k / 2] + a[k / 2 + 1]) / 2
}
function row(label, w, u, s, kb) {
    printf "%-27swall %.2f s, user %.2f s, sys %.2f s, peak %.1f MB; per probe user %.2f us, sys %.2f us, CPU %.2f us\n", label, w, u, s, kb / 1024, u / n * 1e6, s / n * 1e6, (u + s) / n * 1e6
}
{
    dw[NR] = $1; du[NR] = $2; ds[NR] = $3; dk[NR] = $4
    hw[NR] = $5; hu[NR] = $6; hs[NR] = $7; hk[NR] = $8
    pw[NR] = $9; pu[NR] = $10; ps[NR] = $11; pk[NR] = $12
    r[NR] = $1 / $9; idle[NR] = ($1 - $2 - $3) / ($2 + $3); pidle[NR] = ($9 - $10 - $11) / ($10 + $11)
    hr[NR] = $5 / $1; hc[NR] = ($6 + $7) / ($2 + $3)
    lo = NR == 1 || r[NR] < lo ? r[NR] : lo; hi = NR == 1 || r[NR] > hi ? r[NR] : hi
    hlo = NR == 1 || hr[NR] < hlo ? hr[NR] : hlo; hhi = NR == 1 || hr[NR] > hhi ? hr[NR] : hhi
}
END {
    k = NR
    printf "%d probes to %s, %d turns in order (medians)\n", n, address, k
    row("sondrel --console datagram:", median(dw, k), median(du, k), median(ds, k), median(dk, k))
    row("sondrel --console helper:", median(hw, k), median(hu, k), median(hs, k), median(hk, k))
    row(ping, median(pw, k), median(pu, k), median(ps, k), median(pk, k))
    printf "wall ratio datagram/ping: %.2f (%.2f-%.2f); goal: at most 1.50\n", median(r, k), lo, hi
    printf "sondrel user CPU per probe (datagram): %.2f us; goal: at most 1.50\n", median(du, k) / n * 1e6
    printf "sondrel wall beyond CPU (datagram): %.0f %% (ping: %.0f %%); goal: at most 10 %%\n", median(idle, k) * 100, median(pidle, k) * 100
    printf "helper/datagram: wall %.2f (%.2f-%.2f), CPU per probe %.2f; goal: at most 1.50\n", median(hr, k), hlo, hhi, median(hc, k)
}'
