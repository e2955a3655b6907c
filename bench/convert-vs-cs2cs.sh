#!/usr/bin/env bash
# Times `vormelin-cli convert --cass` on a 1,000,000-row collection file
# against PROJ's cs2cs projecting the same points, whole process each, runs
# alternating (convert, cs2cs, convert pinned to one CPU, ...) so that both
# meet the machine in the same moods, and prints the medians and the ratios.
# Both outputs are compared point by point first.
#
#   bench/convert-vs-cs2cs.sh [BUILD_DIR] [RUNS]     (default: build, 7)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-7}
cli=$build/cli/vormelin-cli
[[ -x $cli ]] || { echo "no $cli: build first (cmake --build $build)" >&2; exit 1; }
command -v cs2cs >/dev/null || { echo "cs2cs not found: install proj-bin" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "/usr/bin/time not found: install time" >&2; exit 1; }
source bench/points.sh

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rows=1000000
points $rows > "$work/points.txt"
# The same points as cs2cs reads them: longitude, latitude, height.
awk -F, '{ sub(/\r$/, "", $4); print $3, $2, $4 }' "$work/points.txt" > "$work/points.lonlat"
size=$(stat -c %s "$work/points.txt")
echo "input: $rows rows, $size bytes; $(nproc) CPUs"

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

: > "$work/all"; : > "$work/one"; : > "$work/cs2cs"
# convert writes a new file each time: the previous run's output is removed
# first, outside the measurement, as replacing it would add the kernel's
# freeing of the old file's 42 MB (20-35 ms here) to a run whose rival writes
# nothing. The flush to disk before the rename stays in.
for run in $(seq "$runs"); do
    rm -f "$work/points.cass"; measure "${convert[@]}" >> "$work/all"
    measure "${cs2cs[@]}" >> "$work/cs2cs"
    rm -f "$work/points.cass"; measure taskset -c 0 "${convert[@]}" >> "$work/one"
done
t_all=$(cut -d' ' -f1 "$work/all" | median);   m_all=$(cut -d' ' -f2 "$work/all" | median)
t_one=$(cut -d' ' -f1 "$work/one" | median);   m_one=$(cut -d' ' -f2 "$work/one" | median)
t_cs=$(cut -d' ' -f1 "$work/cs2cs" | median);  m_cs=$(cut -d' ' -f2 "$work/cs2cs" | median)
awk -v a="$t_all" -v o="$t_one" -v c="$t_cs" -v ma="$m_all" -v mo="$m_one" -v mc="$m_cs" -v size="$size" \
    -v rows="$rows" -v cpus="$(nproc)" -v runs="$runs" 'BEGIN {
    printf "medians of %d alternating runs (whole processes, /usr/bin/time -v):\n", runs
    printf "  convert --cass, %2d CPUs:  %.4f s  %4.0f MiB peak  (%.0f MB/s of input, %.0f ns per row)\n", cpus, a, ma / 1024, size / a / 1e6, a * 1e9 / rows
    printf "  convert --cass, 1 CPU:    %.4f s  %4.0f MiB peak  (%.0f MB/s of input, %.0f ns per row)\n", o, mo / 1024, size / o / 1e6, o * 1e9 / rows
    printf "  cs2cs:                    %.3f s  %4.0f MiB peak\n", c, mc / 1024
    printf "  cs2cs / convert:          %.1fx on %d CPUs (target: at least 20x), %.1fx on one\n", c / a, cpus, c / o
}'
