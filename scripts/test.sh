#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in a normal
# build, whose programs are then installed into a staging prefix and run from
# there, once under AddressSanitizer and UndefinedBehaviorSanitizer, and a
# Windows cross-build with its libraries and installer, whose tests run under
# Wine.
# The configurations are the presets of CMakePresets.json.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

jobs=$(nproc)

echo "== build and test"
cmake --preset default
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"

echo "== installed programs, from a staging prefix"
./scripts/test-install.sh build

echo "== build and test under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset sanitize
cmake --build --preset sanitize -j "$jobs"
ctest --preset sanitize -j "$jobs"

echo "== Windows libraries (SQLite, curl, PROJ, GDAL), built once from Debian's sources and cached"
./scripts/build-windows-deps.sh

echo "== Windows cross-build and installer"
cmake --preset windows
cmake --build --preset windows -j "$jobs"
cmake --build --preset windows --target package

echo "== Windows programs under Wine"
./scripts/test-wine.sh build-windows

echo "All tests passed."
