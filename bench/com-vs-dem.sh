#!/usr/bin/env bash
# The densest grid through COM against the same grid sampled in-process, on
# Windows under Wine: `vormelin-cli.exe sample --earth --density 81x61` with
# vormelin-earth.exe showing the bundled DEM on a view, and `vormelin-cli.exe
# sample --dem` on that DEM and view, whole process each. The two files must
# be the same bytes; then the wall times and their ratio are printed
# (target: COM within 3x).
#
#   bench/com-vs-dem.sh [WINDOWS_BUILD_DIR] [RUNS]     (default: build-windows, 9)
#
# It runs in the build's Wine prefix (wine-run.sh, every process on one CPU),
# under an X server of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-windows}
runs=${2:-9}
wine_run=$PWD/$build/wine-run.sh
cli=$PWD/$build/cli/vormelin-cli.exe
earth=$PWD/$build/earth/win32/vormelin-earth.exe
for program in "$wine_run" "$cli" "$earth"; do
    [[ -e $program ]] || { echo "no $program: configure and build the Windows build first (cmake --preset windows)" >&2; exit 1; }
done
if [[ -z ${DISPLAY:-} ]]; then
    exec xvfb-run --auto-servernum --server-args="-screen 0 1024x768x24" "$0" "$build" "$runs"
fi

work=$(mktemp -d)
dem=$PWD/data/luxembourg-30s.tif
view=49.6,6.1,20000
"$wine_run" --stop
"$wine_run" --prepare >/dev/null
"$wine_run" "$earth" "$dem" --view "$view" >/dev/null 2>&1 &
viewer=$!
trap 'kill "$viewer" 2>/dev/null || true; "$wine_run" --stop; rm -rf "$work"' EXIT

com=("$wine_run" "$cli" sample --earth --density 81x61 -o "Z:${work//\//\\}\\com.txt")
local_=("$wine_run" "$cli" sample --dem "$dem" --center 49.6,6.1 --width 20000 --density 81x61
    -o "Z:${work//\//\\}\\dem.txt")
# The viewer is there once a run through it works.
for _ in $(seq 100); do
    "${com[@]}" >/dev/null 2>&1 && break
    sleep 0.2
done
"${local_[@]}"
cmp "$work/com.txt" "$work/dem.txt"
echo "81x61 through COM and in-process: the same $(stat -c %s "$work/dem.txt") bytes"

# The median wall time of RUNS runs of a command, in seconds, after one
# unmeasured run.
seconds() {
    "$@" >/dev/null
    for _ in $(seq "$runs"); do
        local start end
        start=$(date +%s.%N); "$@" >/dev/null; end=$(date +%s.%N)
        awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
    done | sort -g | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'
}
com_s=$(seconds "${com[@]}")
dem_s=$(seconds "${local_[@]}")
awk -v c="$com_s" -v d="$dem_s" 'BEGIN {
    printf "vormelin-cli.exe sample --earth (COM):  %.3f s\n", c
    printf "vormelin-cli.exe sample --dem:          %.3f s\n", d
    printf "COM / in-process:                       %.2fx (target: at most 3x)\n", c / d
    exit (c / d > 3)
}'
