#!/usr/bin/env bash
# Checks the built Debian package: lintian shows no errors, the package holds every file it
# should, its postinst grants the right to send ICMP to exactly the helpers it ships, both man
# pages are free of control bytes and render without a warning, and the AppStream file is
# valid. Usage: check_deb.sh DEB_DIR
set -euo pipefail
dir=${1:?usage: check_deb.sh DEB_DIR}
deb=$(ls "$dir"/sondrel_*.deb)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "== lintian"
lintian --fail-on error --tag-display-limit 0 "$dir"/*.changes

echo "== files"
dpkg -c "$deb" > "$work/list"
missing=0
for path in ./usr/bin/sondrel ./usr/libexec/sondrel/sondrel-echo ./usr/libexec/sondrel/tracert \
    ./usr/libexec/sondrel/Kestrune2008112.exe ./usr/share/doc/sondrel/sondrel.html \
    ./usr/share/doc/sondrel/README.md.gz ./usr/share/doc-base/sondrel.sondrel \
    ./usr/share/applications/org.sondrel.Sondrel.desktop \
    ./usr/share/icons/hicolor/scalable/apps/sondrel.svg \
    ./usr/share/metainfo/org.sondrel.Sondrel.metainfo.xml \
    ./usr/share/man/man1/sondrel.1.gz ./usr/share/man/man1/sondrel-tracert.1.gz \
    ./usr/share/doc/sondrel/copyright ./usr/lib/systemd/system/sondrel-station@.service; do
  if ! awk '{print $6}' "$work/list" | grep -qxF "$path"; then
    echo "missing from the package: $path"
    missing=1
  fi
done
[ "$missing" -eq 0 ]

dpkg-deb -x "$deb" "$work/root"
helpers="usr/libexec/sondrel/sondrel-echo usr/libexec/sondrel/tracert
usr/libexec/sondrel/Kestrune2008112.exe"
for program in usr/bin/sondrel $helpers; do
  if file "$work/root/$program" | grep -q 'not stripped'; then
    echo "not stripped: $program"
    exit 1
  fi
done

echo "== postinst"
# The grant goes to the helpers in libexec and to nothing else: every file there is named, and
# sondrel itself never is.
dpkg-deb -e "$deb" "$work/control"
granted=$(grep -o '/usr/libexec/sondrel/[A-Za-z0-9._-]\+' "$work/control/postinst" | sort -u)
shipped=$(awk '$6 ~ "^./usr/libexec/sondrel/[^/]+$" {print substr($6, 2)}' "$work/list" | sort)
if [ "$granted" != "$shipped" ]; then
  printf 'postinst grants:\n%s\nthe package ships in libexec:\n%s\n' "$granted" "$shipped"
  exit 1
fi
echo "$(echo "$granted" | wc -l) helpers granted"

echo "== station unit"
# Verified as installed: the package's files with the system's own units and a shell beside them.
mkdir -p "$work/root/bin" "$work/root/etc/sondrel" "$work/root/lib/systemd/system"
cp /bin/sh "$work/root/bin/sh"
cp -r /lib/systemd/system/. "$work/root/lib/systemd/system/"
echo 'SONDREL_RUN=127.0.0.1;1000;32;500;Continually;1' > "$work/root/etc/sondrel/demo.conf"
systemd-analyze verify --man=no --root="$work/root" sondrel-station@demo.service

echo "== man pages"
for page in sondrel sondrel-tracert; do
  # No stray bytes: a control character other than a line end is a fault in the source.
  if zcat "$work/root/usr/share/man/man1/$page.1.gz" | LC_ALL=C grep -n '[[:cntrl:]]' >"$work/err"; then
    echo "control bytes in $page.1:"
    cat -A "$work/err"
    exit 1
  fi
  out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$work/root/usr/share/man/man1/$page.1.gz" 2>"$work/err")
  if [ -s "$work/err" ] || [ -z "$out" ]; then
    echo "man -l $page.1: $(cat "$work/err")"
    exit 1
  fi
  echo "$page.1: $(echo "$out" | wc -l) lines"
done

echo "== appstream"
appstreamcli validate --no-net --strict "$work/root/usr/share/metainfo/org.sondrel.Sondrel.metainfo.xml"

echo "== installed size: $(dpkg-deb -f "$deb" Installed-Size) KiB"
echo "package checks passed"
