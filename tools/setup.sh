#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what building and testing Tessalo needs on Debian 12 (only what is
# missing), then configures and builds a Release build in build/.
set -euo pipefail
cd "$(dirname "$0")/.."

# Build tools and libraries, Qt's own texts in Japanese, the Japanese Gothic
# face the windows name, the locale sources a Japanese test desktop is made
# from, and the tools the tests drive the real program and the real desktops
# with (clang and its runtime for the fuzz build). Qt's image-format plug-ins
# only write the tests' WebP and TIFF pictures and read them back as the
# independent reference (the program reads those formats itself).
packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-translations-l10n libgl-dev
  libjpeg62-turbo-dev libisal-dev libtiff-dev libwebp-dev libglib2.0-dev libglib2.0-bin libxcb1-dev
  qt6-image-formats-plugins libjpeg-turbo-progs libvips-tools
  libgtest-dev
  fonts-ipafont-gothic locales
  xvfb xauth xdotool x11-apps x11-utils xclip
  imagemagick netpbm hyperfine
  dbus dbus-bin
  gsettings-desktop-schemas cinnamon-desktop-data mate-desktop-common
  xfconf libxfconf-0-3
  appstream desktop-file-utils dpkg-dev file
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --parallel
