#!/usr/bin/env bash
# vormelin-cli.exe under Wine against the Linux vormelin-cli: every command,
# on the same inputs, must give the same exit status, the same bytes on
# standard output and in every file it writes, and the same standard error
# (with CR removed, and without the system's own words for why a file could
# not be read or written, which are Windows' there).
#
#   windows-matches-linux.sh LINUX_CLI WINDOWS_CLI WINE_RUN WORK_FOLDER [CASES]
#
# CASES, an extended regular expression, runs only the cases whose names it
# matches.
set -euo pipefail
linux_cli=$(realpath "$1")
windows_cli=$(realpath "$2")
wine_run=$(realpath "$3")
work=$(realpath -m "$4")
only=${5:-}
data=$(cd "$(dirname "$0")/../../data" && pwd)

for program in "$linux_cli" "$windows_cli"; do
  if [ ! -x "$program" ]; then
    echo "windows-matches-linux.sh: $program is missing: build it first (the test command builds both)" >&2
    exit 1
  fi
done

rm -rf "$work"
mkdir -p "$work/inputs"

# The world terrain: two small tiles from the Linux build's loopback server,
# which serves until its standard input closes.
tile_server=$(dirname "$linux_cli")/../tests/cli/world_tile_server
if [ ! -x "$tile_server" ]; then
  echo "windows-matches-linux.sh: $tile_server is missing: build the Linux build's tests (cmake --build --preset default)" >&2
  exit 1
fi
exec 3> >("$tile_server" "$work/tiles" >"$work/tile-server.url")
trap 'exec 3>&-' EXIT
for _ in $(seq 100); do
  [ -s "$work/tile-server.url" ] && break
  sleep 0.1
done
world=$(cat "$work/tile-server.url")
cd "$work/inputs"

# The inputs: a small collection under a Chinese name, one with every kind of
# line the reader must cope with, one across the 121.5° zone boundary, code
# page 936 bytes in the cells, an empty file and a million rows.
printf '1,30,114.3,50\r\n7,39.9,116.4,43.21875\r\n3,-33.9,151.2,12.5\r\n' >'采集文本1.TXT'
printf '1,31.2,121.4999,4\r\n2,31.2,121.5,4.25\r\n3,31.2,121.5001,4.5\r\n' >edge.txt
{
  printf '1,49.61,6.12,301.5\r\n'
  printf '\r\n'                      # blank: skipped
  printf '2,49.62\r\n'               # two fields: skipped
  printf '3,49.63,6.13\r\n'          # three fields: empty altitude
  printf '4,49.64,6.14,305,extra,more\r\n'
  printf '5,north,6.15,306\r\n'      # no number: converted as 0, warned about
  printf '6,49.66,,307\r\n'
  printf '7,49.67,6.17,308\n8,49.68,6.18,309\n'  # LF alone is part of the line
  printf '\xb5\xe3,49.69,6.19,\xb8\xdf\xb3\xcc\r\n'  # 点 and 高程 in code page 936
  printf '9,49.70,6.20,310'          # no line end at the end
} >messy.txt
: >empty.txt
# Common points of a local grid 10 m north and 5 m west of zone 38's, turned
# a little: what fit-transform --four solves.
printf '# name, latitude, longitude, northing, easting\nP1, 30, 114.3, 3320161.301, 38528940.962\nP2,30.1,114.4,3331276.240,38538550.921\nP3 29.9 114.5 3309143.270 38548286.771\n' >common.txt
# Points in China, for the target systems through PROJ, and common points
# with heights for a seven-parameter fit: the local coordinates are what the
# Linux build gives through known parameters, the heights a little off.
printf '1,30.5,114.3,50\r\n2,30.6,114.45,61.25\r\n3,30.45,114.6,48.5\r\n4,30.7,114.2,75\r\n' >china.txt
"$linux_cli" convert --datum xian80 --zone 38 --helmert 24.5,-131.2,-70.8,0.9,-2.3,1.6,3.1 --plane - china.txt |
  tr -d '\r' | awk -F, 'BEGIN { print "# name, latitude, longitude, height, northing, easting, height" }
    NR == FNR { n[$1] = $2; e[$1] = $3; next }
    { sub(/\r$/, "", $4); printf "K%d, %s, %s, %s, %s, %s, %.3f\n", $1, $2, $3, $4, n[$1], e[$1], $4 + 0.25 * $1 }' \
    - china.txt >seven.txt 2>/dev/null
# Benchmarks for a height fit, and a grid for EGM2008 heights under the name
# PROJ's database gives it (PROJ finds it in the working folder), sloped
# east and north.
printf '# name, latitude, longitude, source height, benchmark height\nB1,30.5,114.3,50,52.512\nB2,30.6,114.45,61.25,63.701\nB3,30.45,114.6,48.5,51.046\nB4,30.7,114.2,75,77.458\nB5,30.55,114.4,60,62.473\n' >benchmarks.txt
awk 'BEGIN { print "ncols 9"; print "nrows 6"; print "xllcorner 112.5"; print "yllcorner 28.5"; print "cellsize 1"
             for (r = 0; r < 6; r++) { line = ""; for (c = 0; c < 9; c++) line = line sprintf("%.3f ", 2.5 + 0.75 * c - 0.5 * (5 - r)); print line } }' \
  >geoid.asc
gdal_translate -q -of GTiff -ot Float32 -a_srs EPSG:4326 geoid.asc us_nga_egm08_25.tif
rm geoid.asc
cp "$data/luxembourg-30s.tif" .
# A site on the bundled DEM, WGS 84, with a hole, and two sections' lines in
# CGCS2000 zone 2.
printf '{"type":"FeatureCollection","features":[{"type":"Feature","properties":{},"geometry":{"type":"Polygon","coordinates":[[[6.0,49.70],[6.04,49.701],[6.035,49.725],[6.005,49.72],[6.0,49.70]],[[6.015,49.705],[6.025,49.705],[6.02,49.712],[6.015,49.705]]]}}]}' >site.geojson
printf '5507000,2500500 5508800,2502000 5509500,2502600\n5508000,2501000 5508000,2502000\n' >lines.txt
awk 'BEGIN { for (i = 1; i <= 1000000; i++)
               printf "%d,%.9f,%.9f,%.3f\r\n", i, 30 + (i % 1000) * 0.0001, 114 + int(i / 1000) * 0.0001, (i % 7919) * 0.25 }' \
  >big.txt

# name | arguments | standard input | what may differ: "reason" (standard
# error names the system's reason), "gis" (GIS files compared as GDAL reads
# them)
cases=(
  "version|--version||"
  "help|--help||"
  "help-convert|help convert||"
  "convert-help|convert --help||"
  "merge-help|merge --help||"
  "project-help|project --help||"
  "sample-help|sample -h||"
  "no-command|||"
  "unknown-command|frobnicate||"
  "convert-file|convert 采集文本1.TXT||"
  "convert-stdin|convert|采集文本1.TXT|"
  "convert-dash|convert --plane - -|messy.txt|"
  "convert-every-file|convert --cass 采集数据(南方CASS)1.DAT --mapgis=采集数据(MapGIS)1.DAT --plane 平面.txt 采集文本1.TXT||"
  "convert-zone|convert --zone 40 --mapgis - --plane plane.txt edge.txt||"
  "convert-messy|convert --cass out.dat --plane plane.txt messy.txt||"
  "convert-empty|convert --cass out.dat empty.txt||"
  "convert-million|convert --cass 百万.DAT --mapgis - big.txt||"
  "convert-plane-transform|convert --zone 38 --plane-transform -85.25,140.5,20,15 --height-offset 1.5 --cass - 采集文本1.TXT||"
  "fit-transform-four|fit-transform --four --zone 38 common.txt||"
  "fit-transform-too-few|fit-transform --four empty.txt||"
  "convert-bad-zone|convert --zone 61 edge.txt||"
  "convert-same-file|convert --cass a.dat --mapgis a.dat edge.txt||"
  "convert-unknown-option|convert --kass a.dat edge.txt||"
  "convert-missing-input|convert 没有这个文件.txt||reason"
  "convert-missing-folder|convert --cass 没有/文件.DAT edge.txt||reason"
  "merge-files|merge -o 合并.txt 采集文本1.TXT messy.txt edge.txt||"
  "merge-stdout|merge empty.txt edge.txt 采集文本1.TXT||"
  "merge-nothing|merge||"
  "project|project 30 114.3||"
  "project-zone|project --zone 40 31.2 121.5||"
  "project-south-west|project -33.9 -10||"
  "project-not-a-number|project thirty 114.3||"
  "project-height-offset|project --zone 38 --elevation 10 --height-offset 2 30 114.3||"
  "project-beyond-zone|project --zone 0 30 114.3||"
  "project-huge-parameters|project --plane-transform 1e308,0,0,0 30 114.3||"
  "convert-beyond-sense|convert --zone 30 --height-offset 99996 --mapgis - edge.txt||"
  "sample-no-source|sample --density 21x16||"
  "sample-bad-density|sample --earth --density 20x15||"
  "sample-both-sources|sample --earth --dem x.tif --density 21x16||"
  # target systems through PROJ
  "convert-epsg|convert --to EPSG:4549 --cass - --plane plane.txt china.txt||"
  "project-epsg|project --to EPSG:4526 30.5 114.3||"
  "convert-outside-every-transformation|convert --to EPSG:4549 采集文本1.TXT||"
  "convert-shorthand-prefix|convert --datum cgcs2000 --zone 38 --cass - china.txt||"
  "convert-shorthand-no-prefix|convert --datum cgcs2000 --zone 38 --no-zone-prefix --mapgis - china.txt||"
  "convert-six-degree|convert --datum cgcs2000 --zone-width 6 --cass - china.txt||"
  "convert-six-degree-zone|convert --datum wgs84 --zone-width 6 --zone 20 --no-zone-prefix --plane - china.txt||"
  "convert-meridian|convert --datum cgcs2000 --central-meridian 114.25 --cass - china.txt||"
  "convert-projection-height|convert --datum cgcs2000 --central-meridian 114.25 --projection-height 850 --cass - china.txt||"
  "project-projection-latitude|project --datum cgcs2000 --central-meridian 114.25 --projection-height 850 --projection-latitude 30.5 30.6 114.45||"
  "convert-helmert|convert --datum xian80 --zone 38 --helmert 24.5,-131.2,-70.8,0.9,-2.3,1.6,3.1 --cass - china.txt||"
  "convert-helmert-frame|convert --datum xian80 --zone 38 --helmert 24.5,-131.2,-70.8,0.9,-2.3,1.6,3.1 --helmert-convention coordinate-frame --cass - china.txt||"
  "convert-four-parameters|convert --datum xian80 --zone 38 --plane-transform -85.25,140.5,20,15 --cass - china.txt||"
  "convert-xian-refused|convert --datum xian80 --cass - china.txt||"
  "fit-transform-four-datum|fit-transform --four --datum xian80 --zone 38 common.txt||"
  "fit-transform-seven|fit-transform --seven --datum xian80 --zone 38 seven.txt||"
  # heights: a fit to benchmarks, a compound system's vertical part through
  # a grid, an epoch to CGCS2000
  "fit-transform-height|fit-transform --height plane --datum cgcs2000 --zone 38 benchmarks.txt||"
  "fit-transform-height-too-few|fit-transform --height quadratic --datum cgcs2000 --zone 38 benchmarks.txt||"
  "convert-height-fit|convert --datum cgcs2000 --zone 38 --height-fit 3378000,38530000,20000,2.45,0.002,-0.001 --cass - china.txt||"
  "project-height-fit|project --datum cgcs2000 --zone 38 --height-fit 3378000,38530000,20000,2.45,0.002,-0.001 --elevation 50 30.5 114.3||"
  "convert-vertical-grid|convert --to EPSG:32650+3855 --height-system EPSG:4979 --plane - china.txt||"
  "convert-vertical-unknown|convert --to EPSG:4527+5737 --height-system EPSG:3855 china.txt||"
  "convert-vertical-unsaid|convert --to EPSG:4527+5737 china.txt||"
  "convert-epoch|convert --datum cgcs2000 --zone 38 --epoch 2025.5 --cass - china.txt||"
  "project-epoch|project --datum cgcs2000 --zone 38 --epoch 2025.5 --elevation 50 30.5 114.3||"
  "ogr-compound|convert --to EPSG:4527+5737 --height-fit 3378000,38530000,20000,2.45 --ogr 高程.gpkg china.txt||gis"
  "fit-transform-seven-frame|fit-transform --seven --datum xian80 --zone 38 --helmert-convention coordinate-frame seven.txt||"
  # sampling the bundled DEM
  "sample-dem|sample --dem luxembourg-30s.tif --center 49.75,6.1 --width 24000 --density 41x31 -o site.txt||"
  "sample-dem-stdout|sample --dem luxembourg-30s.tif --center 49.6,6.2 --width 3000 --density 21x16||"
  "sample-bounds|sample --dem luxembourg-30s.tif --datum cgcs2000 --zone 2 --bounds 5510000,2500000,5512000,2503000 --scale 1:1000 -o grid.txt||"
  "sample-bounds-helmert|sample --dem luxembourg-30s.tif --datum xian80 --zone-width 6 --zone 2 --helmert 24.5,-131.2,-70.8,0.9,-2.3,1.6,3.1 --bounds 5511000,2290000,5512000,2291500 --spacing 100 -o grid.txt||"
  "sample-boundary|sample --dem luxembourg-30s.tif --datum cgcs2000 --zone 2 --boundary site.geojson --spacing 100 --with-boundary -o grid.txt||"
  "volume-boundary|volume --dem luxembourg-30s.tif --datum cgcs2000 --zone 2 --boundary site.geojson --grid 100 --design-level 300 -o volume.csv --dxf volume.dxf||gis"
  "contour-boundary|contour --dem luxembourg-30s.tif --datum cgcs2000 --zone 2 --boundary site.geojson --spacing 100 --interval 10 -o contours.dxf||gis"
  "contour-shapefile|contour --dem luxembourg-30s.tif --datum cgcs2000 --zone 2 --bounds 5507000,2500000,5510000,2503000 --spacing 200 --interval 5 -o contours.shp||gis"
  "profile-lines|profile --dem luxembourg-30s.tif --datum cgcs2000 --zone 2 --line-file lines.txt --step 50||"
  "sample-dem-missing|sample --dem 没有.tif --center 49.75,6.1 --width 24000 --density 21x16||reason"
  "sample-off-the-dem|sample --dem luxembourg-30s.tif --center 30,114 --width 2000 --density 21x16||"
  # the world terrain from the loopback server, kept in a cache
  "sample-world|sample --world $world --cache cache --center 49.5,6 --width 20000 --density 21x16 -o grid.txt||"
  "sample-world-unseen|sample --world $world --cache cache --center 48.5,5.5 --width 20000 --density 21x16||"
  "sample-world-fallback|sample --world $world --world-fallback $world/glo90 --cache cache --center 49.5,7 --width 20000 --density 21x16||"
  # GIS files, read back with GDAL
  "ogr-geopackage|convert --datum cgcs2000 --zone 38 --ogr 点.gpkg china.txt||gis"
  "ogr-shapefile|convert --datum cgcs2000 --zone 38 --no-zone-prefix --cass out.dat --ogr points.shp china.txt||gis"
  "ogr-geojson|convert --to EPSG:4549 --ogr points.geojson china.txt||gis"
  "ogr-kml|convert --ogr points.kml china.txt||gis"
  "ogr-dxf|convert --zone 38 --ogr points.dxf china.txt||gis"
  "ogr-csv|convert --datum cgcs2000 --central-meridian 114.25 --ogr points.csv china.txt||gis"
  "ogr-heights-world|convert --zone 38 --heights-from world --ogr points.dxf china.txt||gis"
  "ogr-heights-dem|convert --datum cgcs2000 --zone 38 --heights-from luxembourg-30s.tif --ogr 高程.gpkg china.txt||gis"
  "ogr-unknown-format|convert --ogr points.gml china.txt||"
)

# Runs one case in a fresh copy of the inputs: folder/.status, .stdout,
# .stderr beside whatever the command wrote.
run_case() {
  local folder=$1 args=$2 input=$3
  shift 3
  rm -rf "$folder"
  mkdir -p "$folder"
  cp -l "$work/inputs/"* "$folder/"
  local status=0
  (
    cd "$folder"
    read -r -a words <<<"$args"
    if [ -n "$input" ]; then
      "$@" "${words[@]}" <"$input" >.stdout 2>.stderr
    else
      "$@" "${words[@]}" </dev/null >.stdout 2>.stderr
    fi
  ) || status=$?
  echo "$status" >"$folder/.status"
  tr -d '\r' <"$folder/.stderr" >"$folder/.stderr-lf"
  rm "$folder/.stderr"
}

# Each GIS file beside FILE.ogrinfo: its features, coordinates and system as
# GDAL on Linux reads them. GeoPackages and dBASE tables hold the time they
# were written, so only what GDAL reads of them is compared; the other files
# are compared byte for byte as well.
read_back_gis_files() {
  local file
  for file in "$1"/*.gpkg "$1"/*.shp "$1"/*.geojson "$1"/*.kml "$1"/*.dxf "$1"/*.csv; do
    [ -f "$file" ] || continue
    {
      ogrinfo -ro -al -so -wkt_format WKT2 "$file" | grep -v '^INFO: Open of'
      ogrinfo -ro -al -q "$file"
    } >"$file.ogrinfo" 2>&1
    if ! grep -q 'Feature' "$file.ogrinfo"; then
      echo "GDAL reads no features from $file:" >>"$file.ogrinfo"
    fi
  done
  rm -f "$1"/*.gpkg "$1"/*.dbf
}

failures=0
ran=0
for case in "${cases[@]}"; do
  IFS='|' read -r name args input differs <<<"$case"
  if [ -n "$only" ] && ! [[ $name =~ $only ]]; then
    continue
  fi
  ran=$((ran + 1))
  run_case "$work/linux/$name" "$args" "$input" "$linux_cli"
  run_case "$work/windows/$name" "$args" "$input" "$wine_run" "$windows_cli"
  # vormelin-cli.exe never fails without a word: a status with no output at
  # all is Wine failing to start it (seen once in many runs),
  # so such a case is run once more.
  if [ "$(cat "$work/windows/$name/.status")" != 0 ] && ! [ -s "$work/windows/$name/.stdout" ] \
    && ! [ -s "$work/windows/$name/.stderr-lf" ]; then
    echo "again: $name (Wine ended it with status $(cat "$work/windows/$name/.status") and no output)"
    run_case "$work/windows/$name" "$args" "$input" "$wine_run" "$windows_cli"
  fi
  if [ "$differs" = gis ]; then
    for side in linux windows; do
      read_back_gis_files "$work/$side/$name"
    done
  fi
  if [ "$differs" = reason ]; then
    for side in linux windows; do
      sed -i 's/^\(vormelin-cli: cannot \(read\|write\) [^:]*\): .*$/\1: (the system'"'"'s reason)/' \
        "$work/$side/$name/.stderr-lf"
    done
  fi
  if diff -r "$work/linux/$name" "$work/windows/$name" >"$work/$name.diff"; then
    echo "same: $name"
    rm -rf "$work/linux/$name" "$work/windows/$name" "$work/$name.diff"
  else
    echo "DIFFERENT: $name (vormelin-cli $args)"
    head -c 2000 "$work/$name.diff"
    failures=$((failures + 1))
  fi
done
if [ "$failures" -gt 0 ]; then
  echo "$failures of $ran commands differ between Linux and Windows (left in $work)"
  exit 1
fi
rm -rf "$work"
echo "all $ran commands give the same bytes on Linux and Windows"
