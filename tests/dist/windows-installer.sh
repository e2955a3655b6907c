#!/usr/bin/env bash
# The Windows installer under Wine, in a prefix of its own made fresh: /S
# installs into Program Files with the Programs and Features entry and the
# Start-menu shortcuts; the installed vormelin-cli.exe, run from the installed
# folder with no other DLLs within reach, gives the Linux build's bytes on
# part of the comparison set and names a missing data file; the installed
# vormelin.exe, started from its shortcut's target, opens About and quits;
# installing again upgrades in place; /S uninstalls, leaving the user's files
# and the terrain cache and nothing the installer wrote; /D= installs into a
# folder under a Chinese name, where the programs find their data too.
#
#   windows-installer.sh INSTALLER WINE_RUN LINUX_CLI FORM_TEST WORK_FOLDER
set -euo pipefail
installer=$(realpath "$1")
wine_run=$(realpath "$2")
linux_cli=$(realpath "$3")
form_test=$(realpath "$4")
work=$(realpath -m "$5")
here=$(cd "$(dirname "$0")" && pwd)
user=$(id -un)

if [ ! -f "$installer" ]; then
  echo "windows-installer.sh: $installer is missing: make it with cmake --build --preset windows --target package" >&2
  exit 1
fi

rm -rf "$work"
mkdir -p "$work"
export VORMELIN_WINE_PREFIX=$work/prefix
# Only the DLLs the installer brought.
export WINEPATH=
trap '"$wine_run" --stop' EXIT
"$wine_run" --prepare

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
installed="$VORMELIN_WINE_PREFIX/drive_c/Program Files/Vormelin"
menu="$VORMELIN_WINE_PREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Vormelin"
key='HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vormelin'
# The uninstall entry as regedit exports it (UTF-16), in UTF-8, or nothing.
uninstall_entry() {
  rm -f "$work/entry.reg"
  "$wine_run" regedit /E 'Z:'"${work//\//\\}"'\entry.reg' "$key" >/dev/null 2>&1 || true
  [ -f "$work/entry.reg" ] && iconv -f UTF-16 -t UTF-8 "$work/entry.reg" | tr -d '\r'
  return 0
}
# Every file under the prefix's C: drive, but Wine's own.
drive_files() {
  (cd "$VORMELIN_WINE_PREFIX/drive_c" && find . -type f ! -path './windows/*' | sort)
}
drive_files >"$work/before.txt"

# Installs, waiting for the end (the uninstaller's copy runs apart from it).
"$wine_run" "$installer" /S || fail "the installer ended with status $?"
[ -f "$installed/bin/vormelin-cli.exe" ] || fail "no bin/vormelin-cli.exe in $installed"
[ -f "$installed/Uninstall.exe" ] || fail "no Uninstall.exe in $installed"
for shortcut in "Vormelin 地形采点.lnk" "Vormelin 说明.lnk" "卸载 Vormelin.lnk"; do
  [ -f "$menu/$shortcut" ] || fail "no Start-menu shortcut $shortcut"
done
entry=$(uninstall_entry)
for value in '"DisplayName"="Vormelin 地形采点 ' '"DisplayVersion"=' '"Publisher"=' \
  '"UninstallString"="\"C:\\Program Files\\Vormelin\\Uninstall.exe\""' '"EstimatedSize"=dword:'; do
  grep -qF "$value" <<<"$entry" || fail "the Programs and Features entry has no $value: $entry"
done
for dll in libstdc++-6 libgcc_s_seh-1 libwinpthread-1 zlib1 sqlite3 libcurl libexpat-1 libtiff; do
  [ -f "$installed/bin/$dll.dll" ] || fail "no bin/$dll.dll in $installed"
done

# The installed vormelin-cli.exe, with no DLL but the installed ones.
bash "$here/../cli/windows-matches-linux.sh" "$linux_cli" "$installed/bin/vormelin-cli.exe" "$wine_run" \
  "$work/compare" '^(version|convert-file|convert-million|project-epsg|convert-shorthand-no-prefix|convert-helmert|fit-transform-seven|convert-vertical-grid|project-epoch|sample-dem|sample-bounds|ogr-.*)$' ||
  fail "the installed vormelin-cli.exe differs from the Linux build"

# A data file that is not there is named.
printf '1,30.5,114.3,50\r\n' >"$work/site.txt"
for data in proj gdal; do
  mv "$installed/share/$data" "$installed/share/$data.away"
done
"$wine_run" "$installed/bin/vormelin-cli.exe" project --to EPSG:4526 30.5 114.3 >"$work/out.txt" 2>"$work/err.txt" &&
  fail "project --to ran without proj.db"
grep -q "cannot find proj.db" "$work/err.txt" || fail "without proj.db: $(cat "$work/err.txt")"
"$wine_run" "$installed/bin/vormelin-cli.exe" convert --ogr "Z:${work//\//\\}\\site.dxf" "Z:${work//\//\\}\\site.txt" \
  >"$work/out.txt" 2>"$work/err.txt" && fail "convert --ogr .dxf ran without GDAL's data"
grep -q "GDAL's data file header.dxf is not in C:\\\\Program Files\\\\Vormelin\\\\share\\\\gdal" "$work/err.txt" ||
  fail "without GDAL's data: $(cat "$work/err.txt")"
for data in proj gdal; do
  mv "$installed/share/$data.away" "$installed/share/$data"
done

# The desktop program from its shortcut: About opens and closes, 退出 quits.
VORMELIN_SHORTCUT='C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Vormelin\Vormelin 地形采点.lnk' \
  "$wine_run" "$form_test" --gtest_filter='Win32Form.WindowsOpenAsDefinedAndTheOthersAreModal' >"$work/form.txt" 2>&1 ||
  fail "the installed vormelin.exe: $(tail -20 "$work/form.txt")"

# Over the installed version: in place, one entry, the user's files kept.
mkdir -p "$installed/data/mine" "$VORMELIN_WINE_PREFIX/drive_c/users/$user/AppData/Local/vormelin/terrain"
printf 'mine\r\n' >"$installed/data/mine/site.txt"
printf 'piece' >"$VORMELIN_WINE_PREFIX/drive_c/users/$user/AppData/Local/vormelin/terrain/piece"
"$wine_run" "$installer" /S || fail "installing again ended with status $?"
[ -f "$installed/bin/vormelin-cli.exe" ] && [ -f "$installed/share/proj/proj.db" ] ||
  fail "installing again left no vormelin-cli.exe or proj.db"
[ -f "$installed/data/mine/site.txt" ] || fail "installing again removed the user's file"

# /S uninstalls; its copy runs on after the uninstaller ends, until it has
# removed the entry, its last step.
"$wine_run" "$installed/Uninstall.exe" /S || fail "the uninstaller ended with status $?"
for _ in $(seq 60); do
  uninstall_entry | grep -qF '"DisplayName"' || break
  sleep 0.5
done
drive_files >"$work/after.txt"
expected=$( (cat "$work/before.txt"; echo "./Program Files/Vormelin/data/mine/site.txt"
  echo "./users/$user/AppData/Local/vormelin/terrain/piece") | sort)
# Wine's own files that running programs make (its temp folder, caches) aside.
left=$(comm -13 <(echo "$expected") "$work/after.txt" | grep -v '^\./users/[^/]*/\(Temp\|AppData/Local/Temp\)/' || true)
[ -z "$left" ] || fail "the uninstaller left what the installer wrote: $left"
missing=$(comm -23 <(echo "$expected") "$work/after.txt" || true)
[ -z "$missing" ] || fail "the uninstaller removed what it had not written: $missing"
[ ! -e "$menu" ] || fail "the uninstaller left the Start-menu folder $menu"
! uninstall_entry | grep -qF '"DisplayName"' || fail "the uninstaller left the entry $key"

# Into a folder of one's choice, under a Chinese name: the programs find
# their data there too.
chosen="$VORMELIN_WINE_PREFIX/drive_c/测绘软件/Vormelin"
rm -f "$work/site.dxf"
"$wine_run" "$installer" /S '/D=C:\测绘软件\Vormelin' || fail "installing with /D= ended with status $?"
"$wine_run" "$chosen/bin/vormelin-cli.exe" convert --datum cgcs2000 --zone 38 --ogr "Z:${work//\//\\}\\site.dxf" \
  "Z:${work//\//\\}\\site.txt" >"$work/out.txt" 2>"$work/err.txt" ||
  fail "the program installed with /D= cannot write DXF and use PROJ: $(cat "$work/err.txt")"
grep -q AcDbPoint "$work/site.dxf" || fail "the program installed with /D= wrote no point into site.dxf"
"$wine_run" "$chosen/Uninstall.exe" /S || fail "the uninstaller in the chosen folder ended with status $?"
for _ in $(seq 60); do
  [ -e "$chosen" ] || break
  sleep 0.5
done
[ ! -e "$chosen" ] || fail "the uninstaller left $chosen: $(cd "$chosen" && find . | head)"

# The prefix's wineserver ends before its prefix goes (it would not be found
# by the prefix after).
"$wine_run" --stop
trap - EXIT
if [ "$failures" -gt 0 ]; then
  echo "$failures failures (left in $work)"
  exit 1
fi
rm -rf "$work"
echo "the installer installs, upgrades and uninstalls as it should"
