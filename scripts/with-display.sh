#!/usr/bin/env bash
# Runs a command with a private X server (Xvfb, with a window manager) and a private D-Bus
# session bus, so that the desktop tests run the same on a developer machine and in CI.
set -euo pipefail
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1440x900x24" \
  bash -c 'openbox >/dev/null 2>&1 & wm=$!; sleep 0.3; "$@"; s=$?; kill $wm 2>/dev/null; exit $s' \
  with-display "$@"
