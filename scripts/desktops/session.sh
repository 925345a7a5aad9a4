#!/usr/bin/env bash
# Runs a command inside a headless desktop session, as on a user's machine, and tears the session
# down afterwards (also when the command fails or the session does not come up).
#   usage: scripts/desktops/session.sh xvfb|mutter|kwin|sway COMMAND [ARGUMENT...]
# Each monitor is 1440x900 logical pixels; QUOVAN_DESKTOP_SCALE (1 by default; 2, or 1.5 where the
# desktop scales by fractions) sets the scale and QUOVAN_DESKTOP_MONITORS (1 or 2) puts a second
# monitor to the right of the first (not on xvfb: GTK 3 sees one monitor on one X screen). The
# command gets QUOVAN_DESKTOP_SCALE, QUOVAN_DESKTOP_MONITORS, DISPLAY (X11: Xvfb, or the compositor's XWayland),
# WAYLAND_DISPLAY (the compositors only), DBUS_SESSION_BUS_ADDRESS (a private session bus),
# XDG_RUNTIME_DIR and QUOVAN_DESKTOP=NAME; mutter and kwin also QUOVAN_DESKTOP_CONTROL, the socket
# of desktop-control.py (screenshots and pointer input through the compositor's D-Bus API).
# The command's exit status is the script's.
set -euo pipefail

desktop=${1:-}
shift || true
case "$desktop" in xvfb | mutter | kwin | sway) ;; *)
  echo "usage: $0 xvfb|mutter|kwin|sway COMMAND [ARGUMENT...]" >&2
  exit 2
  ;;
esac
(($#)) || { echo "$0: no command" >&2; exit 2; }
if [ "$desktop" = xvfb ] && [ "${QUOVAN_DESKTOP_MONITORS:-1}" != 1 ]; then
  echo "$0: xvfb has one monitor" >&2
  exit 2
fi

here=$(cd "$(dirname "$0")" && pwd)
width=1440
height=900
scale=${QUOVAN_DESKTOP_SCALE:-1}
monitors=${QUOVAN_DESKTOP_MONITORS:-1}
# A monitor in device pixels.
device_width=$(awk -v w="$width" -v s="$scale" 'BEGIN { printf "%d", w * s }')
device_height=$(awk -v h="$height" -v s="$scale" 'BEGIN { printf "%d", h * s }')
startup_limit=${QUOVAN_DESKTOP_STARTUP_LIMIT:-30}

work=$(mktemp -d /tmp/quovan-desktop.XXXXXX)
chmod 755 "$work"
# Every process of the session carries this mark in its environment, so that teardown finds them
# all, also those that left our process group.
export QUOVAN_SESSION_MARK="$work"
export XDG_RUNTIME_DIR="$work/xdg"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY SWAYSOCK DBUS_SESSION_BUS_ADDRESS

pids=()
log() { echo "session.sh[$desktop]: $*" >&2; }

# Processes whose environment carries our mark (the search itself runs without it).
marked() {
  local found f
  found=$(env -u QUOVAN_SESSION_MARK grep -lzxF "QUOVAN_SESSION_MARK=$work" /proc/[0-9]*/environ \
    2>/dev/null) || true
  for f in $found; do
    f=${f#/proc/}
    f=${f%/environ}
    [ "$f" = "$$" ] || echo "$f"
  done
}

teardown() {
  local status=$?
  trap - EXIT INT TERM
  local p
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
  for _ in $(seq 20); do
    [ -z "$(marked)" ] && break
    sleep 0.1
  done
  for p in $(marked); do kill -TERM "$p" 2>/dev/null || true; done
  sleep 0.3
  for p in $(marked); do kill -KILL "$p" 2>/dev/null || true; done
  if [ -n "${QUOVAN_DESKTOP_KEEP:-}" ]; then
    log "kept $work"
  else
    rm -rf "$work"
  fi
  exit "$status"
}
trap teardown EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Waits until the file exists (the compositor's helper writes it once the session is up).
await() {
  local file=$1 what=$2 i
  for ((i = 0; i < startup_limit * 10; i++)); do
    [ -s "$file" ] && return 0
    sleep 0.1
  done
  log "$what did not come up within ${startup_limit}s"
  for f in "$work"/*.log; do
    [ -f "$f" ] && { echo "--- $f" >&2; tail -n 30 "$f" >&2; }
  done
  return 1
}

# The private session bus; sway runs as another user, so the bus lets every local user in.
cat >"$work/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:path=$work/bus</listen>
  <auth>EXTERNAL</auth>
  <standard_session_servicedirs/>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
dbus-daemon --nofork --nopidfile --config-file="$work/bus.conf" >"$work/dbus.log" 2>&1 &
pids+=($!)
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/bus"
for _ in $(seq 50); do [ -S "$work/bus" ] && break; sleep 0.1; done
[ -S "$work/bus" ] || { log "no session bus"; exit 1; }
chmod 666 "$work/bus"

# What the compositor runs once it is up: it writes the session's environment and waits.
cat >"$work/ready.sh" <<READY
#!/bin/sh
env >"$work/env.tmp" && mv "$work/env.tmp" "$work/env"
exec sleep infinity
READY
chmod 755 "$work/ready.sh"

session_env=()
# The variables the command gets from the compositor's environment.
take_env() {
  local name value
  for name in "$@"; do
    value=$(grep -m1 "^$name=" "$work/env" | cut -d= -f2- || true)
    [ -n "$value" ] && session_env+=("$name=$value")
  done
  return 0
}

case "$desktop" in
xvfb)
  # Xvfb picks a free display and names it on fd 3; openbox manages the windows.
  Xvfb -displayfd 3 -screen 0 "${device_width}x${device_height}x24" -nolisten tcp -br >"$work/xvfb.log" 2>&1 3>"$work/display" &
  pids+=($!)
  await "$work/display" Xvfb
  sleep 0.1
  session_env+=("DISPLAY=:$(head -n1 "$work/display")")
  env "${session_env[@]}" openbox >"$work/openbox.log" 2>&1 &
  pids+=($!)
  # openbox sets _NET_SUPPORTING_WM_CHECK on the root once it manages the screen.
  for _ in $(seq 50); do
    env "${session_env[@]}" xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
  ;;
mutter)
  # Screenshots of mutter go through a PipeWire screen cast.
  pipewire >"$work/pipewire.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do [ -S "$XDG_RUNTIME_DIR/pipewire-0" ] && break; sleep 0.1; done
  wireplumber >"$work/wireplumber.log" 2>&1 &
  pids+=($!)
  virtual=()
  for ((i = 0; i < monitors; i++)); do virtual+=(--virtual-monitor "${device_width}x${device_height}"); done
  mutter --wayland --headless "${virtual[@]}" --wayland-display wl-quovan \
    -- "$work/ready.sh" >"$work/mutter.log" 2>&1 &
  pids+=($!)
  await "$work/env" mutter
  take_env WAYLAND_DISPLAY DISPLAY XAUTHORITY
  ;;
kwin)
  # The packaged kwin_wayland carries file capabilities that a container may refuse: a plain copy
  # runs.
  cp /usr/bin/kwin_wayland "$work/kwin_wayland"
  KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 "$work/kwin_wayland" --virtual --width "$width" \
    --height "$height" --scale "$scale" --output-count "$monitors" --xwayland --socket wl-quovan "$work/ready.sh" >"$work/kwin.log" 2>&1 &
  pids+=($!)
  await "$work/env" kwin
  take_env WAYLAND_DISPLAY DISPLAY XAUTHORITY
  ;;
sway)
  # sway refuses to run as root: it runs as a plain user, with the same session bus. The command
  # itself runs as the caller and reaches sway's sockets in the runtime folder.
  id swaytest >/dev/null 2>&1 || useradd -m -s /bin/bash swaytest
  chown swaytest "$XDG_RUNTIME_DIR"
  cat >"$work/sway.config" <<CONF
output HEADLESS-1 mode ${device_width}x${device_height} position 0 0 scale $scale
output HEADLESS-2 mode ${device_width}x${device_height} position $width 0 scale $scale
# A bar at the top, as most users have one, so that the work area is smaller than the screen.
bar {
    position top
    status_command while :; do date +%H:%M:%S; sleep 5; done
    tray_output *
}
xwayland force
# A user who floats the hub (on Wayland by its app id, on XWayland by its window class; the
# criteria are regular expressions).
for_window [app_id="^(app\\.quovan\\.Hub|quovan-hub)\$"] floating enable
for_window [class="(?i)^quovan-hub\$"] floating enable
# Its XWayland lets in only sway's user: let the caller in too, then say the session is up.
exec sh -c 'xhost +si:localuser:$(id -un) >/dev/null; exec $work/ready.sh'
CONF
  chmod 644 "$work/sway.config"
  chmod 777 "$work"
  runuser -u swaytest -- env XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" \
    DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" QUOVAN_SESSION_MARK="$work" \
    WLR_BACKENDS=headless WLR_HEADLESS_OUTPUTS="$monitors" WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    sway -c "$work/sway.config" >"$work/sway.log" 2>&1 &
  pids+=($!)
  await "$work/env" sway
  take_env WAYLAND_DISPLAY DISPLAY XAUTHORITY SWAYSOCK
  ;;
esac

session_env+=("QUOVAN_DESKTOP=$desktop" "QUOVAN_DESKTOP_SCALE=$scale" "QUOVAN_DESKTOP_MONITORS=$monitors")
# X11 programs learn the scale from the settings daemon's XSETTINGS, as on a user's GNOME (there
# XWayland has device pixels; KWin and sway scale X11 windows themselves).
if [ "$scale" != 1 ] && { [ "$desktop" = xvfb ] || [ "$desktop" = mutter ]; }; then
  printf 'Gdk/WindowScalingFactor %d\nGdk/UnscaledDPI %d\n' "${scale%.*}" $((96 * 1024)) \
    >"$work/xsettingsd.conf"
  env "${session_env[@]}" xsettingsd -c "$work/xsettingsd.conf" >"$work/xsettingsd.log" 2>&1 &
  pids+=($!)
fi
# mutter and kwin: a helper keeps one screen cast (or screenshot connection) open for the tests.
if [ "$desktop" = mutter ] || [ "$desktop" = kwin ]; then
  env "${session_env[@]}" /usr/bin/python3 "$here/desktop-control.py" "$desktop" "$work/control" \
    >"$work/control.log" 2>&1 &
  pids+=($!)
  await "$work/control.ready" desktop-control.py
  session_env+=("QUOVAN_DESKTOP_CONTROL=$work/control")
fi

log "up: ${session_env[*]}"
# In the background, so that a signal to this script tears the session down at once; the
# command keeps this script's standard input.
env "${session_env[@]}" "$@" <&0 &
pids=("$!" "${pids[@]}")
status=0
wait "${pids[0]}" || status=$?
exit "$status"
