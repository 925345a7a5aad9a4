#!/usr/bin/env bash
# Makes the screenshot that software centres show (the AppStream metainfo names it): the app on the
# local test hub, in a private X server of 1440x900 with openbox, captured as its window alone.
#
#   scripts/screenshot.sh [BUILD_DIR] [OUTPUT]   (defaults: build/ci, docs/screenshots/main-window.png)
#
# It builds the test executable and the modules it needs, starts tests/hub/server.py, starts the
# app with a throw-away home, waits until the page has asked the hub for its unread count, and
# captures the window's area of the screen with ImageMagick's import. The PNG is checked in; the
# project's site publishes docs/screenshots/ as <site>/screenshots/, where the metainfo points
# (QUOVAN_SITE_URL).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/ci}
output=${2:-docs/screenshots/main-window.png}

if [ -z "${QUOVAN_SCREENSHOT_INSIDE:-}" ]; then
  cmake --build "$build" --target quovan-hub-test quovan-hub-desktop quovan-hub-webext >&2
  QUOVAN_SCREENSHOT_INSIDE=1 exec scripts/with-display.sh "$0" "$build" "$output"
fi

work=$(mktemp -d /tmp/quovan-screenshot.XXXXXX)
hub="" app=""
cleanup() {
  [ -z "$app" ] || kill "$app" 2>/dev/null || true
  [ -z "$hub" ] || kill "$hub" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

python3 tests/hub/server.py --log "$work/hub.log" >"$work/hub.out" 2>&1 &
hub=$!
port=""
for _ in $(seq 1 100); do
  port=$(awk '$1 == "PORT" { print $2 }' "$work/hub.out")
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "the test hub did not start" >&2; exit 1; }
# A count on the page, the status button and the launcher, as a user would see it.
python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/set-unread?value=3')"

home="$work/home"
mkdir -p "$home"
HOME="$home" XDG_DATA_HOME="$home/data" XDG_STATE_HOME="$home/state" XDG_CACHE_HOME="$home/cache" \
  XDG_CONFIG_HOME="$home/config" QUOVAN_TEST_HUB="http://127.0.0.1:$port/?screenshot" \
  NO_AT_BRIDGE=1 GDK_BACKEND=x11 "$build/quovan-hub-test" >"$work/app.log" 2>&1 &
app=$!

window=""
for _ in $(seq 1 240); do
  kill -0 "$app" 2>/dev/null || { cat "$work/app.log" >&2; echo "the app ended" >&2; exit 1; }
  [ -n "$window" ] || window=$(xdotool search --onlyvisible --class '^quovan-hub$' 2>/dev/null |
    head -n1) || true
  if [ -n "$window" ] && grep -q '"path": "/unread"' "$work/hub.log" 2>/dev/null; then break; fi
  sleep 0.25
done
[ -n "$window" ] || { echo "no window within 60 s" >&2; exit 1; }
grep -q '"path": "/unread"' "$work/hub.log" || { echo "the page did not load within 60 s" >&2; exit 1; }
sleep 2  # the page's first paint after its count arrived
mkdir -p "$(dirname "$output")"
# The window's area of the screen: import's own -window reads an X window's contents as first
# drawn at its first size, not as the screen shows it now.
geometry=$(xwininfo -id "$window" | awk '
  /Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
  /Width:/ { w = $NF } /Height:/ { h = $NF } END { printf "%dx%d+%d+%d", w, h, x, y }')
import -window root -crop "$geometry" +repage "png:$work/shot.png"
# No time stamps or comments inside: the same picture gives the same file.
convert "$work/shot.png" -strip -define png:exclude-chunks=date,time "png:$output"
identify "$output"
