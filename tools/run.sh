#!/usr/bin/env bash
# Installs what is needed, builds and starts the program.
set -eu
cd "$(dirname "$0")/.."
bash tools/deps.sh
bash tools/build.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Vidlark needs a graphical desktop: no DISPLAY is set, so there is no screen to record." >&2
  exit 1
fi
# Without the service the program still runs (recording and saving work).
bash tools/start-service.sh || true
exec ./build/app/vidlark
