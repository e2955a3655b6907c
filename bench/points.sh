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
# from /usr/bin/time -v: "SECONDS KIB".
measure() {
    local report
    report=$(mktemp)
    /usr/bin/time -v -o "$report" "$@" >/dev/null
    awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = t[n]; if (n > 1) s += t[n - 1] * 60; if (n > 2) s += t[n - 2] * 3600 }
                /Maximum resident set size/ { m = $2 }
                END { printf "%.3f %d\n", s, m }' "$report"
    rm -f "$report"
}

# The median of the numbers on standard input.
median() {
    sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
