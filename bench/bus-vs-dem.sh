#!/usr/bin/env bash
# The densest grid through the bus against the same grid sampled in-process:
# `vormelin-cli sample --earth --density 81x61` with vormelin-earth showing
# the bundled DEM on a view, and `vormelin-cli sample --dem` on that DEM and
# view, whole process each. The two files must be the same bytes; then the
# wall times and their ratio are printed (target: the bus within 3x).
#
#   bench/bus-vs-dem.sh [BUILD_DIR] [RUNS]     (default: build, 15)
#
# It starts a session bus of its own (dbus-run-session) with a viewer on it.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-15}
cli=$PWD/$build/cli/vormelin-cli
earth=$PWD/$build/earth/viewer/vormelin-earth
for program in "$cli" "$earth"; do
    [[ -x $program ]] || { echo "no $program: build first (cmake --build $build)" >&2; exit 1; }
done
if [[ -z ${VORMELIN_BENCH_ON_BUS:-} ]]; then
    conf=$(mktemp)
    trap 'rm -f "$conf"' EXIT
    cat > "$conf" <<'CONF'
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>
CONF
    VORMELIN_BENCH_ON_BUS=1 exec dbus-run-session --config-file="$conf" -- "$0" "$build" "$runs"
fi

work=$(mktemp -d)
dem=$PWD/data/luxembourg-30s.tif
QT_QPA_PLATFORM=offscreen "$earth" --offscreen "$dem" --view 49.6,6.1,20000 2>/dev/null &
viewer=$!
trap 'kill "$viewer" 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 100); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
        string:org.vormelin.Earth1 2>/dev/null | grep -q "boolean true" && break
    sleep 0.1
done

bus=("$cli" sample --earth --density 81x61 -o "$work/bus.txt")
local_=("$cli" sample --dem "$dem" --center 49.6,6.1 --width 20000 --density 81x61 -o "$work/dem.txt")
"${bus[@]}"
"${local_[@]}"
cmp "$work/bus.txt" "$work/dem.txt"
echo "81x61 through the bus and in-process: the same $(stat -c %s "$work/dem.txt") bytes"

# The wall time of a command in seconds: the median of RUNS runs after a
# warm-up with hyperfine, else the median of RUNS runs timed here.
seconds() {
    if command -v hyperfine >/dev/null; then
        hyperfine --warmup 2 --runs "$runs" --export-json "$work/t.json" --output=null "$(printf '%q ' "$@")" \
            >/dev/null 2>&1
        awk -F': ' '/"median"/ { gsub(/,/, "", $2); print $2; exit }' "$work/t.json"
    else
        "$@" >/dev/null
        for _ in $(seq "$runs"); do
            local start end
            start=$(date +%s.%N); "$@" >/dev/null; end=$(date +%s.%N)
            awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
        done | sort -g | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'
    fi
}
bus_s=$(seconds "${bus[@]}")
dem_s=$(seconds "${local_[@]}")
awk -v b="$bus_s" -v d="$dem_s" 'BEGIN {
    printf "vormelin-cli sample --earth (bus):  %.3f s\n", b
    printf "vormelin-cli sample --dem:          %.3f s\n", d
    printf "bus / in-process:                   %.2fx (target: at most 3x)\n", b / d
}'
