#!/usr/bin/env bash
# Runs the tests of the Windows cross-build under Wine: the COM client against
# the stand-in automation server, vormelin.exe driven as a user drives it,
# vormelin-cli.exe against the Linux build, and the installer. Needs the
# Windows cross-build (scripts/build-windows-deps.sh; cmake --preset windows;
# cmake --build --preset windows; ... --target package) and, for the
# comparison, the Linux build's vormelin-cli.
#
# Every Wine process runs on one CPU, with a wineserver of the build's own
# prefix started pinned (a wineserver that wanders between CPUs makes
# out-of-process COM several times slower), under an X server of its own so
# that no display is needed. The prefix's wineserver is ended at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-windows}
wine_run=$build/wine-run.sh
if [ ! -x "$wine_run" ]; then
  echo "test-wine.sh: $wine_run is missing: configure the Windows build with tests (cmake --preset windows)" >&2
  exit 1
fi
# A wineserver of this prefix left running from before may be unpinned, or
# without this X server.
"$wine_run" --stop
status=0
xvfb-run --auto-servernum --server-args="-screen 0 1024x768x24" \
  ctest --test-dir "$build" --output-on-failure || status=$?
"$wine_run" --stop
exit "$status"
