#!/usr/bin/env bash
# Installs what building and running the app need on Debian 12 and 13; with --tests, also what the
# tests, benchmarks, fuzzers and the package's check need, the desktops of the window suite and the
# Debian 13 system CI builds in (scripts/test.sh asks for them); with --tests-no-desktops, what the
# tests need but the desktops and that system (scripts/debian13.sh asks for it inside the system).
# Safe to run again: it installs only what is missing.
set -euo pipefail

# Building the app.
build=(
  build-essential cmake ninja-build pkg-config
  nlohmann-json3-dev libutf8proc-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libgtk-layer-shell-dev libwayland-dev libx11-dev
  # the spelling dictionaries WebKit's spell checker (enchant, which WebKit brings) can use
  libenchant-2-dev
  # the web-process extension drains the engine's recorder pipeline at stop()
  libgstreamer1.0-dev
)

# Running it, beyond the libraries the build's packages bring.
runtime=(
  sqlite3
  # the hub's media: AAC (voice memos) and H.264 decoders for WebKit's GStreamer
  gstreamer1.0-libav
  # recording (MediaRecorder): WebKit's recorder builds on uritranscodebin and encodes AAC with
  # voaacenc, both in plugins-bad
  gstreamer1.0-plugins-bad
)

# Testing it (scripts/test.sh): everything the tests, benchmarks, fuzzers and the package's check
# start.
tests=(
  clang-format
  # fuzzing (scripts/fuzz.sh): clang with the libFuzzer and sanitizer runtimes, GLib as the URL
  # reference, llvm for the symbolizer in sanitizer reports
  clang libclang-rt-dev llvm libglib2.0-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev python3
  xvfb xauth x11-utils xdotool imagemagick dbus dbus-x11 openbox hyperfine
  # the closing tests close through the window manager and read its client list
  wmctrl
  # the screen-reader tests: the accessibility bus, and pyatspi, which reads the app as Orca does
  at-spi2-core python3-pyatspi
  # gdbus (the status item), gsettings (GNOME's proxy settings in the proxy test)
  libglib2.0-bin
  # the media test makes an AAC recording: gst-launch-1.0, mp4mux (and gstreamer1.0-libav's encoder)
  gstreamer1.0-tools gstreamer1.0-plugins-good
  # dictionaries for the spelling tests: the locale's English, and German to choose instead
  hunspell-en-us hunspell-de-de
  # the window suite's stand-ins ask the compositor for activation tokens (xdg-activation-v1)
  wayland-protocols
  # the Debian package and its test (scripts/package.sh, tests/package/): dpkg-shlibdeps for the
  # dependencies, file for CPack's look at the ELF files, lintian for the package's report,
  # appstreamcli and desktop-file-validate for the metainfo and the desktop entry
  dpkg-dev file lintian appstream desktop-file-utils
  # the upgrade test (tests/package/upgrade_test.sh): the release's package is built from git, and
  # the hub's https certificate is made with openssl; the certificate tests make theirs with it
  # too, and add an authority to the system's store with update-ca-certificates
  git openssl ca-certificates
  # the compiler cache of the Debian 13 stage's builds
  ccache
)

# The window suite's desktops (scripts/desktops/) and the Debian 13 system (scripts/debian13.sh):
# only where CI runs everything.
desktops=(
  debootstrap
  # the window tests on the desktops people use (scripts/desktops/): GNOME's, KDE's and a wlroots
  # compositor with XWayland, screenshots (PipeWire screen cast, ScreenShot2, grim) and window control
  mutter kwin-wayland sway xwayland pipewire wireplumber gstreamer1.0-pipewire
  python3-gi gir1.2-gdkpixbuf-2.0 gir1.2-gtk-3.0 grim jq x11-xserver-utils xsettingsd
)

packages=("${build[@]}" "${runtime[@]}")
case "${1:-}" in
  "") ;;
  --tests) packages+=("${tests[@]}" "${desktops[@]}") ;;
  --tests-no-desktops) packages+=("${tests[@]}") ;;
  --list) printf '%s\n' "${build[@]}" "${runtime[@]}"; exit 0 ;;
  --list-tests) printf '%s\n' "${tests[@]}" "${desktops[@]}"; exit 0 ;;
  *) echo "usage: scripts/setup.sh [--tests | --tests-no-desktops | --list | --list-tests]" >&2
     exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  log=$(mktemp)
  echo "installing: ${missing[*]}"
  if ! { $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq \
           --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
    cat "$log"
    exit 1
  fi
  rm -f "$log"
fi
