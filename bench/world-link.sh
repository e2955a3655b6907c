#!/usr/bin/env bash
# The world terrain over a far link, whole process each: the 81 × 61 grid of
# a 90 km view where four tiles meet (31.0 N 114.0 E), sampled by
# `vormelin-cli sample --world` from the benchmarks' four Copernicus-sized
# tiles (world_bench_tiles) on a loopback server that waits 40 ms before
# each answer and sends 4 MB/s on each connection (loopback_http_server).
#
#   cold   from an empty cache, against GDAL's own threaded window read of
#          the same area over /vsicurl/ (gdal_translate -srcwin of a VRT of
#          the four tiles, at full resolution)
#   warm   from the cache the cold run filled, against `sample --dem` of the
#          same four tiles as local files (a VRT of them)
#
# Prints the medians of RUNS runs (default 5), the requests and bytes the
# server sent, and the ratios (targets: cold at most 0.5 × GDAL's time, warm
# at most 1.2 × the local file's). The files of the world and of the local
# tiles must be the same bytes.
#
#   bench/world-link.sh [BUILD_DIR] [RUNS]        (default: build, 5)
#   VORMELIN_BENCH_TILES=DIR                      (default: /tmp/vormelin-world-bench)
#   VORMELIN_CLI=PROGRAM                          (default: BUILD_DIR/cli/vormelin-cli)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-5}
cli=${VORMELIN_CLI:-$PWD/$build/cli/vormelin-cli}  # VORMELIN_CLI: another build's, for a figure before a change
serve=$PWD/$build/bench/support/loopback_http_server
make_tiles=$PWD/$build/earth/bench/world_bench_tiles
for program in "$cli" "$serve" "$make_tiles"; do
    [[ -x $program ]] || { echo "no $program: build first (cmake --build $build --target vormelin-cli loopback_http_server world_bench_tiles)" >&2; exit 1; }
done
tiles=${VORMELIN_BENCH_TILES:-/tmp/vormelin-world-bench}
"$make_tiles" "$tiles"
centre=31.0,114.0
width=90000
density=81x61

work=$(mktemp -d)
coproc SERVER { "$serve" "$tiles" --latency 40 --rate 4000000; }
server_pid=$SERVER_PID
trap 'kill "$server_pid" 2>/dev/null || true; rm -rf "$work"' EXIT
read -r url <&"${SERVER[0]}"
counted() {
    echo count >&"${SERVER[1]}"
    read -r line <&"${SERVER[0]}"
    echo "clear" >&"${SERVER[1]}"
    echo "$line"
}

seconds() {  # the wall time of a command, in seconds
    local start end
    start=$(date +%s.%N)
    "$@"
    end=$(date +%s.%N)
    echo "$end - $start" | bc
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

gdalbuildvrt -q "$work/local.vrt" "$tiles"/*/*.tif
# The same mosaic over the network: every tile by its address.
sed -e "s|relativeToVRT=\"[01]\">[^<]*/\\(Copernicus_[^/<]*\\)/|relativeToVRT=\"0\">/vsicurl/$url/\\1/|" \
    "$work/local.vrt" > "$work/remote.vrt"
grep -q "/vsicurl/$url/Copernicus_" "$work/remote.vrt" || { echo "cannot make the remote mosaic" >&2; exit 1; }

world() { "$cli" sample --world "$url" --cache "$work/cache" --center "$centre" --width "$width" --density "$density" -o "$1" 2>/dev/null; }

: > "$work/cold"
for _ in $(seq "$runs"); do
    rm -rf "$work/cache"
    counted > /dev/null
    seconds world "$work/world.txt" >> "$work/cold"
done
served=$(counted)
# The grid's corners are the view's: GDAL reads the pixels from the first
# node's to the last's.
read -r south west < <(head -1 "$work/world.txt" | awk -F, '{ print $2, $3 }')
read -r north east < <(tail -1 "$work/world.txt" | awk -F, '{ print $2, $3 }')
read -r x0 y0 < <(gdalinfo "$work/local.vrt" | awk -F'[(,)]' '/^Origin/ { print $2, $3 }')
pixel=$(gdalinfo "$work/local.vrt" | awk -F'[(,)]' '/^Pixel Size/ { print $2 }')
srcwin=$(echo "$west $north $east $south $x0 $y0 $pixel" | awk '{
    c0 = int(($1 - $5) / $7); r0 = int(($6 - $2) / $7); c1 = int(($3 - $5) / $7) + 2; r1 = int(($6 - $4) / $7) + 2;
    print c0, r0, c1 - c0, r1 - r0 }')
gdal_options=(GDAL_NUM_THREADS=ALL_CPUS GDAL_HTTP_MULTIRANGE=PARALLEL GDAL_DISABLE_READDIR_ON_OPEN=EMPTY_DIR
              CPL_VSIL_CURL_ALLOWED_EXTENSIONS=.tif GDAL_HTTP_MULTIPLEX=YES)
gdal() { env "${gdal_options[@]}" gdal_translate -q -srcwin $srcwin "$work/remote.vrt" "$work/gdal.tif"; }
: > "$work/gdal"
for _ in $(seq "$runs"); do
    seconds gdal >> "$work/gdal"
done
gdal_served=$(counted)

# Warm: the cache of the last cold run, and the local tiles.
: > "$work/warm"
: > "$work/local"
for _ in $(seq "$runs"); do
    seconds world "$work/warm.txt" >> "$work/warm"
    seconds "$cli" sample --dem "$work/local.vrt" --center "$centre" --width "$width" --density "$density" \
        -o "$work/local.txt" 2>/dev/null >> "$work/local"
done
warm_served=$(counted)
cmp -s "$work/world.txt" "$work/warm.txt" || { echo "the warm cache's file differs from the cold run's" >&2; exit 1; }
if cmp -s "$work/world.txt" "$work/local.txt"; then same="the same $(stat -c %s "$work/world.txt") bytes"; else same="FILES DIFFER"; fi

cold=$(median < "$work/cold")
gdal_time=$(median < "$work/gdal")
warm=$(median < "$work/warm")
local_time=$(median < "$work/local")
echo "81x61 over $width m at $centre, 40 ms a request, 4 MB/s a connection; medians of $runs runs"
echo "cold  vormelin-cli sample --world   ${cold} s   ($served a run)"
echo "      gdal_translate -srcwin $srcwin over /vsicurl/ (${gdal_options[*]})   ${gdal_time} s   ($gdal_served in $runs runs)"
echo "      ratio $(echo "scale=3; $cold / $gdal_time" | bc)  (target at most 0.5)"
echo "warm  vormelin-cli sample --world   ${warm} s   ($warm_served in $runs runs)"
echo "      vormelin-cli sample --dem local VRT   ${local_time} s"
echo "      ratio $(echo "scale=3; $warm / $local_time" | bc)  (target at most 1.2)   world and local: $same"
