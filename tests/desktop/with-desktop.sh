#!/usr/bin/env bash
# Runs a command inside a private, invisible desktop: Xvfb on a free display,
# openbox (focus and activation), tint2 (a bottom panel with a system tray) and
# a PulseAudio server with a null sink "vsink" whose monitor is a real source.
# Everything lives in a temporary folder and is torn down when the command
# ends, fails or is interrupted. The command's exit code is returned.
#
#   tests/desktop/with-desktop.sh [--no-sound] [--no-tray] [--monitors LIST] COMMAND [ARGS...]
#
# --no-tray leaves tint2 out: a desktop without a panel or system tray, as
# GNOME is without an extension, with the whole screen as the work area.
# --monitors WxH+X+Y,WxH+X+Y,... cuts the one X screen into RandR monitors,
# as a graphics card with several outputs shows them (Qt makes one screen of
# each); pair it with --no-tray, as the panel's strut on a shorter monitor
# would cut the work area.
# Inside the command: DISPLAY, PULSE_SERVER, VIDLARK_DESKTOP_DIR are set.
# VIDLARK_DESKTOP_SIZE (WIDTHxHEIGHT, default 1920x1080, the size the tests
# are written for) sets the screen's size.
set -u

sound=1
tray=1
monitors=""
while [ $# -gt 0 ]; do
  case "$1" in
    --no-sound) sound=0; shift ;;
    --no-tray) tray=0; shift ;;
    --monitors) monitors=${2:-}; shift 2 || break ;;
    *) break ;;
  esac
done
if [ $# -eq 0 ]; then
  echo "usage: $0 [--no-sound] [--no-tray] [--monitors LIST] COMMAND [ARGS...]" >&2
  exit 2
fi

size=${VIDLARK_DESKTOP_SIZE:-1920x1080}
if ! [[ "$size" =~ ^([0-9]+)x([0-9]+)$ ]]; then
  echo "with-desktop: VIDLARK_DESKTOP_SIZE must be WIDTHxHEIGHT, not $size" >&2
  exit 2
fi
# The panel below takes 30 pixels at the bottom.
workarea_height=$((BASH_REMATCH[2] - 30 * tray))

tools=(Xvfb openbox)
[ "$tray" = 1 ] && tools+=(tint2)
for tool in "${tools[@]}"; do
  command -v "$tool" >/dev/null 2>&1 || { echo "with-desktop: $tool is not installed" >&2; exit 2; }
done

root=$(mktemp -d /tmp/vidlark-desktop.XXXXXX)
chmod 700 "$root"
pids=()

teardown() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  if [ "$sound" = 1 ] && [ -n "${PULSE_SERVER:-}" ]; then
    XDG_RUNTIME_DIR="$root/pulse-run" pactl exit >/dev/null 2>&1 || true
    pulsepid=$(cat "$root/pulse-run/pulse/pid" 2>/dev/null) && kill "$pulsepid" 2>/dev/null
  fi
  sleep 0.2
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; done
  rm -rf "$root"
}
trap teardown EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Xvfb picks a free display number itself and tells us which one.
exec 3<> "$root/displayfd"
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset >"$root/xvfb.log" 2>&1 &
pids+=($!)
display=""
for _ in $(seq 1 100); do
  display=$(head -n1 "$root/displayfd" 2>/dev/null | tr -dc '0-9')
  [ -n "$display" ] && break
  sleep 0.05
done
exec 3>&-
if [ -z "$display" ]; then
  echo "with-desktop: Xvfb did not start:" >&2
  cat "$root/xvfb.log" >&2
  exit 2
fi
export DISPLAY=":$display"

# The first monitor takes over the screen's only output; the others have
# none, which RandR allows. Sizes in millimetres as at 96 dots per inch.
if [ -n "$monitors" ]; then
  output=screen
  n=0
  for m in ${monitors//,/ }; do
    if ! [[ "$m" =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]]; then
      echo "with-desktop: a monitor is WIDTHxHEIGHT+X+Y, not $m" >&2
      exit 2
    fi
    n=$((n + 1))
    w=${BASH_REMATCH[1]} h=${BASH_REMATCH[2]}
    if ! xrandr --setmonitor "vidlark-$n" "$w/$((w * 254 / 960))x$h/$((h * 254 / 960))+${BASH_REMATCH[3]}+${BASH_REMATCH[4]}" \
        "$output" >"$root/xrandr.log" 2>&1; then
      echo "with-desktop: xrandr cannot make monitor $m:" >&2
      cat "$root/xrandr.log" >&2
      exit 2
    fi
    output=none
  done
fi
# An X11 session, even when started from a Wayland desktop: the program picks
# its screen capture from these.
unset WAYLAND_DISPLAY
export XDG_SESSION_TYPE=x11
export VIDLARK_DESKTOP_DIR="$root"

mkdir -p "$root/home/.config/openbox" "$root/home/.config/tint2"
# A panel at the bottom, 30 pixels high, with a system tray at the right.
cat > "$root/home/.config/tint2/tint2rc" <<'TINT'
panel_items = T S C
panel_position = bottom center horizontal
panel_size = 100% 30
panel_margin = 0 0
panel_padding = 2 0 2
panel_dock = 0
wm_menu = 0
panel_layer = top
strut_policy = follow_size
panel_background_id = 0
systray_padding = 2 2 4
systray_icon_size = 24
systray_sort = ascending
time1_format = %H:%M
taskbar_mode = single_desktop
TINT

# Openbox's own configuration without its Print key binding (a screenshot
# tool): the program under test grabs Print Screen itself.
if [ -f /etc/xdg/openbox/rc.xml ]; then
  sed '/<keybind key="Print">/,/<\/keybind>/d' /etc/xdg/openbox/rc.xml > "$root/home/.config/openbox/rc.xml"
fi

HOME="$root/home" XDG_CONFIG_HOME="$root/home/.config" openbox --sm-disable >"$root/openbox.log" 2>&1 &
pids+=($!)
if [ "$tray" = 1 ]; then
  HOME="$root/home" XDG_CONFIG_HOME="$root/home/.config" tint2 -c "$root/home/.config/tint2/tint2rc" >"$root/tint2.log" 2>&1 &
  pids+=($!)
fi

if [ "$sound" = 1 ]; then
  mkdir -p "$root/pulse-run" "$root/pulse-home"
  chmod 700 "$root/pulse-run"
  if ! XDG_RUNTIME_DIR="$root/pulse-run" HOME="$root/pulse-home" \
      pulseaudio --daemonize=yes --exit-idle-time=-1 -n \
        --load="module-null-sink sink_name=vsink" \
        --load=module-native-protocol-unix --load=module-always-sink \
        --log-target=file:"$root/pulse.log" >/dev/null 2>&1; then
    echo "with-desktop: PulseAudio did not start:" >&2
    cat "$root/pulse.log" >&2 2>/dev/null
    exit 2
  fi
  export PULSE_SERVER="unix:$root/pulse-run/pulse/native"
  for _ in $(seq 1 100); do
    pactl info >/dev/null 2>&1 && break
    sleep 0.05
  done
  # The null sink's monitor is the default source: that is what "device 0"
  # records in the tests.
  pactl set-default-sink vsink >/dev/null 2>&1
  pactl set-default-source vsink.monitor >/dev/null 2>&1
fi

# Wait until the panel has taken its strut (or, without one, until openbox
# has published the work area), so that work areas are final.
if command -v xprop >/dev/null 2>&1; then
  for _ in $(seq 1 100); do
    xprop -root _NET_WORKAREA 2>/dev/null | grep -q ", $workarea_height\$" && break
    sleep 0.05
  done
else
  sleep 1
fi

"$@"
rc=$?
exit $rc
