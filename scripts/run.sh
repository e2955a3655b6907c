#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main job on the bundled data:
# with a display, the terrain viewer on the sample DEM beside the desktop
# program; without one, the same sampling and conversion from the command line.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset default
cmake --build --preset default -j "$(nproc)"

dem=data/luxembourg-30s.tif
view=49.75,6.1,24000   # latitude, longitude, width in metres: inside the DEM's data

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ "${1:-}" != "--headless" ]; then
  echo "Starting vormelin-earth on $dem and vormelin."
  echo "In vormelin: 采集 → 开始 samples the viewer's view; 打开 can load data/sample-collection.txt."
  if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    exec dbus-run-session -- ./scripts/run-desktop.sh "$dem" "$view"
  fi
  exec ./scripts/run-desktop.sh "$dem" "$view"
fi

out=out
mkdir -p "$out"
echo "No display: sampling $dem from the command line."
./build/cli/vormelin-cli sample --dem "$dem" --center "${view%,*}" --width "${view##*,}" --density 41x31 \
  -o "$out/collection.txt"
./build/cli/vormelin-cli convert --cass "$out/points-cass.dat" --mapgis "$out/points-mapgis.dat" \
  --plane "$out/points-plane.txt" "$out/collection.txt"
echo "Wrote, in $out/:"
echo "  collection.txt     the 41×31 sampled points (number, latitude, longitude, altitude)"
echo "  points-cass.dat    the CASS point file"
echo "  points-mapgis.dat  the MapGIS point file"
echo "  points-plane.txt   the plane table (number, northing, easting, elevation)"
