#!/bin/sh
# On a bus that knows the viewer's activation file and with no viewer
# running, vormelin-cli sample --earth gets an answer: the bus started
# vormelin-earth, which shows the whole sample DEM (whose corners lie outside
# Luxembourg, hence no terrain at the first node).
set -u
cli=$1
err=$(mktemp)
# The viewer the bus started would outlive the bus: end it by its process id.
stop_viewer() {
  pid=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetConnectionUnixProcessID string:org.vormelin.Earth1 2>/dev/null | awk '/uint32/ {print $2}')
  [ -n "$pid" ] && kill "$pid"
  rm -f "$err"
}
trap stop_viewer EXIT
"$cli" sample --earth --density 21x16 >/dev/null 2>"$err"
status=$?
cat "$err" >&2
[ "$status" -eq 1 ] || { echo "expected status 1, got $status" >&2; exit 1; }
grep -q "grid row 1, column 1 (x = -1, y = -1): no terrain at latitude" "$err" || {
  echo "the viewer was not started on demand" >&2; exit 1; }
echo "activation: 1 passed, 0 failed"
