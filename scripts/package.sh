#!/usr/bin/env bash
# Builds the Debian package: scripts/package.sh [BUILD_DIR]. Prints the .deb's path, and only that,
# on standard output (the build's own output goes to standard error).
#
# Without BUILD_DIR it configures a Release build in build/package (no tests, no benchmarks) with
# Debian's hardening flags (dpkg-buildflags). With BUILD_DIR, an already configured tree is reused
# as it is (CI packages its RelWithDebInfo build/ci this way); cpack strips the binaries either way.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/package}
jobs=$(nproc)

if [ ! -f "$build/CMakeCache.txt" ]; then
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUOVAN_TESTS=OFF \
    -DQUOVAN_BENCH=OFF \
    -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CFLAGS)" \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
    -DCMAKE_MODULE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >&2
fi
# Only what the package holds; cpack then checks the rest of the tree is up to date.
cmake --build "$build" -j "$jobs" --target quovan-hub quovan-hub-desktop quovan-hub-webext \
  quovan-hub-launch-guard quovan-hub-docs quovan-hub-metainfo >&2
# A package left from an earlier version must not be taken for this one.
find "$build" -maxdepth 1 -name 'quovan-hub_*.deb' -delete
(cd "$build" && cpack -G DEB >&2)
find "$build" -maxdepth 1 -name 'quovan-hub_*.deb'
