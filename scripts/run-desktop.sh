#!/usr/bin/env bash
# Runs vormelin-earth on a DEM and vormelin beside it on the current session
# bus; the viewer is stopped again when vormelin ends.
set -euo pipefail
cd "$(dirname "$0")/.."
dem=$1
view=$2
./build/earth/viewer/vormelin-earth "$dem" --view "$view" &
viewer=$!
trap 'kill "$viewer" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
       org.freedesktop.DBus.NameHasOwner string:org.vormelin.Earth1 2>/dev/null | grep -q 'boolean true'; then
    break
  fi
  kill -0 "$viewer" 2>/dev/null || { echo "vormelin-earth did not start" >&2; exit 1; }
  sleep 0.1
done
./build/app/vormelin
