#!/usr/bin/env bash
# Installs the built package on a clean Debian 12 (debootstrap minbase, no recommended
# packages) and checks what a new user meets: the postinst granted the right to send ICMP to the
# helpers; an ordinary user, in a fresh network namespace whose ping_group_range covers nobody,
# runs a console ping, a trace and a scan of 127.0.0.1; a face covers Chinese; a purge leaves no
# file behind in /usr, /etc or /var.
# Usage: clean_install.sh DEB_DIR CACHE_DIR
# CACHE_DIR keeps the bootstrapped system, the downloaded packages and the package lists between
# runs. Where the test cannot run (not root, no debootstrap, no mirror) it says so and passes;
# a fault of the package fails it.
set -euo pipefail
dir=${1:?usage: clean_install.sh DEB_DIR CACHE_DIR}
cache=${2:?usage: clean_install.sh DEB_DIR CACHE_DIR}
mirror=${SONDREL_DEBIAN_MIRROR:-http://deb.debian.org/debian}
suite=bookworm
helpers="sondrel-echo tracert Kestrune2008112.exe"

skip() {
  echo "== clean install SKIPPED: $*"
  exit 0
}
fail() {
  echo "clean install FAILED: $*" >&2
  exit 1
}

[ "$(id -u)" -eq 0 ] || skip "it needs root (debootstrap, chroot, a network namespace)"
command -v debootstrap >/dev/null || skip "debootstrap is not installed (make deps installs it)"
deb=$(ls "$dir"/sondrel_*.deb)
mkdir -p "$cache/archives/partial" "$cache/lists/partial"
cache=$(cd "$cache" && pwd)
work=$(mktemp -d "$cache/run.XXXXXX")
root=$work/root
# Every mount below lives in a private mount namespace that ends with its command, so nothing
# is mounted here when the folder goes.
trap 'rm -rf "$work"' EXIT

# A command in the installed system, in this machine's network (apt), with the caches mounted.
in_root() {
  unshare --mount --propagation private -- sh -ec '
    root=$1 cache=$2
    shift 2
    mount -t proc proc "$root/proc"
    mount -t devpts -o newinstance devpts "$root/dev/pts"
    mount --bind "$cache/archives" "$root/var/cache/apt/archives"
    mount --bind "$cache/lists" "$root/var/lib/apt/lists"
    exec chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8 \
      DEBIAN_FRONTEND=noninteractive "$@"' sh "$root" "$cache" "$@"
}

# The files of /usr, /etc and /var, without apt's caches and records and the logs.
file_list() {
  (cd "$root" && find usr etc var -xdev) | LC_ALL=C sort |
    { grep -Ev '^var/(cache/(apt|debconf|ldconfig)|lib/apt|log)(/|$)' || true; }
}

started=$SECONDS
echo "== clean install: Debian $suite (debootstrap minbase)"
tarball=$cache/$suite-minbase.tar
mkdir "$root"
if [ -s "$tarball" ]; then
  tar --numeric-owner -C "$root" -xpf "$tarball"
else
  if ! debootstrap --variant=minbase "$suite" "$root" "$mirror" >"$work/debootstrap.log" 2>&1; then
    tail -n 5 "$work/debootstrap.log"
    skip "debootstrap could not set up $suite from $mirror"
  fi
  chroot "$root" apt-get clean
  tar --numeric-owner -C "$root" -cf "$tarball.part" . && mv "$tarball.part" "$tarball"
fi
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
echo "deb $mirror $suite main" >"$root/etc/apt/sources.list"
if ! in_root apt-get update -qq --error-on=any >"$work/update.log" 2>&1; then
  tail -n 5 "$work/update.log"
  skip "the package lists of $suite cannot be had from $mirror"
fi
echo "system ready after $((SECONDS - started)) s"

echo "== clean install: the package's Depends"
# fontconfig is the test's own (fc-list); the user is made before the first file list.
in_root apt-get install -y -qq --no-install-recommends fontconfig >"$work/fontconfig.log" 2>&1 ||
  { cat "$work/fontconfig.log"; skip "fontconfig (fc-list) cannot be had from $mirror"; }
in_root apt-get satisfy -y -qq --no-install-recommends "$(dpkg-deb -f "$deb" Depends)" \
  >"$work/depends.log" 2>&1 || { cat "$work/depends.log"; fail "its Depends cannot be installed"; }
in_root useradd --create-home --shell /bin/sh tester
file_list >"$work/before"
echo "dependencies installed after $((SECONDS - started)) s"

echo "== clean install: apt-get install --no-install-recommends ./$(basename "$deb")"
cp "$deb" "$root/tmp/"
in_root apt-get install -y --no-install-recommends "/tmp/$(basename "$deb")" \
  >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "the package did not install"; }
grep -E '^(sondrel:|Setting up sondrel)' "$work/install.log" || true
for helper in $helpers; do
  caps=$(in_root getcap "/usr/libexec/sondrel/$helper")
  [[ $caps == *cap_net_raw=ep ]] || fail "postinst did not grant cap_net_raw+ep to $helper: '$caps'"
done
[ -z "$(in_root getcap /usr/bin/sondrel)" ] || fail "sondrel itself holds a capability"
fonts=$(in_root fc-list :lang=zh family)
[ -n "$fonts" ] || fail "no installed face covers Chinese (fc-list :lang=zh is empty)"
echo "faces for Chinese: $(echo "$fonts" | wc -l), such as $(echo "$fonts" | head -n 1)"

echo "== clean install: ping, trace and scan of 127.0.0.1 as a user, ping_group_range \"1 0\""
# In a network namespace of its own with only lo up, and its own process and mount namespaces
# for /proc and /sys; the user has absolute folders of its own and a list file it wrote.
cat >"$work/probe.sh" <<'EOF'
set -eu
root=$1
ip link set lo up
mount -t proc proc "$root/proc"
mount -t sysfs sysfs "$root/sys"
range=$(tr '\t' ' ' </proc/sys/net/ipv4/ping_group_range)
echo "ping_group_range: $range"
as_tester() {
  chroot "$root" setpriv --reuid=tester --regid=tester --init-groups \
    env -i PATH=/usr/bin:/bin LANG=C.UTF-8 HOME=/home/tester XDG_DATA_HOME=/home/tester/run/data \
    XDG_CONFIG_HOME=/home/tester/run/config XDG_RUNTIME_DIR=/home/tester/run/runtime \
    timeout 120 "$@"
}
as_tester sh -ec 'mkdir -p -m 0700 "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME/SondrelDataBas"
  printf "A本机,127.0.0.1\r\n \r\n" >"$XDG_DATA_HOME/SondrelDataBas/Quibbet_DB1.txt"'
failed=0
run() {
  name=$1
  shift
  status=0
  as_tester sondrel "$@" >"$root/tmp/$name.out" 2>&1 || status=$?
  echo "$name: exit status $status: $(tail -n 1 "$root/tmp/$name.out")"
  if [ "$status" -ne 0 ]; then
    sed 's/^/    /' "$root/tmp/$name.out"
    failed=1
  fi
}
run ping --console "127.0.0.1;200;32;1000;3;1"
run trace --trace "127.0.0.1;3;;1000;0"
run scan --scan 127.0.0.1
exit "$failed"
EOF
unshare --net --mount --propagation private --pid --fork -- sh "$work/probe.sh" "$root" ||
  fail "a console ping, trace or scan of 127.0.0.1 failed for an ordinary user"

echo "== clean install: apt-get purge sondrel"
in_root apt-get purge -y -qq sondrel >"$work/purge.log" 2>&1 || { cat "$work/purge.log"; fail "purge"; }
file_list >"$work/after"
if ! diff "$work/before" "$work/after" >"$work/left"; then
  cat "$work/left"
  fail "the purge left files behind (>) or took files it did not bring (<)"
fi
echo "clean install passed in $((SECONDS - started)) s"
