#!/usr/bin/env bash
# Repeated traces: `sondrel --trace … --rounds R` of T hosts three hops away (one group entry)
# against the same work done by mtr, R sequential `mtr -n -r -c 1` runs per host (the hosts
# side by side), in a lab of network namespaces built here and removed on exit. Prints the wall
# time of each, their ratio, and the CPU (user + system, children included) per round.
# Usage: bench/trace_rounds_bench.sh [path/to/sondrel] [rounds] [targets]
#        (as root; Debian's mtr-tiny is installed when missing)
set -euo pipefail
sondrel=$(realpath "${1:-build/src/sondrel}")
rounds=${2:-20}
targets=${3:-10}

[ "$(id -u)" -eq 0 ] || { echo "needs root (network namespaces)"; exit 1; }
if ! command -v mtr >/dev/null; then
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq mtr-tiny >/dev/null
fi
command -v mtr >/dev/null || { echo "mtr missing: apt-get install -y mtr-tiny"; exit 1; }
[ -x "$sondrel" ] || { echo "no sondrel at $sondrel: build the sondrel target"; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time missing: apt-get install -y time"; exit 1; }

# client 10.77.51.2 — gate 10.77.51.1/.52.1 — core 10.77.52.2/.53.1 — hosts 10.77.53.11…
ns=sdr$$
work=$(mktemp -d)
cleanup() {
    for n in c g r f; do ip netns del "$ns$n" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
for n in c g r f; do ip netns add "$ns$n"; done
ip -n "${ns}c" -batch - <<END
link set lo up
link add c0 type veth peer name g1 netns ${ns}g
addr add 10.77.51.2/24 dev c0
link set c0 up
route add default via 10.77.51.1
END
ip -n "${ns}g" -batch - <<END
link set lo up
link add g2 type veth peer name r1 netns ${ns}r
addr add 10.77.51.1/24 dev g1
addr add 10.77.52.1/24 dev g2
link set g1 up
link set g2 up
route add 10.77.53.0/24 via 10.77.52.2
END
ip -n "${ns}r" -batch - <<END
link set lo up
link add r3 type veth peer name f0 netns ${ns}f
addr add 10.77.52.2/24 dev r1
addr add 10.77.53.1/24 dev r3
link set r1 up
link set r3 up
route add 10.77.51.0/24 via 10.77.52.1
END
hosts=()
for ((i = 1; i <= targets; i++)); do hosts+=("10.77.53.$((10 + i))"); done
{
    echo "link set lo up"
    echo "link set f0 up"
    for h in "${hosts[@]}"; do echo "addr add $h/24 dev f0"; done
    echo "route add default via 10.77.53.1"
} | ip -n "${ns}f" -batch -
for n in c g r f; do
    ip netns exec "$ns$n" sysctl -qw net.ipv4.ip_forward=1 net.ipv4.icmp_ratelimit=0 \
        net.ipv4.icmp_ratemask=0
done

# The program's folders and its list: one group entry of the hosts.
home="$work/home"
mkdir -p "$home/data/SondrelDataBas" "$home/config" "$home/runtime"
chmod 700 "$home/runtime"
printf 'Blab,%s\r\n \r\n' "$(IFS=,; echo "${hosts[*]}")" >"$home/data/SondrelDataBas/Quibbet_DB1.txt"
in_client() {
    ip netns exec "${ns}c" env HOME="$home" XDG_DATA_HOME="$home/data" \
        XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/runtime" "$@"
}

# "seconds user system" of a command in the client.
timed() {
    in_client /usr/bin/time -f '%e %U %S' -o "$work/time" "$@" >"$work/out" 2>&1 ||
        { cat "$work/out" >&2; exit 1; }
    cat "$work/time"
}
read -r s_wall s_user s_sys < <(timed "$sondrel" --trace "/0/;30;;1000;0" --rounds "$rounds")
rows=$(grep -cE '^ +[0-9]+ +10\.77\.' "$work/out" || true)
cat >"$work/mtr.sh" <<'END'
for h in "$@"; do
    ( for ((i = 0; i < ROUNDS; i++)); do mtr -n -r -c 1 "$h" >/dev/null; done ) &
done
wait
END
read -r m_wall m_user m_sys < <(timed env ROUNDS="$rounds" bash "$work/mtr.sh" "${hosts[@]}")

echo "$rounds rounds of $targets hosts three hops away:"
printf "  sondrel --trace --rounds %d:      %7.2f s wall, %6.1f ms CPU a round (%d table rows)\n" \
    "$rounds" "$s_wall" "$(awk -v u="$s_user" -v s="$s_sys" -v r="$rounds" 'BEGIN { print (u + s) * 1000 / r }')" "$rows"
printf "  %d x mtr -n -r -c 1 per host:     %7.2f s wall, %6.1f ms CPU a round\n" \
    "$rounds" "$m_wall" "$(awk -v u="$m_user" -v s="$m_sys" -v r="$rounds" 'BEGIN { print (u + s) * 1000 / r }')"
awk -v a="$s_wall" -v b="$m_wall" 'BEGIN { printf "time ratio sondrel/mtr: %.2f\n", a / b }'
