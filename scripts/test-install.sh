#!/usr/bin/env bash
# The programs as a user installs them: `cmake --install` of a build into a
# staging prefix inside it, the desktop entries, metainfo and manual pages
# checked by Debian's validators, and the installed programs run from there.
# The session buses of these checks are private and find the viewer only
# through the installed activation file. Last, `cpack -G DEB` packages the
# same files (the package is checked, not installed).
#
#   scripts/test-install.sh [BUILD]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
stage=$build/staged
work=$build/staged-test
rm -rf "$stage" "$work"
mkdir -p "$work"
cmake --install "$build" --prefix "$stage" >"$work/install.log"

# Chinese windows and Qt texts whatever this machine's locale.
export LC_ALL=C.UTF-8
unset LANGUAGE
dem=$stage/share/vormelin/luxembourg-30s.tif
view_lat=49.75 view_lon=6.1 view_width=24000   # inside Luxembourg's data
passed=0
failed=0
say_failed() { echo "install check failed: $*" >&2; return 1; }
check() {
  local name=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
    echo "  ok   $name"
  else
    failed=$((failed + 1))
    echo "  FAIL $name"
  fi
}
# Polls a command for up to 30 s.
wait_for() {
  local _
  for _ in $(seq 300); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}
bus_call() {
  dbus-send --session --print-reply --dest="$1" "$2" "$3" "${@:4}"
}
viewer_pid() {
  bus_call org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.GetConnectionUnixProcessID \
    string:org.vormelin.Earth1 2>/dev/null | awk '/uint32/ {print $2}'
}
viewer_running() {
  bus_call org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner \
    string:org.vormelin.Earth1 2>/dev/null | grep -q 'boolean true'
}
# The viewer the bus started outlives the bus: end it by its process id.
stop_viewer() {
  local pid
  pid=$(viewer_pid)
  if [ -n "$pid" ]; then kill "$pid"; fi
}
# The viewer on the bus is the installed one, on the installed sample DEM.
installed_viewer_serves() {
  local pid path
  pid=$(viewer_pid)
  [ -n "$pid" ] || say_failed "no viewer owns org.vormelin.Earth1" || return 1
  [ "$(readlink "/proc/$pid/exe")" = "$stage/bin/vormelin-earth" ] \
    || say_failed "the bus started $(readlink "/proc/$pid/exe"), not $stage/bin/vormelin-earth" || return 1
  path=$(bus_call org.vormelin.Earth1 /org/vormelin/Earth1 org.vormelin.Earth1.DemPath | awk -F'"' '/string/ {print $2}')
  [ "$path" = "$dem" ] || say_failed "the viewer shows '$path', not the installed $dem"
}

layout() {
  local file
  for file in bin/vormelin bin/vormelin-cli bin/vormelin-earth share/vormelin/luxembourg-30s.tif \
      share/dbus-1/interfaces/org.vormelin.Earth1.xml share/dbus-1/services/org.vormelin.Earth1.service \
      share/applications/org.vormelin.Vormelin.desktop share/applications/org.vormelin.Earth.desktop \
      share/metainfo/org.vormelin.Vormelin.metainfo.xml share/metainfo/org.vormelin.Earth.metainfo.xml \
      share/icons/hicolor/scalable/apps/org.vormelin.Vormelin.svg \
      share/icons/hicolor/scalable/apps/org.vormelin.Earth.svg \
      share/man/man1/vormelin.1.gz share/man/man1/vormelin-cli.1.gz share/man/man1/vormelin-earth.1.gz \
      share/doc/vormelin/copyright; do
    [ -f "$stage/$file" ] || say_failed "$file was not installed" || return 1
  done
  # Written at install time for the prefix installed to.
  grep -qx "Exec=$stage/bin/vormelin-earth" "$stage/share/dbus-1/services/org.vormelin.Earth1.service" \
    || say_failed "the activation file does not start $stage/bin/vormelin-earth"
}

desktop_entries() {
  local entry program icon
  desktop-file-validate "$stage"/share/applications/*.desktop || return 1
  for entry in "$stage"/share/applications/*.desktop; do
    program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
    icon=$(sed -n 's/^Icon=//p' "$entry")
    [ -x "$stage/bin/$program" ] || say_failed "$entry starts $program, which is not installed" || return 1
    [ -f "$stage/share/icons/hicolor/scalable/apps/$icon.svg" ] \
      || say_failed "$entry shows the icon $icon, which is not installed" || return 1
  done
}

metainfo() {
  local version
  appstreamcli validate --no-net "$stage"/share/metainfo/*.metainfo.xml >"$work/appstream.log" \
    || { cat "$work/appstream.log"; return 1; }
  # The tree: every launchable desktop entry is there.
  appstreamcli validate-tree --no-net --strict "$stage" >"$work/appstream-tree.log" \
    || { cat "$work/appstream-tree.log"; return 1; }
  version=$("$stage/bin/vormelin-cli" --version | awk '{print $2}')
  grep -q "<release version=\"$version\"" "$stage"/share/metainfo/org.vormelin.Vormelin.metainfo.xml \
    || say_failed "the metainfo names no release $version, the programs' version"
}

manual_pages() {
  local page warnings
  for page in "$stage"/share/man/man1/*.1.gz; do
    warnings=$(zcat "$page" | groff -K utf8 -Tutf8 -man -ww -z 2>&1)
    [ -z "$warnings" ] || say_failed "$page: $warnings" || return 1
    zcat "$page" | groff -K utf8 -Tutf8 -man -P-cbou 2>/dev/null | grep -q "^NAME" \
      || say_failed "$page shows no NAME section" || return 1
  done
}

command_line() {
  local cli=$stage/bin/vormelin-cli
  "$cli" sample --dem "$dem" --center "$view_lat,$view_lon" --width "$view_width" --density 41x31 \
    -o "$work/cli-collection.txt" || return 1
  "$cli" convert --cass "$work/cli-cass.dat" "$work/cli-collection.txt" || return 1
  [ "$(wc -l <"$work/cli-cass.dat")" -eq 1271 ] || say_failed "41x31 sampling gave $(wc -l <"$work/cli-cass.dat") CASS lines"
}

# A session bus that knows only the installed services.
cat >"$work/session.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$stage/share/dbus-1/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
"$stage/bin/vormelin-cli" sample --dem "$dem" --center "$view_lat,$view_lon" --width "$view_width" \
  --density 21x16 -o "$work/expected-21x16.txt"

# Offscreen: vormelin-cli sample --earth makes the bus start the installed
# viewer; on the same view it answers exactly what the DEM answers in-process.
on_bus_offscreen() {
  trap stop_viewer EXIT
  local cli=$stage/bin/vormelin-cli
  "$cli" sample --earth --density 21x16 -o "$work/earth-first.txt" 2>"$work/earth-first.err"
  # The viewer starts without terrain: it cannot reach its world.
  grep -q "grid row 1, column 1 (x = -1, y = -1): no terrain" "$work/earth-first.err" \
    || say_failed "the bus did not start the viewer: $(cat "$work/earth-first.err")" || return 1
  bus_call org.vormelin.Earth1 /org/vormelin/Earth1 org.vormelin.Earth1.OpenDem string:"$dem" >/dev/null || return 1
  installed_viewer_serves || return 1
  bus_call org.vormelin.Earth1 /org/vormelin/Earth1 org.vormelin.Earth1.SetView \
    double:$view_lat double:$view_lon double:$view_width >/dev/null || return 1
  "$cli" sample --earth --density 21x16 -o "$work/earth.txt" || return 1
  cmp -s "$work/earth.txt" "$work/expected-21x16.txt" \
    || say_failed "the viewer's terrain differs from the DEM's at the same view"
}

# The desktop program under Xvfb, driven as a user drives it: "采集", "开始"
# makes the bus start the installed viewer; after the view is moved into the
# country, "开始" samples it, "保存" saves under the proposed name and "退出" ends
# the program.
on_bus_desktop() {
  trap stop_viewer EXIT
  local main collection
  # Centres of the buttons, from the window definitions.
  local sample_button="38 351" save_button="121 351" quit_button="370 351" start_button="146 106"
  click() {
    xdotool windowraise "$1"
    # shellcheck disable=SC2086
    xdotool mousemove --window "$1" $2 click 1
  }
  mkdir -p "$work/desktop"
  cd "$work/desktop"
  "$stage/bin/vormelin" &
  app=$!
  trap "kill $app 2>/dev/null; stop_viewer" EXIT
  main=$(timeout 30 xdotool search --sync --onlyvisible --name '^Vormelin$' | head -1)
  [ -n "$main" ] || say_failed "vormelin showed no main window" || return 1
  click "$main" "$sample_button"
  collection=$(timeout 30 xdotool search --sync --onlyvisible --name '^参数设置：$' | head -1)
  [ -n "$collection" ] || say_failed "采集 opened no collection window" || return 1
  viewer_running && { say_failed "a viewer ran before the desktop program asked"; return 1; }
  click "$collection" "$start_button"
  # The started viewer answers "no terrain" at the first corner (it cannot
  # reach its world): one failure message over the windows.
  wait_for bash -c "[ \$(xdotool search --onlyvisible --name '^Vormelin\$' | wc -l) -ge 2 ]" \
    || say_failed "开始 brought no answer from a started viewer" || return 1
  xdotool key Return
  wait_for bash -c "[ \$(xdotool search --onlyvisible --name '^Vormelin\$' | wc -l) -eq 1 ]" \
    || say_failed "Return did not close the failure message" || return 1
  bus_call org.vormelin.Earth1 /org/vormelin/Earth1 org.vormelin.Earth1.OpenDem string:"$dem" >/dev/null || return 1
  installed_viewer_serves || return 1
  bus_call org.vormelin.Earth1 /org/vormelin/Earth1 org.vormelin.Earth1.SetView \
    double:$view_lat double:$view_lon double:$view_width >/dev/null || return 1
  click "$collection" "$start_button"
  wait_for bash -c "[ \$(xdotool search --onlyvisible --name '^参数设置：\$' | wc -l) -eq 0 ]" \
    || say_failed "the second 开始 did not finish sampling" || return 1
  # Qt's save dialog, in Chinese. The main window may still be finishing
  # the run for a moment after the collection window closes, and drops a
  # click then: click again, as a user would.
  local tries=0
  until click "$main" "$save_button" && timeout 1 xdotool search --sync --onlyvisible --name '^另存为$' >/dev/null; do
    tries=$((tries + 1))
    [ "$tries" -lt 30 ] || say_failed "保存 opened no save dialog titled 另存为" || return 1
  done
  xdotool key Return
  wait_for test -s "$work/desktop/采集文本1.TXT" || say_failed "保存 wrote no 采集文本1.TXT" || return 1
  click "$main" "$quit_button"
  wait_for bash -c "! kill -0 $app" || say_failed "退出 did not end vormelin" || return 1
  wait "$app" || say_failed "vormelin ended with status $?" || return 1
  cmp -s "$work/desktop/采集文本1.TXT" "$work/expected-21x16.txt" \
    || say_failed "the saved collection differs from the DEM's points at the same view"
}

# Runs a function of this script on a private session bus, under the
# command given before it (the bus's daemon inherits its environment, and
# hands it to the programs it starts).
run_on_bus() {
  local function=$1
  shift
  # The viewer the bus starts opens the world terrain; a test does not go on
  # the internet: its world is an address where nothing answers, and the
  # sample DEM is opened over the bus.
  "$@" env VORMELIN_WORLD_PREFIX=http://127.0.0.1:9 dbus-run-session --config-file="$work/session.conf" -- bash -c \
    "$(declare -p stage work dem view_lat view_lon view_width); $(declare -f); $function" \
    >>"$work/bus.log" 2>&1 || { tail -n 20 "$work/bus.log"; return 1; }
}

package() {
  local deb
  cpack -G DEB -B "$work/package" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1 \
    || { cat "$work/cpack.log"; return 1; }
  deb=$(ls "$work"/package/vormelin_*.deb)
  dpkg-deb -f "$deb" Depends | grep -q 'libqt6widgets6' \
    || say_failed "the package's dependencies were not computed: $(dpkg-deb -f "$deb" Depends)" || return 1
  dpkg-deb -x "$deb" "$work/package/root"
  grep -qx "Exec=/usr/bin/vormelin-earth" "$work/package/root/usr/share/dbus-1/services/org.vormelin.Earth1.service" \
    || say_failed "the package's activation file does not start /usr/bin/vormelin-earth"
}

echo "Installed into $stage:"
check "installed files" layout
check "desktop entries (desktop-file-validate)" desktop_entries
check "metainfo (appstreamcli validate)" metainfo
check "manual pages" manual_pages
check "vormelin-cli sample and convert" command_line
check "vormelin-cli starts the installed vormelin-earth on a bus (offscreen)" \
  run_on_bus on_bus_offscreen env QT_QPA_PLATFORM=offscreen
check "vormelin starts the installed viewer, samples, saves and ends (Xvfb)" \
  run_on_bus on_bus_desktop env -u QT_QPA_PLATFORM xvfb-run -a -s "-screen 0 1280x1024x24"
check "cpack -G DEB" package
echo "install: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
