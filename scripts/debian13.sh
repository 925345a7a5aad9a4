#!/usr/bin/env bash
# Builds and tests the app on Debian 13 ("trixie"), in a fresh Debian 13 system made with
# debootstrap: scripts/setup.sh, the plain build, the core tests, the desktop tests under Xvfb and
# the package's install, run and purge. scripts/test.sh runs it as one stage. Needs root.
#
#   scripts/debian13.sh            the whole stage
#   scripts/debian13.sh --shell    a shell in such a system, with the sources in /src
#
# What outlives a run stays where the machine keeps it (QUOVAN_CI_CACHE, /var/cache/quovan-ci):
# the base system as a tarball, that system with scripts/setup.sh's packages installed, as a
# folder (made again when the lists change, or after a week, so that the archive's updates come
# in), apt's archives and the compiler cache. Each is made anew when missing. Each run sees the
# prepared system under an overlay of its own, with a copy of the working tree, and leaves
# nothing behind: the prepared system is never written.
#
# The system's / is a mount point (bound onto itself in a private mount namespace) and that
# namespace's root (pivot_root, not chroot): bubblewrap, which WebKit starts every page's process
# under, cannot make its sandbox otherwise, as root or (with a user namespace) as another user.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
cache=${QUOVAN_CI_CACHE:-/var/cache/quovan-ci}
mirror=${QUOVAN_DEBIAN_MIRROR:-http://deb.debian.org/debian}
suites=(trixie trixie-updates)
jobs=2

# The stage inside the system (/src is the working tree's copy).
if [ "${1:-}" = --inside ]; then
  cd /src
  export CCACHE_DIR=/var/cache/ccache CCACHE_MAXSIZE=2G PYTHONDONTWRITEBYTECODE=1
  # This system shares the host's network, and with it the X servers' abstract sockets, but not its
  # /tmp, where their lock files are: its own X servers start far above the host's.
  export QUOVAN_DISPLAY_BASE=500
  step() {
    echo "=== debian 13: $1 ($((SECONDS - start)) s)"
  }
  start=$SECONDS
  step "scripts/setup.sh"
  scripts/setup.sh --tests-no-desktops
  step "build"
  ccache --zero-stats >/dev/null
  cmake -S . -B /build/ci -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUOVAN_TESTS=ON \
    -DQUOVAN_BENCH=ON -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
    >/dev/null
  cmake --build /build/ci -j "$jobs"
  ccache --show-stats | grep -Ei '^ *(hits|misses)|cache hit' || true
  status=0
  step "core tests"
  ctest --test-dir /build/ci --output-on-failure -j "$jobs" -L core || status=1
  step "desktop tests"
  scripts/desktop-tests.sh /build/ci || status=1
  step "package"
  # The copy of the tree has no history: the upgrade test builds the last release from its tar.
  [ -s /last-release.tar ] && export QUOVAN_RELEASE_SOURCES=/last-release.tar
  QUOVAN_INSTALL_TESTS=1 ctest --test-dir /build/ci --output-on-failure -L package || status=1
  step "done, status $status"
  exit "$status"
fi

# Mounts the system's file systems in this (private) mount namespace, then runs in it. With
# --over LOWER, the system at ROOT is LOWER under an overlay whose changes go to ROOT.upper.
if [ "${1:-}" = --mounted ]; then
  root=$2
  shift 2
  if [ "${1:-}" = --over ]; then
    mkdir -p "$root" "$root.work"
    mount -t overlay overlay -o "lowerdir=$2,upperdir=$root.upper,workdir=$root.work" "$root"
    shift 2
  fi
  mount --bind "$root" "$root"
  mount -t proc proc "$root/proc"
  mount --rbind /sys "$root/sys"
  mount --rbind /dev "$root/dev"
  mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$root/dev/shm"
  mount -t tmpfs -o mode=755,nosuid,nodev tmpfs "$root/run"
  mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$root/tmp"
  mkdir -p "$cache/debian13-apt/partial" "$cache/debian13-ccache" "$root/var/cache/ccache"
  mount --bind "$cache/debian13-apt" "$root/var/cache/apt/archives"
  mount --bind "$cache/debian13-ccache" "$root/var/cache/ccache"
  # The system becomes the namespace's root (pivot_root), not a chroot in it: the kernel lets an
  # ordinary user make a user namespace, which bubblewrap needs for a page without root, only
  # where the root is the namespace's own. This machine's root, put aside, is unmounted.
  mkdir -p "$root/.host"
  cd "$root"
  pivot_root . .host
  cd /
  umount -l /.host && rmdir /.host
  exec /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}" \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "scripts/debian13.sh needs root (debootstrap, chroot, mounts)" >&2
  exit 1
fi
mkdir -p "$cache"
work=$(mktemp -d /var/tmp/quovan-debian13.XXXXXX)
trap 'rm -rf --one-file-system "$work"' EXIT

# Runs a command in the system at $1 (with --over LOWER as $2 $3: LOWER under an overlay whose
# changes go to $1.upper), with the mounts above.
in_system() {
  local root=$1
  shift
  local files=$root
  [ "${1:-}" = --over ] && files=$root.upper
  mkdir -p "$files/etc"
  cp /etc/resolv.conf /etc/hosts "$files/etc/"
  unshare --mount --propagation private "$source_dir/scripts/debian13.sh" --mounted "$root" "$@"
}

# The base system: debootstrap's minimal Debian 13, with apt's sources.
base=$cache/debian13-base.tar.gz
if [ ! -s "$base" ]; then
  echo "=== debian 13: making the base system"
  mkdir -p "$cache/debootstrap"
  debootstrap --variant=minbase --cache-dir="$cache/debootstrap" "${suites[0]}" "$work/base" \
    "$mirror" >"$work/debootstrap.log" 2>&1 || {
    cat "$work/debootstrap.log"
    exit 1
  }
  for suite in "${suites[@]}"; do
    echo "deb $mirror $suite main"
  done >"$work/base/etc/apt/sources.list"
  # No archives in the tarball: apt's are kept beside it.
  rm -f "$work/base/var/cache/apt/archives/"*.deb
  tar -C "$work/base" -czf "$base.new" .
  mv "$base.new" "$base"
  rm -rf --one-file-system "$work/base"
fi

# The base system with what scripts/setup.sh installs, named after the lists it installs.
lists=$( (stat -c %Y "$base"; scripts/setup.sh --list; scripts/setup.sh --list-tests) | md5sum)
prepared=$cache/debian13-${lists%% *}
if [ ! -d "$prepared" ] || [ -n "$(find "$prepared" -maxdepth 0 -mtime +7)" ]; then
  echo "=== debian 13: installing scripts/setup.sh's packages"
  rm -rf --one-file-system "$cache"/debian13-prepared-*.tar "$prepared.new"
  for old in "$cache"/debian13-????????????????????????????????; do
    [ -d "$old" ] && rm -rf --one-file-system "$old"
  done
  mkdir "$prepared.new"
  tar -C "$prepared.new" -xzf "$base"
  mkdir -p "$prepared.new/src/scripts"
  cp scripts/setup.sh "$prepared.new/src/scripts/"
  in_system "$prepared.new" /src/scripts/setup.sh --tests-no-desktops
  rm -rf "$prepared.new/src"
  mv "$prepared.new" "$prepared"
fi
root=$work/root

# The working tree as it is (not only what is committed), without build trees.
mkdir -p "$root.upper/src"
tar -C "$source_dir" --exclude=./.git --exclude='./build*' --exclude=./artifacts -cf - . |
  tar -C "$root.upper/src" -xf -
# And the tree of the release the upgrade test starts from, which that copy's missing history
# cannot give (nothing where this clone lacks the commit: the test then skips).
release_commit=$(sed -n 's/^release_commit=//p' tests/package/upgrade_test.sh)
if [ -n "$release_commit" ] &&
  git -C "$source_dir" cat-file -e "$release_commit^{commit}" 2>/dev/null; then
  git -C "$source_dir" archive "$release_commit" >"$root.upper/last-release.tar"
fi

if [ "${1:-}" = --shell ]; then
  in_system "$root" --over "$prepared" /bin/bash -c 'cd /src && exec bash -i'
else
  in_system "$root" --over "$prepared" /src/scripts/debian13.sh --inside
fi
