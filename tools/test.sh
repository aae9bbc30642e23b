#!/usr/bin/env bash
# Installs what is needed, builds and runs every test, the ones that need a
# screen, a tray or sound inside a private test desktop.
set -eu
cd "$(dirname "$0")/.."
bash tools/deps.sh
bash tools/build.sh
tests/desktop/with-desktop.sh ctest --test-dir build --output-on-failure "$@"
# The whole suite also builds the Debian package, installs it, checks it and
# removes it again; a chosen subset of tests (arguments for ctest) does not.
if [ $# -eq 0 ]; then
  bash tools/check-package.sh
fi
