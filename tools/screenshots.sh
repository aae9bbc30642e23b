#!/usr/bin/env bash
# Takes the README's screenshots (docs/screenshots/*.png) from the built
# program: a private test desktop of 1280x800 with a live page to record, the
# upload service on 127.0.0.1, and Vidlark driven with xdotool as a user
# would drive it (tools/screenshots/take.py). Run it by hand after a build;
# look at the pictures before committing them.
#
#   tools/screenshots.sh [OUT_DIR]     (default docs/screenshots)
set -eu
cd "$(dirname "$0")/.."
out=${1:-docs/screenshots}

for exe in build/app/vidlark build/server/vidlark-server; do
  [ -x "$exe" ] || { echo "screenshots: $exe is missing; build first (bash tools/build.sh)" >&2; exit 2; }
done
for t in Xvfb openbox tint2 xdotool xwininfo hsetroot xcompmgr xclip ffmpeg chromium python3; do
  command -v "$t" >/dev/null 2>&1 || { echo "screenshots: $t is not installed (bash tools/deps.sh)" >&2; exit 2; }
done

VIDLARK_DESKTOP_SIZE=1280x800 tests/desktop/with-desktop.sh python3 tools/screenshots/take.py build "$out"
