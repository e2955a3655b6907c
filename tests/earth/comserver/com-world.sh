#!/usr/bin/env bash
# vormelin-earth.exe on the world terrain from the Linux build's loopback
# tile server, sampled through COM: the server's test under Wine, with
# VORMELIN_TEST_WORLD naming the server and VORMELIN_WORLD_SAMPLE the file
# the Linux vormelin-cli sample --world gives for the same view.
#
#   com-world.sh LINUX_CLI WINE_RUN SERVER_TEST WORK_FOLDER
set -euo pipefail
linux_cli=$(realpath "$1")
wine_run=$(realpath "$2")
server_test=$(realpath "$3")
work=$(realpath -m "$4")
tile_server=$(dirname "$linux_cli")/../tests/cli/world_tile_server
if [ ! -x "$tile_server" ]; then
  echo "com-world.sh: $tile_server is missing: build the Linux build's tests (cmake --build --preset default)" >&2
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
"$linux_cli" sample --world "$VORMELIN_TEST_WORLD" --cache "$work/linux-cache" --center 49.5,6 --width 20000 \
  --density 41x31 -o "$work/linux-world.txt"
VORMELIN_WORLD_SAMPLE="Z:${work//\//\\}\\linux-world.txt"
export VORMELIN_TEST_WORLD VORMELIN_WORLD_SAMPLE
status=0
"$wine_run" "$server_test" --gtest_filter=EarthComServer.WorldTerrainThroughComGivesTheBytesOfTheLinuxWorldSample ||
  status=$?
exec 3>&-
rm -rf "$work"
exit "$status"
