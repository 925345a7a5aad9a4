#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: the plain build under a private X server
# and D-Bus session, then its Debian package installed and purged, then the plain build, its core
# and desktop tests and its package again on Debian 13 (scripts/debian13.sh), then the same tests
# under ASan and UBSan, then the fuzzers, then the window tests on each desktop
# (scripts/desktops/): the window tests all run, and the script fails at the end if any did.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --tests

jobs=$(nproc)
# The compiler cache, which the machine keeps between runs (it outlives a clean clone): paths are
# taken relative to the checkout, so that a clone in another folder finds what an earlier one left.
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build/ci -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUOVAN_TESTS=ON -DQUOVAN_BENCH=ON \
  "${launcher[@]}"
cmake --build build/ci -j "$jobs"
mkdir -p artifacts
# Tests without a display run side by side; the desktop ones one at a time in each of a few
# sessions of their own (an X server and a session bus each: the app is single-instance on its bus).
ctest --test-dir build/ci --output-on-failure -j "$jobs" -L core
scripts/desktop-tests.sh build/ci
# The Debian package of this build (stripped by cpack), installed, run from /usr/bin and purged;
# then the last release's package upgraded to it while the app runs.
QUOVAN_INSTALL_TESTS=1 ctest --test-dir build/ci --output-on-failure -L package

# Debian 13: setup, the plain build, its core and desktop tests and its package, in a Debian 13
# system of its own (not the sanitizers' pass or the window suite again: they test the app's code,
# which is the same).
start=$SECONDS
scripts/debian13.sh 2>&1 | tee artifacts/debian13.log
echo "=== debian 13 stage: $((SECONDS - start)) s"

# Everything again under ASan and UBSan, the desktop module and the web-process extension
# included: the core tests, then the desktop tests (a finding in the app or in WebKit's processes
# fails the test that ran it; leaks are checked in the core tests, since LeakSanitizer cannot
# stop a process that runs JavaScriptCore).
cmake --preset asan-desktop -G Ninja "${launcher[@]}" >/dev/null
cmake --build build/asan-desktop -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1
ctest --test-dir build/asan-desktop --output-on-failure -j "$jobs" -L core
scripts/desktop-tests.sh build/asan-desktop
unset ASAN_OPTIONS UBSAN_OPTIONS

# The parsers of outside input, fuzzed for a minute each.
scripts/fuzz.sh 60

# The window tests on each desktop people use, one after another (each starts its own session):
# all of them at scale 1 on one monitor, then those of the window's place at scale 2 (GNOME, KDE)
# and with two monitors (GNOME's X11, where the app places its window, and sway). A screenshot of
# two monitors at scale 2 takes seconds on mutter and KWin, so each gets one of the two.
place_tests='FirstWindow|CollapseMakes|QuittingAsThePanel|ASavedFrame|CollapseUses'
summary=()
failed=0
for configuration in "xvfb x11" "mutter wayland" "mutter x11" "kwin wayland" "kwin x11" \
  "sway wayland" "sway x11" "mutter wayland 2 1" "mutter x11 1 2" "kwin wayland 2 1" \
  "sway wayland 1 2"; do
  read -r desktop backend scale monitors <<<"$configuration"
  scale=${scale:-1}
  monitors=${monitors:-1}
  name="$desktop-$backend"
  only=()
  if [ "$scale$monitors" != 11 ]; then
    name+="-scale$scale-monitors$monitors"
    only=(-R "$place_tests")
  fi
  log="artifacts/desktops-$name.log"
  echo "=== window tests on $desktop ($backend, scale $scale, $monitors monitors)"
  start=$SECONDS
  status=0
  QUOVAN_BUILD_DIR=build/ci QUOVAN_DESKTOP_SCALE=$scale QUOVAN_DESKTOP_MONITORS=$monitors \
    timeout --kill-after=30 1200 \
    scripts/desktops/run-suite.sh "$desktop" "$backend" "${only[@]}" >"$log" 2>&1 || status=$?
  tail -n 25 "$log"
  outcome=$(grep -Eo '[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n1)
  if ((status != 0)); then
    failed=1
    summary+=("$(printf '%-36s FAILED  %-45s %4ds' "$name" "${outcome:-exit $status}" \
      $((SECONDS - start)))")
  else
    summary+=("$(printf '%-36s passed  %-45s %4ds' "$name" "$outcome" \
      $((SECONDS - start)))")
  fi
done
echo "=== window tests, per desktop"
printf '%s\n' "${summary[@]}"
exit "$failed"
