#!/usr/bin/env bash
# Renders the four windows of vormelin to PNG in docs/ on a virtual X
# display: the main window after a "21×16 点" run, the collection window as it
# opens, the conversion window after one conversion, and the About window.
# With vormelin-earth built, the run samples it on a private session bus;
# otherwise it samples the bundled elevation model directly.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" --target vormelin-render-windows
render="$build/app/vormelin-render-windows"
earth="$build/earth/viewer/vormelin-earth"

if [ -x "$earth" ] && cmake --build "$build" --target vormelin-earth; then
  # The viewer and the pictures share one display and one private bus.
  QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" dbus-run-session -- bash -c '
    set -euo pipefail
    "$1" --offscreen --view 49.75,6.1,24000 data/luxembourg-30s.tif &
    viewer=$!
    trap "kill $viewer 2>/dev/null || true" EXIT
    for _ in $(seq 100); do
      dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
        string:org.vormelin.Earth1 2>/dev/null | grep -q "boolean true" && break
      sleep 0.1
    done
    "$2" docs' render "$earth" "$render"
else
  QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" "$render" docs data/luxembourg-30s.tif
fi
