#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-builds the libraries Tessalo needs for 64-bit Windows from Debian's
# own source packages into a cache folder outside the checkout, once:
#   Qt (qtbase), and Qt's image format plug-ins for WebP and TIFF, through
#   which the tests write their WebP and TIFF files (the program reads both
#   itself and ships no plug-in for them);
#   libjpeg-turbo, as a DLL (the program and Qt's JPEG plug-in share it);
#   zlib, ISA-L's inflate (igzip), libwebp with its demuxer and libtiff (with
#   its deflate and JPEG codecs on that zlib and libjpeg-turbo), as static
#   archives linked into the program.
# Each is keyed by the source version fetched, its build options, the
# prefixes it is built against, the compiler, the toolchain file, the
# builder's code in this script and, for Qt's modules, the host's Qt tools;
# it is reused while the key matches. A build goes into a temporary folder
# that is renamed into place only when it is complete, so an interrupted
# build is never taken for a finished one. Every use stamps the entry; an
# entry no run has used for $TESSALO_CACHE_DAYS days (30 unless set) is
# removed.
#
# The cache is shared by every checkout of the user. Its lock (.lock) is held
# shared while a checkout uses the libraries and exclusively only to remove
# entries, which then waits for no one: nothing is removed while another
# checkout still uses it. Builds take a lock of their own (.build-lock): a
# second checkout that needs the same build waits for it and then reuses it,
# while the checkouts that use other entries go on.
#
# Usage: tools/windows/build-deps.sh [--lock-fd FD] TOOLCHAIN_FILE
# Prints the prefix of every library on stdout, one a line (the first is
# Qt's); the project is configured with all of them in
# TESSALO_WINDOWS_PREFIXES. With --lock-fd the lock is taken on FD, an open
# descriptor of the cache's .lock file that the caller keeps: the lock then
# stays held shared after this script, for as long as the caller uses the
# libraries. Without it the lock ends with this script.
set -euo pipefail

lock=
if [ "${1:-}" = --lock-fd ]; then
  lock=$2
  shift 2
fi
toolchain=$(realpath "$1")
cache=${XDG_CACHE_HOME:-$HOME/.cache}/tessalo
mkdir -p "$cache"
jobs=$(nproc)
((jobs > 8)) && jobs=8
mingw=x86_64-w64-mingw32
keep_days=${TESSALO_CACHE_DAYS:-30}

log() { echo "build-deps: $*" >&2; }

[[ $keep_days =~ ^[1-9][0-9]{0,4}$ ]] || {
  log "TESSALO_CACHE_DAYS is not a number of days: $keep_days"
  exit 2
}

if [ -z "$lock" ]; then
  exec {lock}>>"$cache/.lock"
elif ! [ "/proc/self/fd/$lock" -ef "$cache/.lock" ]; then
  log "descriptor $lock is not open on $cache/.lock"
  exit 2
fi
flock -s "$lock"
fetch_dirs=()
trap 'rm -rf "${fetch_dirs[@]}"' EXIT
# A build adds an entry under a key nobody uses yet, and only builds touch
# unfinished entries: the builds wait for each other, the users of the cache
# for none of them.
building=
lock_builds() {
  [ -n "$building" ] && return
  exec {building}>>"$cache/.build-lock"
  if ! flock -x -n "$building"; then
    log "waiting for another checkout's build"
    flock -x "$building"
  fi
}

# The versions of a source package apt knows, newest first (only the
# records of that source package: showsrc also lists those that build a
# binary package of the name).
source_versions() {
  local versions=() version i
  mapfile -t versions < <(apt-cache showsrc "$1" 2>/dev/null |
    awk -v name="$1" '/^Package:/ { ours = $2 == name } ours && /^Version:/ { print $2 }' | sort -u)
  # Insertion sort by Debian's ordering (sort -V does not know epochs and ~).
  local sorted=()
  for version in "${versions[@]}"; do
    for ((i = ${#sorted[@]}; i > 0; i--)); do
      dpkg --compare-versions "${sorted[i - 1]}" ge "$version" && break
      sorted[i]=${sorted[i - 1]}
    done
    sorted[i]=$version
  done
  ((${#sorted[@]} == 0)) || printf '%s\n' "${sorted[@]}"
}

compiler_id=$(${mingw}-g++-posix -dumpfullversion 2>/dev/null || ${mingw}-g++-posix -dumpversion)
# Qt's modules are built with the host's moc, rcc and uic and its CMake
# files for them (QT_HOST_PATH).
host_qt_id=$(dpkg-query -W -f '${Package}=${Version}\n' qt6-base-dev-tools qt6-base-dev 2>/dev/null || true)
[ -n "$host_qt_id" ] || {
  log "the host's Qt tools (qt6-base-dev-tools, qt6-base-dev) are not installed"
  exit 1
}

qt_options=(
  -DCMAKE_BUILD_TYPE=Release
  -DQT_HOST_PATH=/usr
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  -DFEATURE_tabletevent=OFF
  -DFEATURE_opengl=OFF -DFEATURE_dynamicgl=OFF
  -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_freetype=OFF
  -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF
  -DFEATURE_jpeg=ON -DFEATURE_system_jpeg=ON -DFEATURE_dbus=OFF
  -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_printsupport=OFF -DFEATURE_xml=OFF
  -DFEATURE_concurrent=OFF -DFEATURE_testlib=ON -DFEATURE_widgets=ON
)
# WebP on the copy of libwebp that Qt's source bundles; TIFF on the libtiff
# below, so that Qt reads what Debian's Qt reads (Qt's own copy has no JPEG
# codec). libtiff is a static archive: what it needs in turn goes at the end
# of every link.
formats_options=(
  -DCMAKE_BUILD_TYPE=Release
  -DQT_HOST_PATH=/usr
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  -DFEATURE_webp=ON -DFEATURE_system_webp=OFF -DFEATURE_tiff=ON -DFEATURE_system_tiff=ON -DINPUT_tiff=system
  -DFEATURE_jasper=OFF -DFEATURE_mng=OFF
)
jpeg_options=(
  -DCMAKE_BUILD_TYPE=Release
  -DENABLE_SHARED=ON -DENABLE_STATIC=OFF -DWITH_TURBOJPEG=OFF -DWITH_SIMD=ON
)
# Debian's zlib tarball has no win32/ folder, which the DLL's resource script
# is in: only the static archive builds.
zlib_options=(-DCMAKE_BUILD_TYPE=Release)
# Upstream's own makefile for mingw; only the inflate/deflate unit (and the
# CRC unit it pulls in), assembled by nasm.
isal_options=(arch=mingw host_cpu=x86_64 "units=igzip" AS=nasm DEBUG=)
webp_options=(
  -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF
  -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF -DWEBP_BUILD_DWEBP=OFF
  -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF
  -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_LIBWEBPMUX=OFF -DWEBP_BUILD_WEBPMUX=OFF
  -DWEBP_BUILD_EXTRAS=OFF
)
# Deflate and JPEG (and the codecs libtiff has inside); no other library.
tiff_options=(
  -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF
  -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF -Dtiff-docs=OFF -Dcxx=OFF
  -Dzlib=ON -Djpeg=ON -Dlibdeflate=OFF -Djpeg12=OFF -Djbig=OFF -Dlerc=OFF
  -Dlzma=OFF -Dzstd=OFF -Dwebp=OFF
)

# key_of NAME VERSION BUILDER OPTIONS...: the builder's code as bash holds it
# (without its comments, so a changed comment keeps the cache).
key_of() {
  local name=$1 version=$2 builder=$3
  shift 3
  local host=
  [[ $name == qt6-* ]] && host=$host_qt_id
  local hash
  hash=$(printf '%s\n' "$compiler_id" "$(cat "$toolchain")" "$(declare -f "$builder")" "$host" "$@" |
    sha256sum | cut -c1-12)
  echo "$name-${version//[:~]/_}-$hash"
}

# Stamps an entry as used now; entries are pruned by that stamp.
stamp_used() { touch "$1/.used"; }

# Each builder makes the library from source folder $1 (its scratch space
# in $2) with the options after $4, and installs it for the prefix $4 with $3
# as DESTDIR (so into $3$4).
cmake_builder() {
  local src=$1 tmp=$2 destdir=$3 final=$4
  shift 4
  cmake -S "$src" -B "$tmp/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_INSTALL_PREFIX="$final" "$@" >"$tmp/configure.log" 2>&1 || {
    tail -n 60 "$tmp/configure.log" >&2
    return 1
  }
  cmake --build "$tmp/build" --parallel "$jobs" >"$tmp/build.log" 2>&1 || {
    grep -B5 -A20 -m3 'FAILED\|error:' "$tmp/build.log" >&2 || tail -n 60 "$tmp/build.log" >&2
    return 1
  }
  DESTDIR="$destdir" cmake --install "$tmp/build" >"$tmp/install.log" 2>&1 || {
    tail -n 30 "$tmp/install.log" >&2
    return 1
  }
}

# zlib's install step would build the DLL as well: the archive, its headers
# and its pkg-config file go in by hand (the archive as libz.a, the name
# pkg-config's -lz and CMake's FindZLIB look for).
zlib_builder() {
  local src=$1 tmp=$2 stage=$3$4 final=$4
  shift 4
  cmake -S "$src" -B "$tmp/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_INSTALL_PREFIX="$final" "$@" >"$tmp/configure.log" 2>&1 || {
    tail -n 60 "$tmp/configure.log" >&2
    return 1
  }
  cmake --build "$tmp/build" --target zlibstatic --parallel "$jobs" >"$tmp/build.log" 2>&1 || {
    tail -n 60 "$tmp/build.log" >&2
    return 1
  }
  mkdir -p "$stage/lib/pkgconfig" "$stage/include"
  cp "$tmp/build/libzlibstatic.a" "$stage/lib/libz.a"
  cp "$src/zlib.h" "$tmp/build/zconf.h" "$stage/include/"
  cp "$tmp/build/zlib.pc" "$stage/lib/pkgconfig/"
}

# ISA-L with upstream's makefile (its autotools files need autoreconf); the
# archive, the headers the library's own install step puts in isa-l/ and
# isa-l.h, and a pkg-config file from its template.
isal_builder() {
  local src=$1 tmp=$2 stage=$3$4 final=$4
  shift 4
  (cd "$src" && make -f Makefile.unx -j"$jobs" CC=${mingw}-gcc-posix AR=${mingw}-ar "$@" lib isa-l.h) \
    >"$tmp/build.log" 2>&1 || {
    tail -n 60 "$tmp/build.log" >&2
    return 1
  }
  mkdir -p "$stage/lib/pkgconfig" "$stage/include/isa-l"
  cp "$src/bin/isa-l.a" "$stage/lib/libisal.a"
  cp "$src/isa-l.h" "$stage/include/"
  local header
  for header in $(grep -o 'isa-l/[a-z0-9_]*\.h' "$src/isa-l.h") isa-l/types.h; do
    cp "$src/include/${header#isa-l/}" "$stage/include/isa-l/"
  done
  local version
  version=$(sed -n 's/^version ?= //p' "$src/make.inc")
  sed -e "s|@prefix@|$final|" -e 's|@exec_prefix@|${prefix}|' -e 's|@libdir@|${prefix}/lib|' \
    -e 's|@includedir@|${prefix}/include|' -e "s|@VERSION@|$version|" \
    "$src/libisal.pc.in" >"$stage/lib/pkgconfig/libisal.pc"
}

# Fetches source package $1 at version $2 into folder $3 and prints the
# unpacked folder; fails unless the .dsc apt fetched is of that version.
fetch_source() {
  local package=$1 version=$2 tmp=$3
  (cd "$tmp" && apt-get source -qq "$package=$version" >/dev/null 2>"$tmp/source.log") || return 1
  local dsc fetched=
  dsc=$(find "$tmp" -maxdepth 1 -name "${package}_*.dsc" | head -n1)
  [ -z "$dsc" ] || fetched=$(sed -n 's/^Version: *//p' "$dsc" | head -n1)
  if [ "$fetched" != "$version" ]; then
    echo "E: asked for $package $version, fetched ${fetched:-no .dsc}" >>"$tmp/source.log"
    return 1
  fi
  find "$tmp" -mindepth 1 -maxdepth 1 -type d -name "$package-*" | head -n1
}

# ensure PACKAGE BUILDER OPTIONS...: the prefix of PACKAGE built by BUILDER
# with OPTIONS in the cache, built unless it is there. The newest version
# apt knows is taken; when its source cannot be fetched (a mirror that lags
# behind its package lists), the next one, which an earlier run may have
# built. Sets $prefix.
ensure() {
  local package=$1 builder=$2
  shift 2
  local version key final tmp fetch src fetched=""
  local versions=()
  mapfile -t versions < <(source_versions "$package")
  ((${#versions[@]})) || {
    log "no source package $package"
    exit 1
  }
  for version in "${versions[@]}"; do
    key=$(key_of "$package" "$version" "$builder" "$@")
    final=$cache/$key
    if [ -f "$final/.complete" ]; then
      log "reusing $key"
      stamp_used "$final"
      prefix=$final
      return
    fi
    # Fetched outside the cache and before the build lock: a version whose
    # source cannot be fetched makes no other checkout wait.
    fetch=$(mktemp -d "${TMPDIR:-/tmp}/tessalo-source.XXXXXX")
    fetch_dirs+=("$fetch")
    if src=$(fetch_source "$package" "$version" "$fetch") && [ -n "$src" ]; then
      fetched=$version
      break
    fi
    log "the source of $package $version cannot be fetched: $(grep -m1 '^E:' "$fetch/source.log" || true)"
    rm -rf "$fetch"
  done
  [ -n "$fetched" ] || {
    log "no version of $package could be fetched"
    exit 1
  }
  lock_builds
  # Another checkout may have built it while this one waited.
  if [ -f "$final/.complete" ]; then
    log "reusing $key"
    stamp_used "$final"
    prefix=$final
    return
  fi
  rm -rf "$final" "$cache"/tmp."$package".*
  tmp=$(mktemp -d "$cache/tmp.$package.XXXXXX")
  log "building $key (once; later runs reuse it)"
  local started=$SECONDS
  "$builder" "$src" "$tmp" "$tmp/stage" "$final" "$@" || {
    log "building $package failed (its logs: $tmp)"
    exit 1
  }
  touch "$tmp/stage$final/.complete"
  stamp_used "$tmp/stage$final"
  mv "$tmp/stage$final" "$final"
  rm -rf "$tmp" "$fetch"
  log "built $key in $((SECONDS - started)) s"
  prefix=$final
}

# Removes the entries no run has used for $keep_days days, and what
# interrupted builds left, when no other checkout holds the cache: removing
# never waits for one.
prune() {
  if ! flock -x -n "$lock"; then
    # A failed attempt lets the shared lock go as well: take it again.
    flock -s "$lock"
    return
  fi
  local entry used
  for entry in "$cache"/*; do
    [ -d "$entry" ] || continue
    if [[ ${entry##*/} == tmp.* ]]; then
      rm -rf "$entry"
      continue
    fi
    used=$entry/.used
    [ -f "$used" ] || used=$entry/.complete
    if ! [ -f "$used" ] || [ -n "$(find "$used" -mtime "+$((keep_days - 1))")" ]; then
      log "removing ${entry##*/} (unused for $keep_days days)"
      rm -rf "$entry"
    fi
  done
  flock -s "$lock"
}

ensure_deb_src() {
  local package missing=0
  for package in libjpeg-turbo qt6-base qt6-imageformats zlib libisal libwebp tiff; do
    [ -n "$(source_versions "$package")" ] || missing=1
  done
  ((missing)) || return 0
  local sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  # A deb-src entry beside every deb one Debian's sources file has.
  local sources=/etc/apt/sources.list.d/debian.sources
  if [ -f "$sources" ] && ! grep -q '^Types:.*deb-src' "$sources"; then
    log "adding deb-src entries (tessalo-src.sources)"
    sed 's/^Types: deb$/Types: deb-src/' "$sources" | "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/tessalo-src.sources >/dev/null
  elif [ -f /etc/apt/sources.list ] && ! grep -q '^deb-src' /etc/apt/sources.list; then
    log "adding deb-src entries (tessalo-src.list)"
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list | "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/tessalo-src.list >/dev/null
  fi
  "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq >&2
}

ensure_deb_src
prefix=
ensure libjpeg-turbo cmake_builder "${jpeg_options[@]}"
jpeg_prefix=$prefix
# Qt's JPEG plug-in uses that libjpeg-turbo (the tests write JPEG files through it).
qt_options+=("-DTESSALO_WINDOWS_PREFIXES=$jpeg_prefix")
ensure qt6-base cmake_builder "${qt_options[@]}"
qt_prefix=$prefix
ensure zlib zlib_builder "${zlib_options[@]}"
zlib_prefix=$prefix
ensure libisal isal_builder "${isal_options[@]}"
isal_prefix=$prefix
ensure libwebp cmake_builder "${webp_options[@]}"
webp_prefix=$prefix
tiff_options+=("-DTESSALO_WINDOWS_PREFIXES=$zlib_prefix;$jpeg_prefix")
ensure tiff cmake_builder "${tiff_options[@]}"
tiff_prefix=$prefix
# Built on those: their keys name their prefixes, so a new Qt or libtiff
# builds them again.
formats_options+=("-DTESSALO_WINDOWS_PREFIXES=$qt_prefix;$jpeg_prefix;$zlib_prefix;$tiff_prefix"
  "-DCMAKE_CXX_STANDARD_LIBRARIES=$zlib_prefix/lib/libz.a $jpeg_prefix/lib/libjpeg.dll.a")
ensure qt6-imageformats cmake_builder "${formats_options[@]}"
formats_prefix=$prefix
prune
printf '%s\n' "$qt_prefix" "$jpeg_prefix" "$formats_prefix" "$zlib_prefix" "$isal_prefix" "$webp_prefix" "$tiff_prefix"
