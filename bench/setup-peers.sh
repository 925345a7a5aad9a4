#!/usr/bin/env bash
# Installs the programs the desktop benchmark compares the app with: GNOME Web (the same engine
# in a full browser) and Chromium (the engine of Electron companions). Not part of the app's own
# setup: the app never needs them.
set -euo pipefail
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
  epiphany-browser chromium
