#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what building Tessalo on Debian 12 needs (only what is missing) and
# builds the release preset in build/.
#
# Usage: tools/setup.sh [run|test] [--no-build]
#   run         what building and running the program needs; a build folder
#               made here has no tests (an existing one keeps its choice)
#   test        also what the tests need and drive (the default); the build
#               has the tests
#   --no-build  installs only
set -euo pipefail
cd "$(dirname "$0")/.."

purpose=test
build=1
for argument in "$@"; do
  case $argument in
  run | test) purpose=$argument ;;
  --no-build) build=0 ;;
  *)
    echo "usage: tools/setup.sh [run|test] [--no-build]" >&2
    exit 2
    ;;
  esac
done

# Build tools and libraries (the picture readers' libjpeg-turbo, ISA-L,
# libtiff and libwebp); Qt's platform plug-ins, its texts in Japanese, and
# the Japanese Gothic face the windows name.
run_packages=(
  build-essential
  cmake
  ninja-build
  pkg-config
  qt6-base-dev
  qt6-base-dev-tools
  libgl-dev
  libjpeg62-turbo-dev
  libisal-dev
  libtiff-dev
  libwebp-dev
  libglib2.0-dev
  libxcb1-dev
  qt6-qpa-plugins
  qt6-translations-l10n
  fonts-ipafont-gothic
)

# GoogleTest; the locale sources a Japanese test desktop is made from; the
# tools the tests drive the real program and the real desktop services with;
# the reference decoders and converters the tests and benchmarks compare
# with (Qt's image-format plug-ins only write the tests' WebP and TIFF
# pictures and read them back: the program reads those formats itself), and
# the peers and plain decoders the benchmarks measure against
# (vipsthumbnail, dwebp, libpng); what the install-and-package check runs;
# clang and its runtime for the fuzz build.
test_packages=(
  libgtest-dev
  locales
  xvfb
  xauth
  xdotool
  x11-apps
  x11-utils
  xclip
  dbus
  dbus-bin
  libglib2.0-bin
  gsettings-desktop-schemas
  cinnamon-desktop-data
  mate-desktop-common
  xfconf
  libxfconf-0-3
  qt6-image-formats-plugins
  libjpeg-turbo-progs
  libvips-tools
  webp
  libpng-dev
  imagemagick
  netpbm
  hyperfine
  appstream
  desktop-file-utils
  dpkg-dev
  file
  clang
  libclang-rt-14-dev
)

packages=("${run_packages[@]}")
if [ "$purpose" = test ]; then packages+=("${test_packages[@]}"); fi
tools/install-packages "${packages[@]}"
((build)) || exit 0

configure=()
if [ "$purpose" = test ]; then
  configure+=(-DTESSALO_BUILD_TESTS=ON)
elif [ ! -f build/CMakeCache.txt ]; then
  configure+=(-DTESSALO_BUILD_TESTS=OFF)
fi
cmake --preset release "${configure[@]}" >/dev/null
cmake --build --preset release --parallel
