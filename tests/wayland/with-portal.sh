#!/usr/bin/env bash
# Runs a command inside a private screen-sharing stack: its own D-Bus session,
# PipeWire and WirePlumber, a stand-in portal backend that grants screen
# casting without a dialog and shares a GStreamer test picture as the monitor
# (portal-standin.py), and the real xdg-desktop-portal in front of it. Everything lives in a
# temporary folder and is torn down when the command ends. The command's exit
# code is returned.
#
#   tests/wayland/with-portal.sh COMMAND [ARGS...]
#
# The monitor's picture is the SMPTE colour bars, VIDLARK_PORTAL_WIDTH x
# VIDLARK_PORTAL_HEIGHT pixels (1280x720 by default) in the PipeWire format
# VIDLARK_PORTAL_FORMAT (BGRx by default); the portal reports the monitor's
# logical size as VIDLARK_PORTAL_LOGICAL (WxH; smaller on a scaled screen, the
# picture's own size by default). Inside the command:
# DBUS_SESSION_BUS_ADDRESS, XDG_RUNTIME_DIR, XDG_CONFIG_HOME and
# VIDLARK_PORTAL_DIR (the stand-in's control folder, see portal-standin.py)
# are set.
set -u

here=$(cd "$(dirname "$0")" && pwd)
if [ $# -eq 0 ]; then
  echo "usage: $0 COMMAND [ARGS...]" >&2
  exit 2
fi
for tool in dbus-run-session pipewire wireplumber gst-launch-1.0 pw-dump gdbus /usr/bin/python3 /usr/libexec/xdg-desktop-portal; do
  command -v "$tool" >/dev/null 2>&1 || { echo "with-portal: $tool is not installed (tools/deps.sh)" >&2; exit 2; }
done

# A D-Bus session of our own: the rest runs inside it.
if [ "${1:-}" != "--in-session" ]; then
  exec dbus-run-session -- "$0" --in-session "$@"
fi
shift

root=$(mktemp -d /tmp/vidlark-portal.XXXXXX)
chmod 700 "$root"
mkdir -p "$root"/{run,config,state,data,cache,portals,control}
chmod 700 "$root/run"
export XDG_RUNTIME_DIR="$root/run" XDG_CONFIG_HOME="$root/config" XDG_STATE_HOME="$root/state"
export XDG_DATA_HOME="$root/data" XDG_CACHE_HOME="$root/cache"
# The portal picks its backends by desktop name, from this folder only.
export XDG_CURRENT_DESKTOP=vidlarktest XDG_DESKTOP_PORTAL_DIR="$root/portals"
export VIDLARK_PORTAL_DIR="$root/control"
cat > "$root/portals/vidlarktest.portal" <<'PORTAL'
[portal]
DBusName=org.freedesktop.impl.portal.desktop.vidlarktest
Interfaces=org.freedesktop.impl.portal.ScreenCast;org.freedesktop.impl.portal.GlobalShortcuts;
UseIn=vidlarktest
PORTAL

pids=()
teardown() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  sleep 0.2
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; done
  rm -rf "$root"
}
trap teardown EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Polls a condition every 50 ms for up to 10 s.
wait_for() {
  local what=$1; shift
  for _ in $(seq 1 200); do "$@" && return 0; sleep 0.05; done
  echo "with-portal: $what did not come up; logs in $root:" >&2
  tail -n 20 "$root"/*.log >&2
  exit 2
}
has_name() {
  gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
    -m org.freedesktop.DBus.NameHasOwner "$1" 2>/dev/null | grep -q true
}

pipewire >"$root/pipewire.log" 2>&1 &
pids+=($!)
wait_for PipeWire test -S "$XDG_RUNTIME_DIR/pipewire-0"
wireplumber >"$root/wireplumber.log" 2>&1 &
pids+=($!)

/usr/bin/python3 "$here/portal-standin.py" >"$root/standin.log" 2>&1 &
pids+=($!)
wait_for "the stand-in portal backend" has_name org.freedesktop.impl.portal.desktop.vidlarktest

/usr/libexec/xdg-desktop-portal >"$root/portal.log" 2>&1 &
pids+=($!)
wait_for xdg-desktop-portal has_name org.freedesktop.portal.Desktop

"$@"
rc=$?
if [ "$rc" -ne 0 ] && [ -n "${VIDLARK_PORTAL_SHOW_LOGS:-}" ]; then
  tail -n 30 "$root"/*.log >&2
fi
exit "$rc"
