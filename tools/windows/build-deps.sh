#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-builds Qt (qtbase and the image format plug-ins for WebP and TIFF,
# with the libwebp and libtiff they bundle) and libjpeg-turbo for 64-bit
# Windows from Debian's own source packages into a cache folder outside the checkout, once: each is
# keyed by its source version, its configure options and the compiler, and
# reused while the key matches. A build goes into a temporary folder that is
# renamed into place only when it is complete, so an interrupted build is
# never taken for a finished one.
#
# Usage: tools/windows/build-deps.sh TOOLCHAIN_FILE
# Prints three lines on stdout: the Qt prefix, the libjpeg-turbo prefix and
# the prefix of Qt's image format plug-ins.
set -euo pipefail

toolchain=$(realpath "$1")
cache=${XDG_CACHE_HOME:-$HOME/.cache}/tessalo
mkdir -p "$cache"
jobs=$(nproc)
((jobs > 8)) && jobs=8

log() { echo "build-deps: $*" >&2; }

# Only one build of the cache at a time; a second run waits and then reuses it.
exec 9>"$cache/.lock"
flock 9

source_version() {
  apt-cache showsrc "$1" 2>/dev/null | awk '/^Version:/ { print $2; exit }'
}

compiler_id=$(x86_64-w64-mingw32-g++-posix -dumpfullversion 2>/dev/null || x86_64-w64-mingw32-g++-posix -dumpversion)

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
# WebP and TIFF only (the other formats are not read), each on the copy of
# its library that Qt's source bundles.
formats_options=(
  -DCMAKE_BUILD_TYPE=Release
  -DQT_HOST_PATH=/usr
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  -DFEATURE_webp=ON -DFEATURE_system_webp=OFF -DFEATURE_tiff=ON -DFEATURE_system_tiff=OFF
  -DFEATURE_jasper=OFF -DFEATURE_mng=OFF
)
jpeg_options=(
  -DCMAKE_BUILD_TYPE=Release
  -DENABLE_SHARED=ON -DENABLE_STATIC=OFF -DWITH_TURBOJPEG=OFF -DWITH_SIMD=ON
)

key_of() { # NAME VERSION OPTIONS...
  local name=$1 version=$2
  shift 2
  local hash
  hash=$(printf '%s\n' "$compiler_id" "$(cat "$toolchain")" "$@" | sha256sum | cut -c1-12)
  echo "$name-${version//[:~]/_}-$hash"
}

# Builds source package $1 with CMake options $3... into $cache/$2 unless it is there.
build_package() {
  local package=$1 key=$2
  shift 2
  local final=$cache/$key
  if [ -f "$final/.complete" ]; then
    log "reusing $key"
    return
  fi
  log "building $key (once; later runs reuse it)"
  rm -rf "$final" "$cache"/tmp."$package".*
  local tmp
  tmp=$(mktemp -d "$cache/tmp.$package.XXXXXX")
  (cd "$tmp" && apt-get source -qq "$package" >/dev/null 2>"$tmp/source.log") || {
    cat "$tmp/source.log" >&2
    exit 1
  }
  local src
  src=$(find "$tmp" -mindepth 1 -maxdepth 1 -type d -name "$package-*" | head -n1)
  cmake -S "$src" -B "$tmp/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_INSTALL_PREFIX="$final" "$@" >"$tmp/configure.log" 2>&1 || {
    tail -n 60 "$tmp/configure.log" >&2
    exit 1
  }
  cmake --build "$tmp/build" --parallel "$jobs" >"$tmp/build.log" 2>&1 || {
    grep -B5 -A20 -m3 'FAILED\|error:' "$tmp/build.log" >&2 || tail -n 60 "$tmp/build.log" >&2
    exit 1
  }
  DESTDIR="$tmp/stage" cmake --install "$tmp/build" >"$tmp/install.log" 2>&1 || {
    tail -n 30 "$tmp/install.log" >&2
    exit 1
  }
  touch "$tmp/stage$final/.complete"
  mv "$tmp/stage$final" "$final"
  rm -rf "$tmp"
  # Builds under an older key are not used again.
  local old
  for old in "$cache/$package"-*; do
    if [ "$old" != "$final" ] && [ -f "$old/.complete" ]; then rm -rf "$old"; fi
  done
  log "built $key"
}

ensure_deb_src() {
  if [ -n "$(source_version qt6-base)" ] && [ -n "$(source_version libjpeg-turbo)" ] &&
    [ -n "$(source_version qt6-imageformats)" ]; then
    return
  fi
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
qt_version=$(source_version qt6-base)
jpeg_version=$(source_version libjpeg-turbo)
formats_version=$(source_version qt6-imageformats)
[ -n "$qt_version" ] && [ -n "$jpeg_version" ] && [ -n "$formats_version" ] || {
  log "no source packages for qt6-base / libjpeg-turbo / qt6-imageformats"
  exit 1
}
jpeg_key=$(key_of libjpeg-turbo "$jpeg_version" "${jpeg_options[@]}")
build_package libjpeg-turbo "$jpeg_key" "${jpeg_options[@]}"
# Qt's JPEG plug-in uses that libjpeg-turbo (the tests write JPEG files through it).
qt_options+=("-DTESSALO_WINDOWS_PREFIXES=$cache/$jpeg_key")
qt_key=$(key_of qt6-base "$qt_version" "${qt_options[@]}")
build_package qt6-base "$qt_key" "${qt_options[@]}"
# Built on that Qt: its key names Qt's, so a new Qt builds them again.
formats_options+=("-DTESSALO_WINDOWS_PREFIXES=$cache/$qt_key;$cache/$jpeg_key")
formats_key=$(key_of qt6-imageformats "$formats_version" "${formats_options[@]}")
build_package qt6-imageformats "$formats_key" "${formats_options[@]}"
echo "$cache/$qt_key"
echo "$cache/$jpeg_key"
echo "$cache/$formats_key"
