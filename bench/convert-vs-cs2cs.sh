#!/usr/bin/env bash
# Times `vormelin-cli convert --cass` on a 1,000,000-row collection file
# against PROJ's cs2cs projecting the same points, whole process each, and
# prints both times and the ratio. Both outputs are compared point by point.
#
#   bench/convert-vs-cs2cs.sh [BUILD_DIR]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cli=$build/cli/vormelin-cli
[[ -x $cli ]] || { echo "no $cli: build first (cmake --build $build)" >&2; exit 1; }
command -v cs2cs >/dev/null || { echo "cs2cs not found: install proj-bin" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rows=1000000

# A 1000 × 1000 grid over a map view of about 0.5° × 0.6° in zone 38
# (central meridian 114°E), values as a terrain service gives them: twelve
# decimals of a degree, altitude in metres with three.
awk -v side=1000 'BEGIN {
    srand(38)
    for (i = 0; i < side; i++)
        for (j = 0; j < side; j++)
            printf "%d,%.12f,%.12f,%.3f\r\n", i * side + j + 1, 30.5 - i * 0.000517, 113.75 + j * 0.000611, 20 + rand() * 2480
}' > "$work/points.txt"
# The same points as cs2cs reads them: longitude, latitude, height.
awk -F, '{ sub(/\r$/, "", $4); print $3, $2, $4 }' "$work/points.txt" > "$work/points.lonlat"

size=$(stat -c %s "$work/points.txt")
echo "input: $rows rows, $size bytes"

convert=("$cli" convert --cass "$work/points.cass" "$work/points.txt")
cs2cs=(cs2cs -f %.3f +proj=longlat +datum=WGS84 +to +proj=tmerc +lon_0=114 +k=1 +x_0=38500000 +ellps=WGS84
       "$work/points.lonlat")

# The two must agree before their times mean anything: CASS has
# number,,easting,northing,elevation; cs2cs easting, northing and height
# separated by blanks.
"${convert[@]}"
"${cs2cs[@]}" > "$work/points.cs2cs"
paste -d' ' "$work/points.cass" "$work/points.cs2cs" | awk '
    { split($1, c, ","); dy = c[3] - $2; dx = c[4] - $3
      if (dy < 0) dy = -dy; if (dx < 0) dx = -dx; if (dy > m) m = dy; if (dx > m) m = dx; n++ }
    END { printf "largest difference from cs2cs over %d points: %.3f m\n", n, m }'

# The wall time of a command in seconds: the median of N runs after a warm-up
# with hyperfine, the best of N runs without it.
seconds() {
    if command -v hyperfine >/dev/null; then
        hyperfine --warmup 1 --runs "$1" --export-json "$work/t.json" --output=null "$(printf '%q ' "${@:2}")" \
            >/dev/null 2>&1
        awk -F': ' '/"median"/ { gsub(/,/, "", $2); print $2; exit }' "$work/t.json"
    else
        local best=
        for _ in $(seq "$1"); do
            local start end
            start=$(date +%s.%N); "${@:2}" >/dev/null; end=$(date +%s.%N)
            best=$(awk -v a="$start" -v b="$end" -v best="$best" 'BEGIN { t = b - a; print (best == "" || t < best) ? t : best }')
        done
        echo "$best"
    fi
}

# convert spreads the projection over the machine's threads; cs2cs uses one.
# Pinned to one CPU, convert shows what a single thread does.
t_convert=$(seconds 10 "${convert[@]}")
t_single=
if command -v taskset >/dev/null; then
    t_single=$(seconds 10 taskset -c 0 "${convert[@]}")
fi
t_cs2cs=$(seconds 3 "${cs2cs[@]}")
awk -v a="$t_convert" -v s="$t_single" -v b="$t_cs2cs" -v size="$size" -v rows="$rows" -v cpus="$(nproc)" 'BEGIN {
    printf "vormelin-cli convert --cass:     %.3f s (%d CPUs; %.0f MB/s of input, %.0f ns per row)\n", a, cpus, size / a / 1e6, a * 1e9 / rows
    if (s != "")
        printf "  the same on one CPU (taskset): %.3f s (%.0f MB/s of input, %.0f ns per row)\n", s, size / s / 1e6, s * 1e9 / rows
    printf "cs2cs:                           %.3f s\n", b
    printf "cs2cs / convert:                 %.1fx (target: at least 10x)\n", b / a
    if (s != "")
        printf "cs2cs / convert on one CPU:      %.1fx\n", b / s
}'
