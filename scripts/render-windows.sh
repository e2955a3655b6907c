#!/usr/bin/env bash
# Renders the four windows of vormelin to PNG in docs/ on a virtual X
# display: the main window after a "21×16 点" run over the bundled elevation
# model, the collection window as it opens, the conversion window after one
# conversion, and the About window.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
if [ ! -x "$build/app/vormelin-render-windows" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" --target vormelin-render-windows
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" \
  "$build/app/vormelin-render-windows" docs data/luxembourg-30s.tif
