#!/usr/bin/env bash
# Console mode against `ping -f` doing the same work: PROBES echo requests to ADDRESS (one
# target, 127.0.0.1 by default or ::1 for ICMPv6, PER_ROUND probes per round, interval 1 ms),
# run in PAIRS pairs taken in turn (ours, ping, ours, ping ...) so that load from elsewhere falls
# on both sides alike. Prints wall, user and system time of both sides (medians), the CPU cost
# per probe, and the load beside them.
# Usage: bench/console_flood.sh [path/to/sondrel] [PROBES] [PAIRS] [PER_ROUND] [ADDRESS]
# (needs the right to send ICMP). PROBES is rounded down to whole rounds. A round never starts
# sooner than the interval after the one before, so rounds of few probes (200 take about a
# millisecond) measure the interval rather than the cost: the default is 1000 a round.
set -euo pipefail
sondrel=$(realpath "${1:-build/src/sondrel}")
pairs=${3:-5}
repeat=${4:-1000}
rounds=$((${2:-200000} / repeat))
count=$((rounds * repeat))
address=${5:-127.0.0.1}
ping_family=()
[[ $address == *:* ]] && ping_family=(-6)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Every run has folders of its own (absolute paths) and a list it wrote itself: the run never
# reads the default list with the machine's gateway and DNS.
prepare() {
    rm -rf "$work/run"
    mkdir -p "$work/run/data/SondrelDataBas" "$work/run/config" "$work/run/rt" "$work/run/home"
    chmod 700 "$work/run/rt"
    printf 'ALoopback,%s\r\n \r\n' "$address" >"$work/run/data/SondrelDataBas/Quibbet_DB1.txt"
}

measure() {  # label, command...: appends "wall user sys peak-KB" to $work/label.times
    local label=$1
    shift
    /usr/bin/time -f "%e %U %S %M" -o "$work/$label.time" "$@" >"$work/$label.out" \
        2>"$work/$label.err" || {
        echo "$label failed:"
        cat "$work/$label.err"
        exit 1
    }
    cat "$work/$label.time" >>"$work/$label.times"
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for ((i = 0; i < pairs; i++)); do
    prepare
    measure sondrel env XDG_DATA_HOME="$work/run/data" XDG_CONFIG_HOME="$work/run/config" \
        XDG_RUNTIME_DIR="$work/run/rt" HOME="$work/run/home" \
        "$sondrel" --console "$address;1;32;500;$rounds;$repeat"
    received=$(awk -F'\t' '$1=="收到"{print $2}' "$work/sondrel.out")
    logged=$(($(wc -l <"$work/run/data/SondrelDataBas/Quibbet_DB3.txt") - 1))
    lines=$(grep -c '回覆' "$work/sondrel.out" || true)
    if [[ $received != "$count" || $logged != "$count" || $lines != "$count" ]]; then
        echo "sondrel run $i incomplete: $received replies, $logged log lines, $lines reply lines"
        exit 1
    fi
    measure ping ping "${ping_family[@]}" -q -f -c "$count" -s 32 "$address"
done
echo "load after:  $(cut -d' ' -f1-3 /proc/loadavg)"

paste "$work/sondrel.times" "$work/ping.times" | awk -v n="$count" -v pairs="$pairs" -v ping="ping ${ping_family[*]}${ping_family[*]:+ }-q -f:" -v address="$address" '
function median(a, k,    i, j, t) {
    for (i = 2; i <= k; i++)
        for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
    return k % 2 ? a[(k + 1) / 2] : (a[k / 2] + a[k / 2 + 1]) / 2
}
{
    sw[NR] = $1; su[NR] = $2; ss[NR] = $3; sk[NR] = $4; sc[NR] = $2 + $3
    pw[NR] = $5; pu[NR] = $6; ps[NR] = $7; pk[NR] = $8
    r[NR] = $1 / $5; idle[NR] = ($1 - $2 - $3) / ($2 + $3); pidle[NR] = ($5 - $6 - $7) / ($6 + $7)
    lo = NR == 1 || r[NR] < lo ? r[NR] : lo; hi = NR == 1 || r[NR] > hi ? r[NR] : hi
}
END {
    k = NR
    msw = median(sw, k); msu = median(su, k); mss = median(ss, k); msk = median(sk, k)
    mpw = median(pw, k); mpu = median(pu, k); mps = median(ps, k); mpk = median(pk, k)
    printf "%d probes to %s, %d pairs in turn (medians)\n", n, address, k
    printf "sondrel --console: wall %.2f s, user %.2f s, sys %.2f s, peak %.1f MB; per probe user %.2f us, sys %.2f us\n", msw, msu, mss, msk / 1024, msu / n * 1e6, mss / n * 1e6
    printf "%-19swall %.2f s, user %.2f s, sys %.2f s, peak %.1f MB; per probe user %.2f us, sys %.2f us\n", ping, mpw, mpu, mps, mpk / 1024, mpu / n * 1e6, mps / n * 1e6
    printf "wall ratio sondrel/ping: %.2f (%.2f-%.2f); goal: at most 1.50\n", median(r, k), lo, hi
    printf "sondrel user CPU per probe: %.2f us; goal: at most 1.50\n", msu / n * 1e6
    printf "sondrel wall beyond CPU: %.0f %% (ping: %.0f %%); goal: at most 10 %%\n", median(idle, k) * 100, median(pidle, k) * 100
}'
