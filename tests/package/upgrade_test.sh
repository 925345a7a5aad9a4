#!/usr/bin/env bash
# An upgrade as users meet it: the package of the last release (0.1.0, built here from the commit
# that shipped it), installed with apt-get, used by an ordinary user in a throw-away home (signed
# in to the hub, the app pinned among GNOME's favourites); this build's package installed over it
# with apt-get while that app runs; then, with this version running, Start at Login turned on
# after its own program file was replaced once more under it (apt-get reinstalling the package),
# and the app started again from the login entry's Exec line. The sign-in (the hub sees the same
# cookie), a login entry that starts the app, and the favourite must survive.
#
#   tests/package/upgrade_test.sh [BUILD_DIR]   (CTest: ctest -L package, from the build tree)
#
# The installed app keeps its built-in https hub address: a private mount namespace gives that
# host the loopback address (/etc/hosts) and trusts a certificate authority made for the test
# (the system's bundle with it added), so the local test hub answers as the hub, over https.
# Like package_test.sh, it needs root and apt-get and runs only when QUOVAN_INSTALL_TESTS=1 asks
# for it; it skips (77) otherwise, when quovan-hub is installed already, and when neither the
# clone's history holds the release's commit (a shallow clone, a copy without .git) nor
# QUOVAN_RELEASE_SOURCES names a tar of the release's tree (`git archive` of that commit, which is
# how scripts/debian13.sh hands it to its Debian 13 system).
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-build/package}" 2>/dev/null && pwd || echo "${1:-build/package}")
skip=77
# The release and the commit that shipped it (the last before the web data left the script
# folders). A tag may not travel with a clone; the commit does.
release=0.1.0
release_commit=b6fd32d871b68af1f86ad8cbcfb3f5e56af68eb2
user=quovanupgrade

if [ "${QUOVAN_INSTALL_TESTS:-}" != 1 ]; then
  echo "skipped: installs into this system; set QUOVAN_INSTALL_TESTS=1 to let it"
  exit "$skip"
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: installing the packages needs root"
  exit "$skip"
fi
for tool in apt-get dpkg-shlibdeps openssl unshare runuser gdbus gsettings \
  glib-compile-schemas python3 xvfb-run; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: needs $tool (scripts/setup.sh --tests)"
    exit "$skip"
  fi
done
if dpkg-query -W -f='${Status}' quovan-hub 2>/dev/null | grep -q "ok installed"; then
  echo "skipped: quovan-hub is installed on this machine already; this test would replace it"
  exit "$skip"
fi
# The release's tree: from the clone's history, else from the tar handed over.
release_sources=${QUOVAN_RELEASE_SOURCES:-}
if command -v git >/dev/null && git -C "$source_dir" cat-file -e "$release_commit^{commit}" \
  2>/dev/null; then
  release_tree() { git -C "$source_dir" archive "$release_commit"; }
  # Where the release is tagged (git tag v0.1.0 <commit>), the tag must name that commit.
  if tagged=$(git -C "$source_dir" rev-parse -q --verify "refs/tags/v$release^{commit}"); then
    [ "$tagged" = "$release_commit" ] ||
      { echo "FAIL: v$release is $tagged, but $release shipped from $release_commit"; exit 1; }
  fi
elif [ -n "$release_sources" ] && [ -s "$release_sources" ]; then
  release_tree() { cat "$release_sources"; }
else
  echo "skipped: neither the history of this clone holds $release_commit, which shipped" \
    "$release (a shallow clone? git fetch --unshallow), nor QUOVAN_RELEASE_SOURCES names its tree"
  exit "$skip"
fi

work=$(mktemp -d /tmp/quovan-upgrade.XXXXXX)
chmod 755 "$work"
installed=0
cleanup() {
  if ((installed)); then apt-get remove --purge -y -qq quovan-hub >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
start=$SECONDS
step() { echo "=== $* ($((SECONDS - start)) s)"; }

# The release's package, built from its commit in a folder of its own (only the app's targets,
# through its own scripts/package.sh; ccache where there is one). It is kept in the build tree, so
# a second run reuses it.
step "building the $release package from $release_commit"
old_src="$build/upgrade-from-$release/src"
old_build="$build/upgrade-from-$release/build"
if [ "$(cat "$build/upgrade-from-$release/commit" 2>/dev/null)" != "$release_commit" ]; then
  rm -rf "$build/upgrade-from-$release"
  mkdir -p "$old_src"
  release_tree | tar -x -C "$old_src"
  launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  cmake -S "$old_src" -B "$old_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUOVAN_TESTS=OFF \
    -DQUOVAN_BENCH=OFF "${launcher[@]}" \
    -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CFLAGS)" \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
    -DCMAKE_MODULE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >"$work/old-build.log" 2>&1 ||
    { cat "$work/old-build.log"; exit 1; }
  unset DEB_BUILD_MAINT_OPTIONS
  echo "$release_commit" >"$build/upgrade-from-$release/commit.pending"
fi
(cd "$old_src" && scripts/package.sh "$old_build") >/dev/null 2>"$work/old-package.log" ||
  { cat "$work/old-package.log"; exit 1; }
old_deb=$(find "$old_build/" -maxdepth 1 -name "quovan-hub_${release}-*.deb" | head -n1)
mv -f "$build/upgrade-from-$release/commit.pending" "$build/upgrade-from-$release/commit" \
  2>/dev/null || true
old_version=$(dpkg-deb --field "$old_deb" Version)
[ "${old_version%-*}" = "$release" ] || { echo "FAIL: $old_deb is $old_version"; exit 1; }

step "building this build's package"
new_deb=$(cd "$source_dir" && scripts/package.sh "$build" 2>"$work/new-package.log") ||
  { cat "$work/new-package.log"; exit 1; }
case "$new_deb" in /*) ;; *) new_deb="$source_dir/$new_deb" ;; esac
new_version=$(dpkg-deb --field "$new_deb" Version)
echo "$old_deb ($old_version) -> $new_deb ($new_version)"
dpkg --compare-versions "$new_version" gt "$old_version" ||
  { echo "FAIL: $new_version does not upgrade $old_version"; exit 1; }

# The hub's host, from the address built into this build (the release's is the same default).
hub_url=$(sed -n 's/^QUOVAN_HUB_URL:[A-Z]*=//p' "$build/CMakeCache.txt")
hub_host=$(sed -E 's#^https://([^/:]+).*#\1#' <<<"$hub_url")
hub_port=$(sed -nE 's#^https://[^/:]+:([0-9]+).*#\1#p' <<<"$hub_url")
hub_port=${hub_port:-443}
grep -qF "\"$hub_url\"" "$old_src/CMakeLists.txt" ||
  { echo "skipped: this build's hub address $hub_url is not the release's default"; exit "$skip"; }

step "a certificate authority and the hub's certificate for $hub_host"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Quovan upgrade test CA" \
  -keyout "$work/ca.key" -out "$work/ca.pem" >/dev/null 2>&1
openssl req -newkey rsa:2048 -nodes -subj "/CN=$hub_host" -keyout "$work/hub.key" \
  -out "$work/hub.csr" >/dev/null 2>&1
printf 'subjectAltName=DNS:%s\nextendedKeyUsage=serverAuth\n' "$hub_host" >"$work/hub.ext"
openssl x509 -req -in "$work/hub.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" \
  -CAcreateserial -days 2 -extfile "$work/hub.ext" -out "$work/hub.pem" >/dev/null 2>&1
cat /etc/ssl/certs/ca-certificates.crt "$work/ca.pem" >"$work/ca-bundle.crt"
# A loopback address of this run's own: the hub listens on the release's port (443), and another
# run of this test at the same time (the Debian 13 stage shares this machine's network) would
# take 127.0.0.1's.
hub_address=127.$((RANDOM % 200 + 20)).$((RANDOM % 250 + 1)).$((RANDOM % 250 + 1))
{ cat /etc/hosts; echo "$hub_address $hub_host"; } >"$work/hosts"
chmod 644 "$work/ca-bundle.crt" "$work/hosts"

# An ordinary user, as people run the app (bubblewrap then uses user namespaces).
id "$user" >/dev/null 2>&1 || useradd -M -s /bin/bash "$user"
home="$work/home"
mkdir -p "$home"
chown "$user:" "$home"
cp "$source_dir/tests/package/upgrade_session.sh" "$work/"
# GNOME Shell's favourites key, as its schema declares it, where GNOME Shell is not installed.
if ! gsettings list-schemas | grep -qx org.gnome.shell; then
  mkdir -p "$work/schemas"
  cat >"$work/schemas/org.gnome.shell.gschema.xml" <<'XML'
<schemalist>
  <schema id="org.gnome.shell" path="/org/gnome/shell/">
    <key name="favorite-apps" type="as">
      <default>[]</default>
    </key>
  </schema>
</schemalist>
XML
  glib-compile-schemas "$work/schemas"
fi
chmod 755 "$work/upgrade_session.sh"

step "installing $old_version"
installed=1
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$old_deb" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; echo "FAIL: apt-get install $old_deb"; exit 1; }
dpkg-query -W -f='${Package} ${Version}\n' quovan-hub

# In the namespace: the hub's host and the test's authority, the hub over https, and the user's
# session, which waits at each step for the upgrades this script makes outside it (the files of
# the mount namespace and the system's are the same but for the two bound here).
upgrade() {
  local what=$1 deb=$2 extra=$3
  step "$what while the app runs"
  # shellcheck disable=SC2086 # extra is one option or none
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $extra "$deb" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log"; echo "FAIL: apt-get install $deb"; return 1; }
  dpkg-query -W -f='${Package} ${Version}\n' quovan-hub
}
mkfifo "$work/steps"
chmod 666 "$work/steps"
status=0
unshare -m --propagation private bash -c '
  set -euo pipefail
  work=$1 user=$2 host=$3 port=$4 source_dir=$5 address=$6
  mount --bind "$work/hosts" /etc/hosts
  mount --bind "$work/ca-bundle.crt" /etc/ssl/certs/ca-certificates.crt
  python3 "$source_dir/tests/hub/server.py" --host "$address" --port "$port" \
    --log "$work/hub.jsonl" --tls "$work/hub.pem" "$work/hub.key" >"$work/hub.out" 2>&1 &
  hub=$!
  trap "kill $hub 2>/dev/null || true" EXIT
  for _ in $(seq 1 100); do grep -q "^PORT" "$work/hub.out" && break; sleep 0.1; done
  runuser -u "$user" -- env -i PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 \
    QUOVAN_WORK="$work" HOME="$work/home" \
    "$source_dir/scripts/with-display.sh" "$work/upgrade_session.sh"
' upgrade "$work" "$user" "$hub_host" "$hub_port" "$source_dir" "$hub_address" \
  >"$work/session.log" 2>&1 &
session=$!
# The session says which step it waits for on the pipe; this side answers by upgrading. Held
# open for reading and writing, the pipe never reads as ended between two requests.
exec 3<>"$work/steps"
while kill -0 "$session" 2>/dev/null; do
  IFS= read -r -t 5 request <&3 || continue
  case "$request" in
    upgrade) upgrade "upgrading to $new_version" "$new_deb" "" || status=1 ;;
    reinstall) upgrade "replacing $new_version's files again" "$new_deb" --reinstall || status=1 ;;
    end) break ;;
  esac
  touch "$work/done-$request"
done
exec 3<&-
wait "$session" || status=$?
cat "$work/session.log"
if ((status)); then
  echo "upgrade test FAILED ($((SECONDS - start)) s)"
  exit 1
fi
echo "upgrade test passed ($((SECONDS - start)) s)"
