#!/usr/bin/env bash
# Cross-builds the libraries of the Windows programs with mingw-w64 (posix
# threads) from Debian's own source packages: SQLite, expat, curl (Schannel:
# Windows' own TLS and certificate store, no CA bundle), libtiff (PROJ's grids
# are GeoTIFF files), PROJ with its proj.db
# and GDAL with the drivers Vormelin uses. zlib is Debian's mingw package.
#
#   build-windows-deps.sh [--print-key]
#
# The result is a prefix (bin/ with the DLLs, lib/ with import libraries and
# CMake packages, include/, share/proj, share/gdal) kept in a cache outside the
# clone, ${VORMELIN_WINDOWS_DEPS_CACHE:-~/.cache/vormelin/windows-deps}/KEY,
# where KEY hashes the source packages' versions, this script (the build
# flags), the package list and the toolchain's version: an unchanged run
# reuses it, anything else builds anew. It is built in a temporary folder and
# renamed into place, so an interrupted build is never taken as done. The
# clone's build-windows-deps is made a link to it, which the windows preset
# reads; the last line printed is the prefix.
#
# apt-get source fetches the sources (and checks them against Debian's signed
# indexes) through a deb-src entry for the release the machine runs, in an apt
# configuration of this run's own: the machine's sources stay as they are.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
"$here/install-deps.sh" "$here/debian-packages-windows.txt"

host=x86_64-w64-mingw32
cc=$host-gcc-posix
cxx=$host-g++-posix
jobs=${VORMELIN_WINDOWS_DEPS_JOBS:-$(nproc)}
cache=${VORMELIN_WINDOWS_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vormelin/windows-deps}

# Each source package by the binary package that names its version (the
# Source field holds the source's version when the binary was rebuilt alone).
declare -A version_of=([sqlite3]=libsqlite3-dev [expat]=libexpat1-dev [curl]=libcurl4-openssl-dev
  [tiff]=libtiff-dev [proj]=libproj-dev [gdal]=libgdal-dev)
packages=(sqlite3 expat curl tiff proj gdal)
source_version() {
  apt-cache show --no-all-versions "${version_of[$1]}" | awk '
    /^Version:/ { version = $2 }
    /^Source:/ && $3 != "" { gsub(/[()]/, "", $3); source = $3 }
    END { print (source != "" ? source : version) }'
}
declare -A versions
for package in "${packages[@]}"; do
  versions[$package]=$(source_version "$package")
  if [ -z "${versions[$package]}" ]; then
    echo "build-windows-deps.sh: apt knows no version of ${version_of[$package]}: run apt-get update and try again" >&2
    exit 1
  fi
done

key=$(
  for package in "${packages[@]}"; do echo "$package ${versions[$package]}"; done
  dpkg-query -W -f='${Package} ${Version}\n' g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev libz-mingw-w64-dev
  "$cxx" --version | head -1
  cat "$0" "$here/debian-packages-windows.txt"
)
key=$(printf '%s' "$key" | sha256sum | cut -c1-16)
if [ "${1:-}" = --print-key ]; then
  echo "$key"
  exit 0
fi
prefix=$cache/$key

link_into_clone() {
  ln -sfn "$prefix" "$root/build-windows-deps"
  echo "$prefix"
}
if [ -f "$prefix/.complete" ]; then
  echo "Windows dependencies: cached in $prefix"
  link_into_clone
  exit 0
fi

mkdir -p "$cache"
# What earlier runs left when they failed or were stopped (not a build that
# another run is making now).
for left in "$cache"/.building-*; do
  [ -d "$left" ] || continue
  pid=$(basename "$left" | sed -E 's/^\.building-[0-9a-f]+-([0-9]+)-.*$/\1/')
  kill -0 "$pid" 2>/dev/null || rm -rf "$left"
done
work=$(mktemp -d "$cache/.building-$key-$$-XXXXXX")
finish() {
  local status=$?
  if [ "$status" -eq 0 ]; then
    rm -rf "$work"
  else
    echo "build-windows-deps.sh: the build failed; its logs (configure.log, build.log) are under $work/src" >&2
  fi
}
trap finish EXIT
stage=$work/prefix
mkdir -p "$stage"/{bin,lib,include} "$work/src"
echo "Windows dependencies: building in $work (${jobs} jobs)"
started=$SECONDS
step() { echo "== $1 ($((SECONDS - started)) s)"; }

# --- sources -------------------------------------------------------------
step "fetching ${packages[*]}"
codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
apt_dir=$work/apt
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
# The machine's deb entries as deb-src entries (deb822 and one-line files),
# or Debian's own for this release where the machine has none.
for sources in /etc/apt/sources.list.d/*.sources; do
  [ -f "$sources" ] || continue
  sed 's/^Types:.*\bdeb\b.*$/Types: deb-src/' "$sources" >"$apt_dir/sources.list.d/$(basename "$sources")"
done
for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$list" ] || continue
  sed -n 's/^deb \(.*\)$/deb-src \1/p' "$list" >>"$apt_dir/sources.list"
done
if ! grep -qs deb-src "$apt_dir/sources.list" "$apt_dir/sources.list.d/"*; then
  echo "deb-src http://deb.debian.org/debian $codename main" >"$apt_dir/sources.list"
fi
touch "$apt_dir/sources.list"
apt_options=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o "APT::Get::List-Cleanup=0"
  -o "Debug::NoLocking=1" -o "APT::Sandbox::User=$(id -un)")
apt-get "${apt_options[@]}" update -qq
# The newest version the indexes list (the one apt installs), or where a
# mirror does not have that one's files (a security update not mirrored yet)
# the newest one it has.
for package in "${packages[@]}"; do
  fetched=
  for version in $(apt-cache "${apt_options[@]}" showsrc "$package" |
    awk '/^Version:/ { print $2 }' | sort -urV); do
    if (cd "$work/src" && apt-get "${apt_options[@]}" source -qq "$package=$version" >"$work/fetch.log" 2>&1); then
      fetched=$version
      break
    fi
    echo "build-windows-deps.sh: $package $version could not be fetched, trying an older one:" \
      "$(grep -m1 '^E:' "$work/fetch.log")" >&2
  done
  if [ -z "$fetched" ]; then
    echo "build-windows-deps.sh: no version of Debian's source package $package could be fetched" \
      "(see $work/fetch.log); check the network and the machine's apt sources" >&2
    exit 1
  fi
  versions[$package]=$fetched
done
source_dir() { find "$work/src" -maxdepth 1 -mindepth 1 -type d -name "$1-*" | head -1; }

# CMake cross-builds into the stage: Debian's mingw root and the stage are
# the only places searched for the target's headers and libraries.
toolchain=$work/toolchain.cmake
cat >"$toolchain" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $cc)
set(CMAKE_CXX_COMPILER $cxx)
set(CMAKE_RC_COMPILER $host-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$host $stage)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF
cmake_build() {
  local source=$1
  shift
  cmake -S "$source" -B "$source/build-windows" -G Ninja -Wno-dev -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$stage" -DCMAKE_PREFIX_PATH="$stage" \
    -DBUILD_SHARED_LIBS=ON -DBUILD_TESTING=OFF "$@" >"$source/configure.log"
  cmake --build "$source/build-windows" -j "$jobs" >"$source/build.log"
  cmake --install "$source/build-windows" >"$source/install.log"
}

# --- SQLite: the amalgamation made on the host (needs tclsh), one file -------
step "sqlite3 ${versions[sqlite3]}"
sqlite=$(source_dir sqlite3)
(
  cd "$sqlite"
  ./configure --disable-tcl >configure.log
  make sqlite3.c sqlite3.h >build.log
  # GeoPackage wants R*Tree indexes and column metadata.
  "$cc" -O2 -shared -o "$stage/bin/sqlite3.dll" -Wl,--out-implib,"$stage/lib/libsqlite3.dll.a" \
    -DSQLITE_ENABLE_RTREE=1 -DSQLITE_ENABLE_COLUMN_METADATA=1 -DSQLITE_THREADSAFE=1 sqlite3.c
  cp sqlite3.h sqlite3ext.h "$stage/include/"
)

# --- expat (GDAL's KML reader) -------------------------------------------
step "expat ${versions[expat]}"
expat=$(source_dir expat)
[ -f "$expat/CMakeLists.txt" ] || expat=$expat/expat
# Debian's patches test "#if XML_DTD == 1"; the generated header defines
# XML_DTD without a value.
sed -i 's/^#cmakedefine XML_DTD$/#cmakedefine XML_DTD 1/; s/^#cmakedefine XML_NS$/#cmakedefine XML_NS 1/' \
  "$expat/expat_config.h.cmake"
cmake_build "$expat" -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF \
  -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_PKGCONFIG=OFF -DEXPAT_SHARED_LIBS=ON

# --- curl: HTTP(S) only, Schannel with the system's certificate store -------
step "curl ${versions[curl]}"
cmake_build "$(source_dir curl)" -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_USE_LIBSSH2=OFF \
  -DCURL_USE_LIBSSH=OFF -DCURL_USE_GSSAPI=OFF -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF -DUSE_WIN32_IDN=OFF \
  -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DCURL_ZLIB=ON -DHTTP_ONLY=ON -DCURL_DISABLE_LDAP=ON \
  -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none -DCURL_CA_FALLBACK=OFF -DBUILD_CURL_EXE=OFF -DENABLE_MANUAL=OFF \
  -DCURL_STATIC_CRT=OFF

# --- libtiff: PROJ's grids (geoid models, datum shifts) are GeoTIFF files --
step "tiff ${versions[tiff]}"
cmake_build "$(source_dir tiff)" -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF -Dtiff-docs=OFF \
  -Dcxx=OFF -Dzlib=ON -Dlibdeflate=OFF -Djpeg=OFF -Dold-jpeg=OFF -Djbig=OFF -Dlerc=OFF -Dlzma=OFF \
  -Dzstd=OFF -Dwebp=OFF -Dpixarlog=OFF

# --- PROJ: the library and proj.db (made with the host's sqlite3) ---------
step "proj ${versions[proj]}"
cmake_build "$(source_dir proj)" -DBUILD_APPS=OFF -DENABLE_TIFF=ON -DENABLE_CURL=OFF \
  -DTIFF_INCLUDE_DIR="$stage/include" -DTIFF_LIBRARY="$stage/lib/libtiff.dll.a" \
  -DEXE_SQLITE3=/usr/bin/sqlite3 -DSQLITE3_INCLUDE_DIR="$stage/include" \
  -DSQLITE3_LIBRARY="$stage/lib/libsqlite3.dll.a"

# --- GDAL: no external libraries but these, optional drivers off but these -
step "gdal ${versions[gdal]}"
cmake_build "$(source_dir gdal)" -DGDAL_USE_EXTERNAL_LIBS=OFF -DGDAL_BUILD_OPTIONAL_DRIVERS=OFF \
  -DOGR_BUILD_OPTIONAL_DRIVERS=OFF -DBUILD_APPS=OFF -DBUILD_PYTHON_BINDINGS=OFF -DBUILD_JAVA_BINDINGS=OFF \
  -DBUILD_CSHARP_BINDINGS=OFF -DGDAL_USE_ZLIB=ON -DGDAL_USE_CURL=ON -DCURL_NO_CURL_CMAKE=ON \
  -DGDAL_USE_SQLITE3=ON -DGDAL_USE_EXPAT=ON -DGDAL_USE_TIFF_INTERNAL=ON -DGDAL_USE_GEOTIFF_INTERNAL=ON \
  -DGDAL_USE_JSONC_INTERNAL=ON -DOGR_ENABLE_DRIVER_SQLITE=ON -DOGR_ENABLE_DRIVER_GPKG=ON \
  -DOGR_ENABLE_DRIVER_DXF=ON -DOGR_ENABLE_DRIVER_CSV=ON \
  -DSQLite3_INCLUDE_DIR="$stage/include" -DSQLite3_LIBRARY="$stage/lib/libsqlite3.dll.a"

# --- the prefix ------------------------------------------------------------
step "prefix"
cp /usr/$host/lib/zlib1.dll "$stage/bin/"
# The licences, for the installer.
for package in "${packages[@]}"; do
  mkdir -p "$stage/share/doc/$package"
  cp "$(source_dir "$package")/debian/copyright" "$stage/share/doc/$package/copyright"
done
mkdir -p "$stage/share/doc/zlib"
cp /usr/share/doc/libz-mingw-w64-dev/copyright "$stage/share/doc/zlib/copyright"
# Import libraries and configurations named the stage; they name the cache
# entry from now on.
grep -rlF "$stage" "$stage/lib" "$stage/share" 2>/dev/null | while read -r file; do
  sed -i "s|$stage|$prefix|g" "$file"
done
for package in "${packages[@]}"; do echo "$package ${versions[$package]}"; done >"$stage/.versions"
touch "$stage/.complete"
# Another run may have finished the same build meanwhile: its result stays.
if [ ! -f "$prefix/.complete" ]; then
  rm -rf "$prefix"
  mv -T "$stage" "$prefix"
fi
step "done: $prefix"
link_into_clone
