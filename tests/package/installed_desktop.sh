#!/usr/bin/env bash
# Run by package_test.sh inside scripts/with-display.sh: --help and --version, with the display
# there, print and end without a window; the installed desktop face opens its window, WebKit's web process loads the installed web-process extension, and SIGTERM ends the app
# with status 0. The home folder to use is in QUOVAN_HOME.
set -euo pipefail
home=${QUOVAN_HOME:?}
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_STATE_HOME="$home/state" \
  XDG_CACHE_HOME="$home/cache" XDG_CONFIG_HOME="$home/config" NO_AT_BRIDGE=1 GDK_BACKEND=x11
extension=/usr/lib/quovan-hub/quovan-hub-webext/quovan-hub-webext.so

failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

# The desktop face would keep running here: a word that is not taken for a command times out.
for word in --help --version; do
  status=0
  timeout 20 /usr/bin/quovan-hub "$word" >"$home/word.out" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then fail "$word ended with $status: $(cat "$home/word.out")"; fi
done

/usr/bin/quovan-hub >"$home/app.log" 2>&1 &
app=$!

descendants() {
  ps -e -o pid=,ppid= | awk -v root="$1" '
    { parent[$1] = $2 }
    END { for (p in parent) { q = p; while (q in parent && q != root && q > 1) q = parent[q]
                              if (q == root && p != root) print p } }'
}

window="" loaded=""
for _ in $(seq 1 120); do
  kill -0 "$app" 2>/dev/null || break
  [ -n "$window" ] || window=$(xdotool search --onlyvisible --class '^quovan-hub$' 2>/dev/null |
    head -n1) || true
  if [ -z "$loaded" ]; then
    for pid in $(descendants "$app"); do
      if grep -qF "$extension" "/proc/$pid/maps" 2>/dev/null; then loaded=$pid; fi
    done
  fi
  [ -n "$window" ] && [ -n "$loaded" ] && break
  sleep 0.5
done

if ! kill -0 "$app" 2>/dev/null; then
  wait "$app" || true
  fail "the app ended by itself"
else
  if [ -n "$window" ]; then
    echo "window $window: $(xdotool getwindowname "$window")"
  else
    fail "no window of class quovan-hub within 60 s"
  fi
  if [ -n "$loaded" ]; then
    echo "web process $loaded loaded $extension"
  else
    fail "no WebKit process of the app loaded $extension"
  fi
  kill -TERM "$app"
  status=0
  timeout 30 tail --pid="$app" -f /dev/null || fail "the app did not end within 30 s of SIGTERM"
  wait "$app" || status=$?
  [ "$status" -eq 0 ] || fail "the app ended with status $status after SIGTERM"
fi
if ((failed)); then
  echo "--- app output"
  cat "$home/app.log"
fi
exit "$failed"
