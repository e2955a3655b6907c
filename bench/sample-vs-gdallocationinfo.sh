#!/usr/bin/env bash
# Sampling speed against GDAL on the same tile in the same run: 9,000,000
# nodes of `vormelin-cli sample --dem TILE --zone 38 --bounds ... --spacing 10`
# (a 30 km square at 30.5 N 113.5 E, 3,000 x 3,000 nodes, written to a file)
# on a GLO-30-sized COG (bench/glo30-tile.sh), in nodes per second, against
# `gdallocationinfo -valonly -wgs84` on 500,000 random positions of the same
# square in points per second. Runs alternate; medians. With BEFORE_CLI (the
# vormelin-cli of another build) the same runs are made with it too, and the
# outputs are compared: the bundled DEM's view grid must be the same bytes
# (cmp); the plane grids the same rows, positions within one unit of their
# ninth decimal and altitudes within a millimetre (a build before the
# series' direct inverse stopped its search within 0.01 mm, so the last
# digit may differ by one), with the count of lines that differ.
#
#   bench/sample-vs-gdallocationinfo.sh [BUILD_DIR] [RUNS] [BEFORE_CLI]   (default: build, 3)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-3}
before=${3:-}
cli=$(realpath "$build/cli/vormelin-cli")
[[ -x $cli ]] || { echo "no $cli: build first (cmake --build $build)" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "/usr/bin/time not found: install time" >&2; exit 1; }
command -v gdallocationinfo >/dev/null || { echo "gdallocationinfo not found: install gdal-bin" >&2; exit 1; }
[[ -z $before ]] || before=$(realpath "$before")
source bench/points.sh
source bench/glo30-tile.sh

# FILE_A FILE_B: the same rows with the same numbers, positions within
# 1e-9 degree, altitudes within 1 mm; says how many lines differ.
same_rows() {
    paste -d, "$1" "$2" | tr -d '\r' | awk -F, -v a="$1" -v b="$2" '
        function far(x, y, within) { return (x - y > within * 1.0001) || (y - x > within * 1.0001) }
        NF != 8 || $1 != $5 || far($2, $6, 1e-9) || far($3, $7, 1e-9) || far($4, $8, 0.001) { bad++; if (bad < 4) print "differs: " $0 > "/dev/stderr" }
        $2 != $6 || $3 != $7 || $4 != $8 { changed++ }
        END { if (bad) { print bad " rows of " a " and " b " differ by more" > "/dev/stderr"; exit 1 }
              printf "%d rows, %d of them with a last digit one unit apart\n", NR, changed }'
}
dem=$(realpath data/luxembourg-30s.tif)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tile=$(glo30_tile "${VORMELIN_BENCH_TILES:-${TMPDIR:-/tmp}/vormelin-bench-tiles}")
cd "$work"
nodes=9000000
bounds=3360660,38437010,3390650,38467000
awk 'BEGIN { srand(22); for (k = 0; k < 500000; k++) printf "%.9f %.9f\n", 113.35 + rand() * 0.30, 30.37 + rand() * 0.26 }' > positions.txt
points=$(wc -l < positions.txt)
echo "tile: $tile; $(nproc) CPUs allowed; load average $(cut -d' ' -f1-3 /proc/loadavg)"

: > ours; : > gdal; : > theirs
for _ in $(seq "$runs"); do
    rm -f out.txt; measure "$cli" sample --dem "$tile" --zone 38 --bounds "$bounds" --spacing 10 -o out.txt >> ours
    measure gdallocationinfo -valonly -wgs84 "$tile" < positions.txt >> gdal
    if [[ -n $before ]]; then
        rm -f before.txt; measure "$before" sample --dem "$tile" --zone 38 --bounds "$bounds" --spacing 10 -o before.txt >> theirs || true
    fi
done
[[ $(wc -l < out.txt) == "$nodes" ]] || { echo "the run wrote $(wc -l < out.txt) rows, not $nodes" >&2; exit 1; }
t=$(cut -d' ' -f1 ours | median); m=$(awk '{ print $2 / 1024 }' ours | median)
g=$(cut -d' ' -f1 gdal | median)
awk -v t="$t" -v m="$m" -v g="$g" -v n="$nodes" -v p="$points" 'BEGIN {
    printf "sample --bounds, %d nodes:  %7.3f s  %10.0f nodes/s  %6.1f MiB peak\n", n, t, n / t, m
    printf "gdallocationinfo, %d points: %7.3f s  %10.0f points/s\n", p, g, p / g
    printf "nodes/s against points/s: %.1fx\n", (n / t) / (p / g)
}'
if [[ -n $before ]]; then
    if [[ -s before.txt ]]; then
        b=$(cut -d' ' -f1 theirs | median); bm=$(awk '{ print $2 / 1024 }' theirs | median)
        awk -v t="$b" -v m="$bm" -v n="$nodes" -v g="$g" -v p="$points" 'BEGIN {
            printf "before:                       %7.3f s  %10.0f nodes/s  %6.1f MiB peak  (%.1fx)\n", t, n / t, m, (n / t) / (p / g) }'
        [[ $(wc -l < out.txt) == $(wc -l < before.txt) ]] && echo "against before on the tile: $(same_rows out.txt before.txt)"
    else
        echo "before: refused or failed (see above)"
    fi
    for args in "--center 49.75,6.1 --width 24000 --density 81x61" \
                "--datum cgcs2000 --zone 2 --bounds 5505000,2500000,5520000,2515000 --spacing 7" \
                "--zone 1 --bounds 5505000,1720000,5515000,1730000 --spacing 10"; do
        # shellcheck disable=SC2086
        "$cli" sample --dem "$dem" $args -o a.txt 2> a.err; "$before" sample --dem "$dem" $args -o b.txt 2> b.err
        cmp a.err b.err || { echo "other messages than before: $args" >&2; exit 1; }
        if [[ $args == *--density* ]]; then
            cmp a.txt b.txt && echo "the same $(stat -c %s a.txt) bytes and messages as before on the bundled DEM: $args"
        else
            echo "the same messages as before on the bundled DEM, $args: $(same_rows a.txt b.txt)"
        fi
    done
fi
