#!/usr/bin/env bash
# Runs the window tests (CTest label "desktops") on one desktop, building first if needed.
#   usage: scripts/desktops/run-suite.sh xvfb|mutter|kwin|sway [wayland|x11] [CTEST ARGUMENT...]
# The app uses Wayland or X11 (XWayland); xvfb is always X11. The build folder is
# $QUOVAN_BUILD_DIR (build/ci by default). QUOVAN_DESKTOP_SCALE and QUOVAN_DESKTOP_MONITORS set up
# the session (session.sh). Screenshots go to artifacts/<desktop>-<backend>/, or to
# artifacts/<desktop>-<backend>-scale<S>-monitors<M>/ for another scale or monitor count.
set -euo pipefail
cd "$(dirname "$0")/../.."

desktop=${1:?usage: $0 xvfb|mutter|kwin|sway [wayland|x11] [CTEST ARGUMENT...]}
shift
backend=wayland
if (($#)) && [[ $1 == wayland || $1 == x11 ]]; then
  backend=$1
  shift
fi
[ "$desktop" = xvfb ] && backend=x11
build=${QUOVAN_BUILD_DIR:-build/ci}

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target window_e2e_tests quovan-hub-test quovan-hub-desktop \
  quovan-hub-webext >/dev/null

# A fresh folder of screenshots for this configuration.
label="$desktop-$backend"
scale=${QUOVAN_DESKTOP_SCALE:-1}
monitors=${QUOVAN_DESKTOP_MONITORS:-1}
[ "$scale$monitors" = 11 ] || label+="-scale$scale-monitors$monitors"
rm -rf "artifacts/$label"
mkdir -p "artifacts/$label"
exec scripts/desktops/session.sh "$desktop" env QUOVAN_APP_BACKEND="$backend" \
  ctest --test-dir "$build" -L desktops --output-on-failure --timeout 300 "$@"
