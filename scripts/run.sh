#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main job on the bundled data.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"

out=out
mkdir -p "$out"
./build/cli/vormelin-cli convert --cass "$out/points-cass.dat" --mapgis "$out/points-mapgis.dat" \
  --plane "$out/points-plane.txt" data/sample-collection.txt
echo "Wrote $out/points-cass.dat, $out/points-mapgis.dat and $out/points-plane.txt from data/sample-collection.txt"
