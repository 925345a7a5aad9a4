#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: the plain build under a private X server
# and D-Bus session, then its Debian package installed and purged, then the same tests under ASan
# and UBSan, then the fuzzers, then the window tests on each desktop (scripts/desktops/): the
# window tests all run, and the script fails at the end if any did. Meanwhile, beside them, the
# plain build, its core and desktop tests and its package again on Debian 13 (scripts/debian13.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS
stage() { echo "=== $* ($((SECONDS - started)) s)"; }
stage "setup"
scripts/setup.sh --tests
mkdir -p artifacts

# Debian 13: setup, the plain build, its core and desktop tests and its package, in a Debian 13
# system of its own (not the sanitizers' pass or the window suite again: they test the app's code,
# which is the same). It runs beside the stages below, in a system of its own with its own display:
# much of it is downloading and installing, and its tests, like ours, mostly wait on the app.
stage "debian 13, beside the rest (artifacts/debian13.log)"
debian13_start=$SECONDS
scripts/debian13.sh >artifacts/debian13.log 2>&1 &
debian13=$!
trap 'kill "$debian13" 2>/dev/null || true' EXIT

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
stage "build"
cmake --build build/ci -j "$jobs"
# Tests without a display run side by side; the desktop ones one at a time in each of a few
# sessions of their own (an X server and a session bus each: the app is single-instance on its bus).
stage "core tests"
ctest --test-dir build/ci --output-on-failure -j "$jobs" -L core
stage "desktop tests"
scripts/desktop-tests.sh build/ci
# The Debian package of this build (stripped by cpack), installed, run from /usr/bin and purged;
# then the last release's package upgraded to it while the app runs.
stage "package"
QUOVAN_INSTALL_TESTS=1 ctest --test-dir build/ci --output-on-failure -L package

# Everything again under ASan and UBSan, the desktop module and the web-process extension
# included: the core tests, then the desktop tests (a finding in the app or in WebKit's processes
# fails the test that ran it; leaks are checked in the core tests, since LeakSanitizer cannot
# stop a process that runs JavaScriptCore).
stage "sanitizers: build"
cmake --preset asan-desktop -G Ninja "${launcher[@]}" >/dev/null
cmake --build build/asan-desktop -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1
stage "sanitizers: core tests"
ctest --test-dir build/asan-desktop --output-on-failure -j "$jobs" -L core
stage "sanitizers: desktop tests"
scripts/desktop-tests.sh build/asan-desktop
unset ASAN_OPTIONS UBSAN_OPTIONS

# The parsers of outside input, fuzzed for a minute each.
stage "fuzzers"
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
  stage "window tests on $desktop ($backend, scale $scale, $monitors monitors)"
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

stage "waiting for debian 13"
status=0
wait "$debian13" || status=$?
trap - EXIT
tail -n 40 artifacts/debian13.log
if ((status != 0)); then
  failed=1
  summary+=("$(printf '%-36s FAILED  exit %-40s %4ds' "debian 13" "$status" \
    $((SECONDS - debian13_start)))")
else
  summary+=("$(printf '%-36s passed  %-45s %4ds' "debian 13" "" $((SECONDS - debian13_start)))")
fi
stage "window tests per desktop, and debian 13"
printf '%s\n' "${summary[@]}"
exit "$failed"
