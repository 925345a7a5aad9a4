#!/usr/bin/env bash
# Runs a command with a private X server (Xvfb, with a window manager) and a private D-Bus
# session bus, so that the desktop tests run the same on a developer machine and in CI.
#
# The session also gets a runtime folder of its own (XDG_RUNTIME_DIR). Without one, the
# accessibility bus that the session bus starts puts its socket in ~/.cache/at-spi/bus, shared by
# every session of the user: when another session ends, it takes the socket with it, and the
# sandboxed web processes started afterwards lose their accessibility bus (WebKit's D-Bus proxy
# cannot reach it) and fail.
#
# QUOVAN_DISPLAY_BASE (default 99, xvfb-run's own) is the first display number tried. Xvfb's
# sockets are abstract ones, seen by every system that shares the network, so a system of its own
# on the same machine (the Debian 13 stage's) starts from another number: it cannot see the lock
# files of the host's X servers.
set -euo pipefail
runtime=$(mktemp -d /tmp/quovan-runtime.XXXXXX)
chmod 700 "$runtime"
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR="$runtime"
dbus-run-session -- xvfb-run -a -n "${QUOVAN_DISPLAY_BASE:-99}" -s "-screen 0 1440x900x24" \
  bash -c 'openbox >/dev/null 2>&1 & wm=$!; sleep 0.3; "$@"; s=$?; kill $wm 2>/dev/null; exit $s' \
  with-display "$@"
