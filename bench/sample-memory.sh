#!/usr/bin/env bash
# Peak memory (/usr/bin/time -v, maximum resident set size) and time of
# `vormelin-cli sample --dem TILE --zone 38 --bounds ...` at 9,000,000 nodes
# (3,000 x 3,000 at 10 m) and at 100,000,000 nodes (10,000 x 10,000 at 3 m),
# both over the same 30 km square of a GLO-30-sized COG (bench/glo30-tile.sh),
# on every CPU. The output goes to a file beside the run (about 0.4 GB and
# 4.6 GB) where its disk has the room, else to /dev/null; the script says
# which. With BEFORE_CLI the same runs are made with it too (a build that
# holds the whole table refuses more than 10,000,000 nodes).
#
#   bench/sample-memory.sh [BUILD_DIR] [BEFORE_CLI]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
before=${2:-}
cli=$(realpath "$build/cli/vormelin-cli")
[[ -x $cli ]] || { echo "no $cli: build first (cmake --build $build)" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "/usr/bin/time not found: install time" >&2; exit 1; }
[[ -z $before ]] || before=$(realpath "$before")
source bench/points.sh
source bench/glo30-tile.sh
tile=$(glo30_tile "${VORMELIN_BENCH_TILES:-${TMPDIR:-/tmp}/vormelin-bench-tiles}")
work=$(mktemp -d "${VORMELIN_BENCH_OUTPUT:-${TMPDIR:-/tmp}}/vormelin-sample-memory.XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "tile: $tile; $(nproc) CPUs allowed; load average $(cut -d' ' -f1-3 /proc/loadavg)"

# NAME NODES BOUNDS SPACING BYTES: one run of each program, its output to a
# file when the disk holds BYTES more (with a gigabyte to spare).
run() {
    local name=$1 nodes=$2 bounds=$3 spacing=$4 bytes=$5 out free
    free=$(( $(df --output=avail -B1 "$work" | tail -1) ))
    if (( free > bytes + 1000000000 )); then out=$work/out.txt; else out=/dev/null; fi
    for program in "$cli" $before; do
        rm -f "$work/out.txt"
        result=$(measure "$program" sample --dem "$tile" --zone 38 --bounds "$bounds" --spacing "$spacing" -o "$out" 2> "$work/err")
        if ! grep -qv '^vormelin-cli: note: ' "$work/err"; then
            [[ $out == /dev/null ]] || [[ $(wc -l < "$out") == "$nodes" ]] || { echo "$name: not $nodes rows" >&2; exit 1; }
            awk -v n="$name" -v p="$([[ $program == "$cli" ]] && echo this || echo before)" -v r="$result" -v o="$out" 'BEGIN {
                split(r, f, " "); printf "%-22s %-7s %8.3f s %10.0f nodes/s %7.1f MiB peak  -> %s\n", n, p, f[1], '"$nodes"' / f[1], f[2] / 1024, o }'
        else
            echo "$name $([[ $program == "$cli" ]] && echo this || echo before): failed: $(tail -1 "$work/err")"
        fi
    done
}
run "9,000,000 nodes" 9000000 3360660,38437010,3390650,38467000 10 420000000
run "100,000,000 nodes" 100000000 3360651,38437002,3390648,38466999 3 4700000000
