#!/usr/bin/env bash
# vormelin-earth.exe on the world terrain from the Linux build's loopback
# tile server (two small tiles in the bucket's layout): the viewer's test
# under Wine with VORMELIN_TEST_WORLD naming the server.
#
#   earth-viewer-world.sh LINUX_CLI WINE_RUN VIEWER_TEST WORK_FOLDER
set -euo pipefail
linux_cli=$(realpath "$1")
wine_run=$(realpath "$2")
viewer_test=$(realpath "$3")
work=$(realpath -m "$4")
tile_server=$(dirname "$linux_cli")/../tests/cli/world_tile_server
if [ ! -x "$tile_server" ]; then
  echo "earth-viewer-world.sh: $tile_server is missing: build the Linux build's tests (cmake --build --preset default)" >&2
  exit 1
fi
rm -rf "$work"
mkdir -p "$work/tiles"
# The server serves until its standard input closes, at the end of this script.
exec 3> >("$tile_server" "$work/tiles" >"$work/tile-server.url")
for _ in $(seq 100); do
  [ -s "$work/tile-server.url" ] && break
  sleep 0.05
done
VORMELIN_TEST_WORLD=$(cat "$work/tile-server.url")
export VORMELIN_TEST_WORLD
status=0
"$wine_run" "$viewer_test" --gtest_filter=EarthViewer.WorldTerrainFromTheTileServerIsDrawnAndKeptInTheCache || status=$?
exec 3>&-
rm -rf "$work"
exit "$status"
