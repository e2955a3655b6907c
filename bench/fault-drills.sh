#!/usr/bin/env bash
# Drills of vormelin-cli under faults, at sizes too large for the test suite:
# a run interrupted by SIGINT or SIGTERM at a range of moments while it reads,
# converts and writes outputs of hundreds of MB must leave no temporary beside
# its targets, and its two outputs either both old or both complete and new;
# a last run with the same outputs must then succeed. Prints how long an uninterrupted run takes and what each
# interrupted one left behind.
#
#   bench/fault-drills.sh [BUILD_DIR] [ROWS]     (defaults: build, 20000000)
#
# 20,000,000 rows make a collection file of about 1 GB; the run needs about
# four times that in memory. The drill works in a folder under $TMPDIR (or
# /tmp) and removes it at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
rows=${2:-20000000}
cli=$(realpath "$build/cli/vormelin-cli")
[[ -x $cli ]] || { echo "no $cli: build first (cmake --build $build)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

awk -v n="$rows" 'BEGIN {
    srand(38)
    for (k = 0; k < n; k++)
        printf "%d,%.12f,%.12f,%.3f\r\n", k + 1, 30.5 - (k % 4000) * 0.000129, 113.75 + int(k / 4000) * 0.0000122, 20 + rand() * 2480
}' > points.txt
echo "collection file: $rows rows, $(( $(stat -c %s points.txt) / 1000000 )) MB"

printf 'the old CASS file\r\n' > old.dat
printf 'the old MapGIS file\r\n' > old-map.dat

start=$(date +%s.%N)
"$cli" convert points.txt --cass new.dat --mapgis new-map.dat
end=$(date +%s.%N)
whole=$(echo "$end - $start" | bc)
echo "uninterrupted run: ${whole} s, CASS $(( $(stat -c %s new.dat) / 1000000 )) MB"
sum() { cksum < "$1"; }
old_sums="$(sum old.dat) $(sum old-map.dat)"
new_sums="$(sum new.dat) $(sum new-map.dat)"
rm -f new.dat new-map.dat

failures=0
leftovers() { find . -maxdepth 1 -name '.vormelin-*' | wc -l; }
for signal in INT TERM; do
    for fraction in 0.1 0.3 0.5 0.7 0.8 0.9 0.95 0.99; do
        delay=$(echo "$whole * $fraction" | bc -l)
        # A shell starts background commands with SIGINT ignored; the run
        # should hear it as from a terminal.
        env --default-signal=INT "$cli" convert points.txt --cass old.dat --mapgis old-map.dat &
        pid=$!
        sleep "$delay"
        kill -s "$signal" "$pid" 2>/dev/null || true
        status=0
        wait "$pid" || status=$?
        left=$(leftovers)
        sums="$(sum old.dat) $(sum old-map.dat)"
        verdict=ok
        if [[ $left != 0 ]]; then
            verdict="FAILED: $left temporaries left"
            failures=$((failures + 1))
            find . -maxdepth 1 -name '.vormelin-*' -delete
        elif [[ $sums == "$new_sums" ]]; then
            [[ $status == 0 ]] && verdict="ok (finished before the signal)" || verdict="ok (both files in place)"
        elif [[ $sums != "$old_sums" ]]; then
            verdict="FAILED: the outputs are neither both old nor both new"
            failures=$((failures + 1))
        fi
        if [[ $sums != "$old_sums" ]]; then
            printf 'the old CASS file\r\n' > old.dat
            printf 'the old MapGIS file\r\n' > old-map.dat
        fi
        printf 'SIG%-4s at %5.2f s: status %3d, %s\n' "$signal" "$delay" "$status" "$verdict"
    done
done

"$cli" convert points.txt --cass old.dat --mapgis old-map.dat
[[ $(leftovers) == 0 ]] || { echo "FAILED: the last run left temporaries"; failures=$((failures + 1)); }
echo "after the drill, a full run: CASS $(( $(stat -c %s old.dat) / 1000000 )) MB, nothing else beside it"

if [[ $failures != 0 ]]; then
    echo "$failures drills failed"
    exit 1
fi
echo "every drill passed"
