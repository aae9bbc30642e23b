#!/usr/bin/env bash
# Runs a command on a real Wayland desktop beside the screen-sharing stack:
# sway, headless and without GPU, with one output per monitor the stand-in
# portal shares, laid out exactly as the portal reports them (so the Qt
# screens' geometries equal the portal monitors'), each filled with a plain
# colour; then with-portal.sh runs the command. Everything is torn down when
# the command ends, and its exit code is returned.
#
#   tests/wayland/with-sway.sh COMMAND [ARGS...]
#
# The monitors: VIDLARK_PORTAL_MONITORS="WxH+X+Y,..." (logical pixels, see
# portal-standin.py), or, when it is not set, the one monitor of
# with-portal.sh at 0,0 (VIDLARK_PORTAL_LOGICAL, else VIDLARK_PORTAL_WIDTH x
# VIDLARK_PORTAL_HEIGHT, else 1280x720, at scale 1). A monitor written
# "WxH+X+Y@S" is scaled: its output has S*W x S*H pixels (whole numbers) at
# scale S, so it still covers WxH of the layout, and grim grabs S*W x S*H
# pixels of it (its picture in the portal has as many). Qt sees a WxH screen
# with a device pixel ratio of S rounded up (sway announces fractional
# scales so, and Qt 6.4 knows no other way). Monitor i is sway's output
# HEADLESS-(i+1); its background is BACKGROUNDS[i] below:
#   HEADLESS-1 #336699, HEADLESS-2 #996633, HEADLESS-3 #669933, HEADLESS-4 #993366
# (then again from the start).
#
# Inside the command, besides with-portal.sh's variables: WAYLAND_DISPLAY (the
# socket's full path), SWAYSOCK, XDG_SESSION_TYPE=wayland,
# QT_QPA_PLATFORM=wayland, VIDLARK_SWAY_BACKGROUNDS (each output's colour,
# "#336699,#996633"), TMPDIR and HOME (private), no DISPLAY.
#
# sway refuses to run as root. Started as root (ctest in CI), the whole stack
# and the command run as `nobody`, in a private folder that `nobody` owns.
# The checkout may lie where `nobody` cannot read (under /root, say), so the
# command and these scripts are copied into that folder and run from there;
# the command must need no other file of the checkout or the build, except
# the program VIDLARK_PROGRAM names, which is copied too.
set -u

here=$(cd "$(dirname "$0")" && pwd)
BACKGROUNDS=(336699 996633 669933 993366)
# sway, its outputs and their backgrounds take about a second here; the
# bound only keeps a broken start from hanging the test.
START_WAIT_STEPS=200   # times 50 ms

if [ $# -eq 0 ]; then
  echo "usage: $0 COMMAND [ARGS...]" >&2
  exit 2
fi
for tool in sway swaybg swaymsg grim setpriv /usr/bin/python3; do
  command -v "$tool" >/dev/null 2>&1 || { echo "with-sway: $tool is not installed (tools/deps.sh)" >&2; exit 2; }
done

# The monitors as "WxH+X+Y" words.
if [ -n "${VIDLARK_PORTAL_MONITORS:-}" ]; then
  IFS=, read -r -a monitors <<< "${VIDLARK_PORTAL_MONITORS// /}"
else
  single=${VIDLARK_PORTAL_LOGICAL:-${VIDLARK_PORTAL_WIDTH:-1280}x${VIDLARK_PORTAL_HEIGHT:-720}}
  monitors=("${single,,}+0+0")
fi
# ... and as numbers: monitor i is mw[i] x mh[i] at mx[i],my[i] (logical),
# at scale ms[i], pw[i] x ph[i] pixels.
mw=() mh=() mx=() my=() ms=() pw=() ph=()
# A logical length times a scale, if that is a whole number of pixels.
pixels() { awk -v n="$1" -v s="$2" 'BEGIN { p = n * s; if (p != int(p)) exit 1; printf "%d", p }'; }
for m in "${monitors[@]}"; do
  [[ "$m" =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)(@([0-9]+(\.[0-9]+)?))?$ ]] || {
    echo "with-sway: a monitor must be WxH+X+Y or WxH+X+Y@S, not '$m'" >&2; exit 2; }
  mw+=("${BASH_REMATCH[1]}") mh+=("${BASH_REMATCH[2]}") mx+=("${BASH_REMATCH[3]}") my+=("${BASH_REMATCH[4]}")
  ms+=("${BASH_REMATCH[6]:-1}")
  i=$((${#mw[@]} - 1))
  pw+=("$(pixels "${mw[$i]}" "${ms[$i]}")") && ph+=("$(pixels "${mh[$i]}" "${ms[$i]}")") \
    && [ "${pw[$i]}" -gt 0 ] && [ "${ph[$i]}" -gt 0 ] || {
    echo "with-sway: '$m' at its scale is no whole number of pixels" >&2; exit 2; }
done
# The layout without the scales, as sway reports the outputs' rectangles.
layout=()
for i in "${!monitors[@]}"; do layout+=("${mw[$i]}x${mh[$i]}+${mx[$i]}+${my[$i]}"); done
background() { echo "${BACKGROUNDS[$(($1 % ${#BACKGROUNDS[@]}))]}"; }

# Root's part: a folder for `nobody`, the checks, then this script again as
# `nobody`; the folder goes when it ends.
if [ "$(id -u)" -eq 0 ]; then
  user_group=$(id -g nobody) || { echo "with-sway: there is no user nobody" >&2; exit 2; }
  as_user=(setpriv --reuid=nobody --regid="$user_group" --clear-groups --)
  command_path=$(command -v "$1") || { echo "with-sway: $1 is not a command" >&2; exit 2; }
  shift
  # /tmp, not $TMPDIR: `nobody` must reach the folder.
  root=$(mktemp -d /tmp/vidlark-sway.XXXXXX)
  chmod 700 "$root"
  mkdir "$root/bin"
  cp "$command_path" "$here/with-sway.sh" "$here/with-portal.sh" "$here/portal-standin.py" "$root/bin/"
  if [ -n "${VIDLARK_PROGRAM:-}" ]; then
    cp "$VIDLARK_PROGRAM" "$root/bin/" || exit 2
    export VIDLARK_PROGRAM="$root/bin/$(basename "$VIDLARK_PROGRAM")"
  fi
  chown -R nobody:"$user_group" "$root"
  child=""
  cleanup() {
    [ -n "$child" ] && kill -TERM "$child" 2>/dev/null && wait "$child"
    rm -rf "$root"
  }
  trap cleanup EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  VIDLARK_SWAY_ROOT=$root "${as_user[@]}" env -C "$root" "$root/bin/with-sway.sh" \
    "$root/bin/$(basename "$command_path")" "$@" <&0 &
  child=$!
  wait "$child"
  rc=$?
  child=""
  exit "$rc"
fi

if [ -n "${VIDLARK_SWAY_ROOT:-}" ]; then
  root=$VIDLARK_SWAY_ROOT
  unset VIDLARK_SWAY_ROOT
  own_root=0
else
  root=$(mktemp -d "${TMPDIR:-/tmp}/vidlark-sway.XXXXXX")
  chmod 700 "$root"
  own_root=1
fi
mkdir -p "$root"/{run,home,tmp}
chmod 700 "$root/run"

sway_pid=""
portal_pid=""
teardown() {
  if [ -n "$sway_pid" ]; then
    # swaybg ends with its display; one that lingers goes too.
    local kids
    kids=$(pgrep -P "$sway_pid")
    kill "$sway_pid" 2>/dev/null
    for _ in $(seq 1 20); do kill -0 "$sway_pid" 2>/dev/null || break; sleep 0.05; done
    kill -9 "$sway_pid" $kids 2>/dev/null
  fi
  [ -n "$portal_pid" ] && kill -TERM "$portal_pid" 2>/dev/null
  [ "$own_root" = 1 ] && rm -rf "$root"
}
trap teardown EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Polls a condition every 50 ms, bounded.
wait_for() {
  local what=$1; shift
  for _ in $(seq 1 "$START_WAIT_STEPS"); do "$@" && return 0; sleep 0.05; done
  echo "with-sway: $what did not come up; sway's log:" >&2
  tail -n 20 "$root/sway.log" >&2
  exit 2
}

config="$root/sway.config"
{
  echo "xwayland disable"
  for i in "${!monitors[@]}"; do
    echo "output HEADLESS-$((i + 1)) resolution ${pw[$i]}x${ph[$i]}" \
         "position ${mx[$i]} ${my[$i]} scale ${ms[$i]}" \
         "bg #$(background "$i") solid_color"
  done
} > "$config"

XDG_RUNTIME_DIR="$root/run" HOME="$root/home" WLR_BACKENDS=headless WLR_RENDERER=pixman \
  WLR_HEADLESS_OUTPUTS=${#monitors[@]} WLR_LIBINPUT_NO_DEVICES=1 \
  sway -c "$config" >"$root/sway.log" 2>&1 &
sway_pid=$!

sway_socket() {
  local s
  kill -0 "$sway_pid" 2>/dev/null || return 1
  s=$(ls "$root"/run/sway-ipc.*.sock 2>/dev/null | head -n1)
  [ -n "$s" ] && [ -S "$root/run/wayland-1" ] && SWAYSOCK=$s
}
wait_for sway sway_socket
export SWAYSOCK WAYLAND_DISPLAY="$root/run/wayland-1"

# Every output where the monitor is.
layout_matches() {
  swaymsg -t get_outputs -r 2>/dev/null | /usr/bin/python3 -c '
import json, sys
outputs = sorted(json.load(sys.stdin), key=lambda o: int(o["name"].rsplit("-", 1)[1]))
seen = ["%(width)dx%(height)d+%(x)d+%(y)d" % o["rect"] for o in outputs if o.get("active")]
sys.exit(seen != sys.argv[1].split(","))' "$(IFS=,; echo "${layout[*]}")"
}
wait_for "the outputs' layout" layout_matches

# Every background painted: the centre pixel of each output has its colour.
backgrounds_painted() {
  local i seen
  for i in "${!monitors[@]}"; do
    seen=$(grim -t ppm -g "$((mx[i] + mw[i] / 2)),$((my[i] + mh[i] / 2)) 1x1" - 2>/dev/null \
           | tail -c 3 | od -An -tx1 | tr -d ' \n')
    [ "$seen" = "$(background "$i")" ] || return 1
  done
}
wait_for "the outputs' backgrounds" backgrounds_painted

backgrounds=()
for i in "${!monitors[@]}"; do backgrounds+=("#$(background "$i")"); done
VIDLARK_SWAY_BACKGROUNDS=$(IFS=,; echo "${backgrounds[*]}")
export XDG_SESSION_TYPE=wayland QT_QPA_PLATFORM=wayland HOME="$root/home" TMPDIR="$root/tmp" VIDLARK_SWAY_BACKGROUNDS
unset DISPLAY
# In the background, so a signal reaches the teardown at once: without its
# compositor the command ends, and with-portal.sh tears its stack down.
"$here/with-portal.sh" "$@" <&0 &
portal_pid=$!
wait "$portal_pid"
rc=$?
portal_pid=""
if [ "$rc" -ne 0 ] && [ -n "${VIDLARK_PORTAL_SHOW_LOGS:-}" ]; then
  tail -n 30 "$root/sway.log" >&2
fi
exit "$rc"
