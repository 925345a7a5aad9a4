#!/usr/bin/env bash
# The Debian package as a user gets it: built by scripts/package.sh, installed with apt-get, its
# desktop entry and AppStream metainfo validated as installed, the installed program run from
# /usr/bin (--help, --version, its command words, and the desktop face under a private X server
# and D-Bus session), then removed and purged, as two steps, without leaving anything behind;
# lintian's report on the package is printed, and an error or a hardening tag in it fails the
# test.
#
#   tests/package/package_test.sh [BUILD_DIR]   (CTest: ctest -L package, from the build tree)
#
# Needs root and apt-get, and installs into the running system, so it runs only when asked to
# (QUOVAN_INSTALL_TESTS=1, as scripts/test.sh does): it skips (77) otherwise, without root or
# apt-get, and when quovan-hub is installed already (it would replace that installation).
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build/package}
skip=77

if [ "${QUOVAN_INSTALL_TESTS:-}" != 1 ]; then
  echo "skipped: installs into this system; set QUOVAN_INSTALL_TESTS=1 to let it"
  exit "$skip"
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: installing the package needs root"
  exit "$skip"
fi
if ! command -v apt-get >/dev/null || ! command -v dpkg-shlibdeps >/dev/null ||
  ! command -v appstreamcli >/dev/null || ! command -v desktop-file-validate >/dev/null; then
  echo "skipped: needs apt-get, dpkg-dev, appstream and desktop-file-utils (scripts/setup.sh)"
  exit "$skip"
fi
if dpkg-query -W -f='${Status}' quovan-hub 2>/dev/null | grep -q "ok installed"; then
  echo "skipped: quovan-hub is installed on this machine already; this test would replace it"
  exit "$skip"
fi

work=$(mktemp -d /tmp/quovan-package.XXXXXX)
installed=0
cleanup() {
  if ((installed)); then apt-get remove --purge -y -qq quovan-hub >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

echo "=== building the package"
start=$SECONDS
deb=$(cd "$source_dir" && scripts/package.sh "$build")
case "$deb" in /*) ;; *) deb="$source_dir/$deb" ;; esac
echo "$deb ($((SECONDS - start)) s)"
dpkg-deb --field "$deb" Package Version Architecture Depends Recommends Section Maintainer

echo "=== contents"
dpkg-deb --contents "$deb"
# The package's paths, as installed (./usr/bin/x -> /usr/bin/x), links shown by their own name.
dpkg-deb --contents "$deb" | awk '{ sub(/^\./, "", $6); sub(/\/$/, "", $6); print $6 }' |
  grep -v '^$' >"$work/paths"
for path in /usr/bin/quovan-hub /usr/lib/quovan-hub/quovan-hub-desktop.so \
  /usr/lib/quovan-hub/quovan-hub-launch-guard \
  /usr/lib/quovan-hub/quovan-hub-webext/quovan-hub-webext.so \
  /usr/share/applications/app.quovan.Hub.desktop /usr/share/metainfo/app.quovan.Hub.metainfo.xml \
  /usr/share/icons/hicolor/scalable/apps/quovan-hub.svg \
  /usr/share/man/man1/quovan-hub.1.gz /usr/share/doc/quovan-hub/copyright \
  /usr/share/doc/quovan-hub/changelog.Debian.gz; do
  grep -qxF "$path" "$work/paths" || fail "the package lacks $path"
done
# Nothing but the program, its modules and its data: no test program, benchmark or fuzzer.
if unexpected=$(grep -Ev '^/usr(/bin(/quovan-hub)?|/lib(/quovan-hub(/.*)?)?|/share(/.*)?)?$' \
  "$work/paths"); then
  fail "the package holds more than the app: $unexpected"
fi
dpkg-deb --extract "$deb" "$work/root"
while IFS= read -r -d '' f; do
  if file "$f" | grep -q "ELF.*not stripped"; then fail "${f#"$work/root"} is not stripped"; fi
done < <(find "$work/root" -type f -print0)
# The libraries the ELF files link reach Depends through dpkg-shlibdeps: WebKitGTK only from
# the modules, which the program itself never links. (Debian 13's GTK 3 is libgtk-3-0t64, a name
# of the 64-bit time_t move.)
depends=$(dpkg-deb --field "$deb" Depends)
for dep in libc6 libwebkit2gtk-4.1-0 'libgtk-3-0(t64)?' sqlite3; do
  grep -Eq "(^|, )$dep( |,|$)" <<<"$depends" || fail "Depends lacks $dep: $depends"
done
# The decoders of the hub's AAC and H.264 media, and what its recorder needs.
recommends=$(dpkg-deb --field "$deb" Recommends)
for rec in gstreamer1.0-libav gstreamer1.0-plugins-bad; do
  grep -Eq "(^|, )$rec( |,|$)" <<<"$recommends" || fail "Recommends lacks $rec: $recommends"
done

echo "=== lintian"
# Its findings are printed; errors fail the test.
lintian --display-info --pedantic --show-overrides --color never "$deb" | tee "$work/lintian" || true
if grep -q '^E:' "$work/lintian"; then fail "lintian reports errors"; fi
# Whichever way the tree was configured, its binaries are hardened (full RELRO, fortify, PIE...).
if grep -q 'hardening-' "$work/lintian"; then fail "lintian: $(grep 'hardening-' "$work/lintian")"; fi

echo "=== installing"
# Everything the package touches that was there before (folders like /usr/bin) stays after purge.
while IFS= read -r path; do
  if [ -e "$path" ] || [ -L "$path" ]; then echo "$path"; fi
done <"$work/paths" >"$work/present-before"
installed=1
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; fail "apt-get install failed"; exit 1; }
dpkg-query -W -f='${Status} ${Version}\n' quovan-hub

echo "=== the desktop entry and the metainfo, as installed"
entry=/usr/share/applications/app.quovan.Hub.desktop
metainfo=/usr/share/metainfo/app.quovan.Hub.metainfo.xml
if report=$(desktop-file-validate "$entry" 2>&1) && [ -z "$report" ]; then
  echo "ok: desktop-file-validate"
else
  fail "desktop-file-validate $entry: $report"
fi
if appstreamcli validate --no-net --pedantic "$metainfo"; then
  echo "ok: appstreamcli validate"
else
  fail "appstreamcli validate $metainfo"
fi
# The id is the desktop entry's name, and the newest release is the packaged version.
version=$(dpkg-deb --field "$deb" Version)
version=${version%-*}
grep -q "<id>app.quovan.Hub</id>" "$metainfo" || fail "the metainfo's id is not app.quovan.Hub"
grep -q '<launchable type="desktop-id">app.quovan.Hub.desktop</launchable>' "$metainfo" ||
  fail "the metainfo does not launch app.quovan.Hub.desktop"
newest=$(grep -o -m1 '<release version="[^"]*"' "$metainfo" | cut -d'"' -f2)
[ "$newest" = "$version" ] || fail "the metainfo's newest release is $newest, not $version"

echo "=== the installed command line"
home="$work/home"
mkdir -p "$home"
tcc="$home/Library/Application Support/com.apple.TCC/TCC.db"
recordings="$home/Library/Group Containers/group.com.apple.VoiceMemos.shared/Recordings"
grant() {
  mkdir -p "$(dirname "$tcc")" "$recordings"
  : >"$tcc"
  printf 'voice' >"$recordings/20261201 101500.m4a"
  /usr/bin/sqlite3 "$recordings/CloudRecordings.db" \
    "CREATE TABLE ZCLOUDRECORDING (ZPATH TEXT, ZCUSTOMLABEL TEXT);
     INSERT INTO ZCLOUDRECORDING VALUES ('20261201 101500.m4a', 'Standup');"
}
t=$'\t'
# label | set-up | arguments | expected status | expected first line of output (a pattern)
cases=(
  "--help: usage, no display needed|:|--help|0|^Usage: quovan-hub "
  "--version|:|--version|0|^quovan-hub ${version//./\\.}$"
  "check, fresh home|:|check|0|^full-disk-access: no$"
  "memos, fresh home|:|memos|3|^full-disk-access: no$"
  "check, database readable|grant|check|0|^full-disk-access: yes$"
  "memos, titles through /usr/bin/sqlite3|grant|memos|0|^20261201 101500\\.m4a${t}5${t}[0-9-]{10}T[^$t]+${t}Standup$"
  "desktop face, no display: finds its module under /usr/lib|:||68|^quovan-hub: no display found"
)
for c in "${cases[@]}"; do
  IFS='|' read -r label setup args want pattern <<<"$c"
  rm -rf "$home" && mkdir -p "$home"
  $setup
  status=0
  # shellcheck disable=SC2086 # the arguments are words
  output=$(cd "$home" && env -u DISPLAY -u WAYLAND_DISPLAY -u GDK_BACKEND HOME="$home" \
    XDG_RUNTIME_DIR="$home" /usr/bin/quovan-hub $args 2>&1) || status=$?
  if [ "$status" != "$want" ] || ! head -n1 <<<"$output" | grep -Eq "$pattern"; then
    fail "$label: status $status (want $want), output: $output"
  else
    echo "ok: $label"
  fi
done

echo "=== the installed desktop face"
rm -rf "$home" && mkdir -p "$home"
if QUOVAN_HOME="$home" "$source_dir/scripts/with-display.sh" \
  "$source_dir/tests/package/installed_desktop.sh"; then
  echo "ok: desktop face"
else
  fail "desktop face"
fi

echo "=== removing, then purging"
DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq quovan-hub >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; fail "apt-get remove failed"; }
[ ! -e /usr/bin/quovan-hub ] || fail "apt-get remove left /usr/bin/quovan-hub"
# Removed, the package stays known until it is purged: purge must find it.
status=$(dpkg-query -W -f='${Status}' quovan-hub 2>&1) || true
[ "$status" = "deinstall ok config-files" ] || fail "after remove, dpkg says: $status"
DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq quovan-hub >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; fail "apt-get purge after remove failed"; }
installed=0
if dpkg-query -W -f='${Status}' quovan-hub 2>/dev/null | grep -q "installed"; then
  fail "dpkg still lists quovan-hub: $(dpkg-query -W -f='${Status}' quovan-hub)"
fi
while IFS= read -r path; do
  if { [ -e "$path" ] || [ -L "$path" ]; } && ! grep -qxF "$path" "$work/present-before"; then
    fail "left after purge: $path"
  fi
done <"$work/paths"

if ((failures)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "package test passed ($((SECONDS - start)) s)"
