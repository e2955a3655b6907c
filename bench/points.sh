# Sourced by the benchmark scripts: collection files as a terrain service
# fills them, over a map view of about 0.5 x 0.6 degrees in zone 38
# (central meridian 114 E): twelve decimals of a degree, altitudes in metres
# with three.
#
#   points ROWS FIRST >FILE     rows numbered from FIRST, on a square grid

points() {
    awk -v rows="$1" -v first="${2:-1}" 'BEGIN {
        side = int(sqrt(rows)); if (side * side < rows) side++
        srand(38 + first)
        n = 0
        for (i = 0; n < rows; i++)
            for (j = 0; j < side && n < rows; j++) {
                printf "%d,%.12f,%.12f,%.3f\r\n", first + n, 30.5 - i * 0.517 / side, 113.75 + j * 0.611 / side, 20 + rand() * 2480
                n++
            }
    }'
}

# The elapsed seconds and the peak resident memory (KiB) of a whole process,
# the memory from /usr/bin/time -v: "SECONDS KIB".
# The elapsed time is taken around /usr/bin/time to the microsecond (its own
# figure has 10 ms steps), which adds the start of that one small program.
measure() {
    local report start end
    report=$(mktemp)
    start=$EPOCHREALTIME
    /usr/bin/time -v -o "$report" "$@" >/dev/null
    end=$EPOCHREALTIME
    awk -F': ' -v s="$start" -v e="$end" '/Maximum resident set size/ { m = $2 }
                END { printf "%.4f %d\n", e - s, m }' "$report"
    rm -f "$report"
}

# The median of the numbers on standard input.
median() {
    sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
