#!/usr/bin/env bash
# A collection line of more than INT_MAX (2^31 - 1) commas, generated into
# a pipe, through `vormelin-cli convert` and `merge`: the fields are counted
# without overflow and the line takes no memory beyond a block (peak
# resident memory from /usr/bin/time -v). It reads 2.2 GB, so it is a script
# here rather than a test.
#
#   bench/long-line.sh [BUILD_DIR]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cli=$build/cli/vormelin-cli
[[ -x $cli ]] || { echo "no $cli: build first (cmake --build $build)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

commas=2200000000
line() {
    # 1,30,114.3,50 then the commas, then one more ordinary row.
    printf '1,30,114.3,50'
    head -c "$commas" /dev/zero | tr '\0' ','
    printf '\r\n2,39.9,116.4,43.21875\r\n'
}
for command in convert merge; do
    start=$(date +%s.%N)
    line | /usr/bin/time -f "%M" -o "$work/rss" "$cli" "$command" - > "$work/out"
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" -v rss="$(cat "$work/rss")" -v c="$command" -v n="$commas" \
        'BEGIN { printf "%-8s a line of %.0f commas: %.1f s, %.1f MiB peak\n", c, n, b - a, rss / 1024 }'
    cat -A "$work/out"
done
