#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: the plain build under a private X server
# and D-Bus session, then the command-line and core tests again under ASan and UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

jobs=$(nproc)
cmake -S . -B build/ci -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/ci -j "$jobs"
mkdir -p artifacts
# Tests without a display run side by side; the desktop ones one at a time, since they share one
# X server and one session bus (and the app is single-instance on that bus).
ctest --test-dir build/ci --output-on-failure -j "$jobs" -L core
scripts/with-display.sh ctest --test-dir build/ci --output-on-failure -L desktop

cmake --preset asan -G Ninja >/dev/null
cmake --build build/asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/asan --output-on-failure -j "$jobs" -L core
