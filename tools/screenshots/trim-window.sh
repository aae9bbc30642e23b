#!/usr/bin/env bash
# Takes docs/screenshots/trim-window.png: the trim window on a generated
# 8 s clip, both handles moved in and the picture at the middle, in a private
# 1280x800 test desktop. Run by hand after a build; look at the picture
# before committing it.
#
#   tools/screenshots/trim-window.sh [BUILD_DIR] [OUT_PNG]
set -eu
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build}")
out=$(realpath -m "${2:-docs/screenshots/trim-window.png}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ffmpeg -v error -y -f lavfi -i testsrc2=size=640x360:rate=20 -f lavfi -i sine=frequency=440:sample_rate=48000 \
  -t 8 -c:v libx264 -preset veryfast -x264-params keyint=40:bframes=2 -pix_fmt yuv420p -c:a aac -ac 2 "$work/clip.mp4"
cat > "$work/shoot.sh" <<SHOOT
#!/usr/bin/env bash
set -eu
"$build/trim/vidlark-trim" --window "$work/clip.mp4" >/dev/null 2>&1 &
pid=\$!
for i in \$(seq 50); do id=\$(xdotool search --name "Trim recording" 2>/dev/null | head -1 || true); [ -n "\$id" ] && break; sleep 0.2; done
xdotool windowmove "\$id" 100 60
sleep 1.5
eval \$(xwininfo -id "\$id" | awk '/Absolute upper-left X/{print "X="\$4} /Absolute upper-left Y/{print "Y="\$4} /Width:/{print "W="\$2} /Height:/{print "H="\$2}')
# The timeline runs 64 px above the window's bottom, its handles 21 px in.
line=\$((Y + H - 64))
xdotool mousemove \$((X + 21)) \$line sleep 0.3 mousedown 1 mousemove \$((X + 110)) \$line sleep 0.2 mouseup 1
xdotool mousemove \$((X + W - 21)) \$line sleep 0.3 mousedown 1 mousemove \$((X + W - 90)) \$line sleep 0.2 mouseup 1
xdotool mousemove \$((X + W / 2)) \$line click 1 sleep 1.5 mousemove 1000 700 sleep 0.5
ffmpeg -v error -y -f x11grab -draw_mouse 0 -video_size \${W}x\${H} -i "\$DISPLAY+\$X,\$Y" -frames:v 1 "$out"
kill \$pid
SHOOT
chmod +x "$work/shoot.sh"
VIDLARK_DESKTOP_SIZE=1280x800 tests/desktop/with-desktop.sh "$work/shoot.sh"
echo "wrote $out"
