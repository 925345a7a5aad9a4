#!/usr/bin/env bash
# How sharp the page's text comes out on a desktop at each scale, as a user sees it: starts the
# app against the test hub in a session of that desktop and scale, takes a screenshot and counts,
# in the page's heading, the grey pixels along the letters' edges for every dark one. Text drawn
# at the monitor's own scale keeps that figure near the one at scale 1; text drawn at a larger
# scale and shrunk by the compositor (GTK 3 at a fractional scale) has more grey.
#   usage: scripts/desktops/text-sharpness.sh sway|kwin [SCALE...]   (default: 1 1.25 1.5 2)
# Needs the build in $QUOVAN_BUILD_DIR (build/ci by default). Screenshots go to
# artifacts/sharpness-<desktop>-<scale>.png.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${QUOVAN_BUILD_DIR:-build/ci}

# What runs inside the session: the hub, the app on Wayland, one screenshot.
inside() {
  local shot=$1 work
  work=$(mktemp -d)
  python3 tests/hub/server.py --log "$work/hub.log" >"$work/hub.out" 2>&1 &
  local hub=$!
  for _ in $(seq 50); do grep -q PORT "$work/hub.out" && break; sleep 0.1; done
  local port
  port=$(awk '/PORT/ {print $2}' "$work/hub.out")
  HOME=$work XDG_DATA_HOME=$work/data XDG_STATE_HOME=$work/state XDG_CACHE_HOME=$work/cache \
    XDG_CONFIG_HOME=$work/config QUOVAN_TEST_HUB="http://127.0.0.1:$port/" NO_AT_BRIDGE=1 \
    "$build/quovan-hub-test" >"$work/app.out" 2>&1 &
  local app=$!
  for _ in $(seq 200); do grep -q '"loaded"' "$work/hub.log" 2>/dev/null && break; sleep 0.1; done
  sleep 3  # the window settles (size, position) after the load
  if [ "$QUOVAN_DESKTOP" = sway ]; then
    grim "$shot"
  else
    /usr/bin/python3 -c 'import os, socket, sys
s = socket.socket(socket.AF_UNIX)
s.connect(os.environ["QUOVAN_DESKTOP_CONTROL"])
s.send(("shot " + sys.argv[1] + "\n").encode())
s.recv(100)' "$shot"
  fi
  kill "$app" "$hub" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
  rm -rf "$work"
}

if [ "${1:-}" = --inside ]; then
  inside "$2"
  exit
fi

desktop=${1:?usage: $0 sway|kwin [SCALE...]}
shift
(($#)) || set -- 1 1.25 1.5 2
mkdir -p artifacts

printf '%-6s %s\n' scale "grey edge pixels per dark pixel in the heading"
for scale in "$@"; do
  shot="$PWD/artifacts/sharpness-$desktop-$scale.png"
  rm -f "$shot"
  QUOVAN_DESKTOP_SCALE=$scale scripts/desktops/session.sh "$desktop" "$0" --inside "$shot" \
    >/dev/null 2>&1 || true
  figure=$(/usr/bin/python3 - "$shot" "$scale" <<'PY'
import sys
import gi
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf

try:
    pixbuf = GdkPixbuf.Pixbuf.new_from_file(sys.argv[1])
except Exception:
    print("no screenshot")
    sys.exit()
scale = float(sys.argv[2])
width, height, stride = pixbuf.get_width(), pixbuf.get_height(), pixbuf.get_rowstride()
channels, data = pixbuf.get_n_channels(), pixbuf.get_pixels()

def pixel(x, y):
    i = y * stride + x * channels
    return data[i], data[i + 1], data[i + 2]

# The page: the box of its magenta edge.
xs, ys = [], []
for y in range(0, height, 2):
    for x in range(0, width, 2):
        r, g, b = pixel(x, y)
        if r > 235 and g < 25 and b > 235:
            xs.append(x)
            ys.append(y)
if not xs:
    print("no page")
    sys.exit()
left, top = min(xs), min(ys)
# The heading "Quovan test hub": 70 to 130 logical pixels below the page's top, 16 to 316 from
# its left.
x0, y0 = left + int(16 * scale), top + int(70 * scale)
x1, y1 = x0 + int(300 * scale), y0 + int(60 * scale)
dark = grey = 0
for y in range(y0, min(y1, height)):
    for x in range(x0, min(x1, width)):
        r, g, b = pixel(x, y)
        light = (r + g + b) / 3
        if light < 70:
            dark += 1
        elif light < 200:
            grey += 1
print("%.2f (%d dark)" % (grey / dark, dark) if dark else "no text")
PY
)
  printf '%-6s %s\n' "$scale" "$figure"
done
