#!/usr/bin/env bash
# Runs a command inside a private, headless GNOME session on Wayland: the
# real gnome-shell (mutter) with one virtual monitor, PipeWire, WirePlumber,
# pipewire-pulse with a null sink, and the real xdg-desktop-portal with its
# GNOME backend, whose "Screen Share" dialog gnome-grant.py answers through
# accessibility as a user would. gnome-desk.py (started here) drives the
# pointer and the keyboard through mutter's RemoteDesktop interface and
# takes screenshots through its ScreenCast interface. Everything lives in a
# temporary folder and is torn down by PID when the command ends; its exit
# code is returned (9x when the desktop did not come up).
#
#   tests/wayland/with-gnome.sh COMMAND [ARGS...]
#
# VIDLARK_GNOME_SIZE (WIDTHxHEIGHT, default 1280x720) sets the monitor.
# Inside the command: WAYLAND_DISPLAY, XDG_RUNTIME_DIR, DBUS_SESSION_BUS_ADDRESS,
# XDG_SESSION_TYPE=wayland, XDG_CURRENT_DESKTOP=GNOME, QT_QPA_PLATFORM=wayland,
# HOME and the XDG folders (private), PULSE_SINK=gnomesink (its monitor
# gnomesink.monitor is a source), VIDLARK_GNOME_DESK (gnome-desk.py's socket),
# VIDLARK_GNOME_TOOLS (this folder, for the GTK helpers), VIDLARK_GNOME_DIR
# (scratch; logs in its log/ folder).
set -u

here=$(cd "$(dirname "$0")" && pwd)
# gnome-shell answers on D-Bus in about 2 s here; 15 s bounds a start that
# hung (about one in thirty hangs in a forked child at start-up: retried).
SHELL_WAIT_STEPS=60     # times 250 ms
SHELL_ATTEMPTS=3

if [ "${VIDLARK_GNOME_INNER:-}" != 1 ]; then
  if [ $# -eq 0 ]; then
    echo "usage: $0 COMMAND [ARGS...]" >&2
    exit 2
  fi
  for tool in gnome-shell pipewire wireplumber pipewire-pulse dbus-run-session gdbus gsettings /usr/bin/python3; do
    command -v "$tool" >/dev/null 2>&1 || { echo "with-gnome: $tool is not installed (tools/deps.sh)" >&2; exit 2; }
  done
  size=${VIDLARK_GNOME_SIZE:-1280x720}
  [[ "$size" =~ ^[0-9]+x[0-9]+$ ]] || { echo "with-gnome: VIDLARK_GNOME_SIZE must be WIDTHxHEIGHT" >&2; exit 2; }
  root=$(mktemp -d "${TMPDIR:-/tmp}/vidlark-gnome.XXXXXX")
  chmod 700 "$root"
  mkdir -p "$root/run" "$root/home" "$root/log" "$root/tmp"
  chmod 700 "$root/run"
  # Everything the session bus starts on demand (the portals, the permission
  # store, accessibility, dconf) inherits this environment, so it is set
  # before the bus exists.
  export VIDLARK_GNOME_INNER=1 VIDLARK_GNOME_DIR=$root VIDLARK_GNOME_SIZE=$size
  export HOME=$root/home XDG_RUNTIME_DIR=$root/run XDG_CONFIG_HOME=$root/home/.config \
         XDG_DATA_HOME=$root/home/.local/share XDG_CACHE_HOME=$root/home/.cache \
         XDG_STATE_HOME=$root/home/.local/state TMPDIR=$root/tmp
  export XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_DESKTOP=gnome XDG_SESSION_TYPE=wayland
  export WAYLAND_DISPLAY=vidlark-gnome-0 GDK_BACKEND=wayland QT_QPA_PLATFORM=wayland
  # gnome-shell ends at start when systemd's seat folder exists and no
  # system bus answers: a second private bus stands in for it.
  export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$root/run/system-bus
  unset DISPLAY DBUS_SESSION_BUS_ADDRESS PULSE_SERVER
  dbus-run-session -- "$0" "$@"
  rc=$?
  if [ "$rc" -ne 0 ] && [ -n "${VIDLARK_GNOME_SHOW_LOGS:-}" ]; then
    for f in "$root"/log/*.log; do echo "== $f" >&2; tail -n 20 "$f" >&2; done
  fi
  rm -rf "$root"
  exit "$rc"
fi

# --- inside the private session bus ---
root=$VIDLARK_GNOME_DIR
log=$root/log
pids=()
say() { echo "with-gnome: $*" >&2; }
teardown() {
  local p n pid
  # What is killed below is ours to end; bash need not report each.
  disown -a 2>/dev/null
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  sleep 0.3
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; done
  # What the bus started on demand: ask it for their PIDs.
  for n in $(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
               --method org.freedesktop.DBus.ListNames 2>/dev/null | grep -o "'[^':][^']*'" | tr -d "'"); do
    pid=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
          --method org.freedesktop.DBus.GetConnectionUnixProcessID "$n" 2>/dev/null | grep -o '[0-9]\+' | tail -1)
    [ -n "$pid" ] && [ "$pid" != $$ ] && kill "$pid" 2>/dev/null
  done
  fusermount3 -u "$XDG_RUNTIME_DIR/doc" 2>/dev/null
}
trap teardown EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

dbus-daemon --session --nofork --address="$DBUS_SYSTEM_BUS_ADDRESS" >/dev/null 2>&1 &
pids+=($!)
pipewire >"$log/pipewire.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do [ -S "$XDG_RUNTIME_DIR/pipewire-0" ] && break; sleep 0.05; done
wireplumber >"$log/wireplumber.log" 2>&1 &
pids+=($!)
pipewire-pulse >"$log/pipewire-pulse.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do pactl info >/dev/null 2>&1 && break; sleep 0.05; done
# pipewire-pulse answers before its modules are ready ("Not supported").
sink=0
for _ in $(seq 1 50); do
  pactl load-module module-null-sink sink_name=gnomesink >/dev/null 2>&1 && { sink=1; break; }
  sleep 0.1
done
[ "$sink" = 1 ] && pactl set-default-sink gnomesink || { say "no null sink"; exit 93; }
export PULSE_SINK=gnomesink

# A quiet desktop that stays as it is: no banners, no lock, no blanking
# during a long recording, no animations to wait for.
for kv in "org.gnome.desktop.notifications show-banners false" \
          "org.gnome.desktop.screensaver lock-enabled false" \
          "org.gnome.desktop.session idle-delay uint32 0" \
          "org.gnome.desktop.interface enable-animations false"; do
  gsettings set $kv 2>>"$log/gsettings.log"
done

shell_up() {
  gdbus call --session --timeout 2 --dest org.gnome.Shell --object-path /org/gnome/Shell \
    --method org.freedesktop.DBus.Properties.Get org.gnome.Shell ShellVersion >/dev/null 2>&1
}
shell_pid=""
for attempt in $(seq 1 "$SHELL_ATTEMPTS"); do
  gnome-shell --headless --virtual-monitor "$VIDLARK_GNOME_SIZE" --wayland --no-x11 \
    --wayland-display="$WAYLAND_DISPLAY" >>"$log/gnome-shell.log" 2>&1 &
  shell_pid=$!
  up=0
  for _ in $(seq 1 "$SHELL_WAIT_STEPS"); do
    shell_up && { up=1; break; }
    kill -0 "$shell_pid" 2>/dev/null || break
    sleep 0.25
  done
  [ "$up" = 1 ] && break
  say "gnome-shell did not come up (attempt $attempt)"
  for c in $(ps -o pid= --ppid "$shell_pid"); do kill -9 "$c" 2>/dev/null; done
  kill -9 "$shell_pid" 2>/dev/null
  wait "$shell_pid" 2>/dev/null
  shell_pid=""
  rm -f "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY.lock"
done
[ -n "$shell_pid" ] || { say "gnome-shell failed to start"; exit 91; }
pids=("$shell_pid" "${pids[@]}")

/usr/bin/python3 "$here/gnome-grant.py" >"$log/gnome-grant.log" 2>&1 &
pids=($! "${pids[@]}")
export VIDLARK_GNOME_DESK=$root/desk.sock VIDLARK_GNOME_TOOLS=$here
/usr/bin/python3 "$here/gnome-desk.py" serve "$VIDLARK_GNOME_DESK" >"$log/gnome-desk.log" 2>&1 &
pids=($! "${pids[@]}")
# The desk leaves the Activities overview GNOME starts in and gives the
# seat its keyboard; it answers once the first frame of the screen is there.
desk_ready=0
for _ in $(seq 1 100); do
  /usr/bin/python3 "$here/gnome-desk.py" "$VIDLARK_GNOME_DESK" ready >/dev/null 2>&1 && { desk_ready=1; break; }
  sleep 0.1
done
[ "$desk_ready" = 1 ] || { say "gnome-desk.py did not come up"; tail -n 20 "$log/gnome-desk.log" >&2; exit 92; }

env -u VIDLARK_GNOME_INNER "$@"
