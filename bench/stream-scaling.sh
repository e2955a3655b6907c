#!/usr/bin/env bash
# Whole-process time and peak memory of `vormelin-cli convert` on 1,000,000
# and 10,000,000 rows, and of `merge` on 3,000 files of 1,000 rows against
# one file of the same 3,000,000 rows; on every CPU and pinned to one
# (taskset -c 0). Medians of a few runs each.
#
#   bench/stream-scaling.sh [BUILD_DIR] [RUNS]     (default: build, 3)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-3}
cli=$(realpath "$build/cli/vormelin-cli")
[[ -x $cli ]] || { echo "no $cli: build first (cmake --build $build)" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "/usr/bin/time not found: install time" >&2; exit 1; }
source bench/points.sh

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
points 1000000 > 1m.txt
points 10000000 > 10m.txt
mkdir parts
for k in $(seq 0 2999); do
    points 1000 $((k * 1000 + 1)) > "parts/$(printf %04d "$k").txt"
done
cat parts/*.txt > 3m.txt
echo "inputs: 1m.txt $(stat -c %s 1m.txt) bytes, 10m.txt $(stat -c %s 10m.txt) bytes, 3m.txt $(stat -c %s 3m.txt) bytes; $(nproc) CPUs"

# NAME COMMAND...: the medians of RUNS runs, on every CPU and on one. Each
# run writes new files: the last run's outputs are removed first, outside
# the measurement (replacing them would add the kernel's freeing of the old
# files).
row() {
    local name=$1; shift
    : > all; : > one
    for _ in $(seq "$runs"); do
        rm -f out.dat map.dat plane.txt merged.txt; measure "$@" >> all
        rm -f out.dat map.dat plane.txt merged.txt; measure taskset -c 0 "$@" >> one
    done
    printf '%-34s %8.3f s %6.1f MiB   %8.3f s %6.1f MiB\n' "$name" \
        "$(cut -d' ' -f1 all | median)" "$(awk '{ print $2 / 1024 }' all | median)" \
        "$(cut -d' ' -f1 one | median)" "$(awk '{ print $2 / 1024 }' one | median)"
}
printf '%-34s %21s   %21s\n' "" "every CPU" "one CPU"
row "convert --cass, 1,000,000 rows" "$cli" convert --cass out.dat 1m.txt
row "convert --cass, 10,000,000 rows" "$cli" convert --cass out.dat 10m.txt
row "convert, all three, 10,000,000" "$cli" convert --cass out.dat --mapgis map.dat --plane plane.txt 10m.txt
row "merge, one file of 3,000,000 rows" "$cli" merge -o merged.txt 3m.txt
row "merge, 3,000 files of 1,000 rows" "$cli" merge -o merged.txt parts/*.txt
cmp -s merged.txt 3m.txt && echo "the merged parts are the one file, byte for byte"
