#!/usr/bin/env bash
# Runs the desktop tests of a build tree (ctest label "desktop") in several sessions side by
# side, each with its own X server and D-Bus session (scripts/with-display.sh): session k of N
# takes every N-th test from the k-th on. Most of a desktop test's time is the app's own waiting
# (its polls, the page's answers, the window manager), so two sessions on two cores take about
# half the time of one. Each session's output is printed once it has ended; the script fails if
# any test did.
#   usage: scripts/desktop-tests.sh BUILD_DIR [ctest arguments]
# QUOVAN_DESKTOP_SESSIONS sets N (default: the number of cores, at most 3).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: scripts/desktop-tests.sh BUILD_DIR [ctest arguments]}
shift

sessions=${QUOVAN_DESKTOP_SESSIONS:-$(nproc)}
((sessions > 3)) && sessions=3
((sessions < 1)) && sessions=1

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
pids=()
for ((k = 1; k <= sessions; k++)); do
  scripts/with-display.sh ctest --test-dir "$build" --output-on-failure -L '^desktop$' \
    -I "$k,,$sessions" "$@" >"$logs/$k.log" 2>&1 &
  pids+=($!)
  # xvfb-run -a takes the first display number that looks free: one session at a time.
  ((k < sessions)) && sleep 2
done

failed=0
for ((k = 1; k <= sessions; k++)); do
  status=0
  wait "${pids[k - 1]}" || status=$?
  echo "=== desktop tests, session $k of $sessions (exit $status)"
  cat "$logs/$k.log"
  ((status == 0)) || failed=1
done
exit "$failed"
