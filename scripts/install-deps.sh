#!/usr/bin/env bash
# Installs every Debian package Lumetta needs to build, test and run.
# Idempotent: when everything is present it installs nothing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev qt6-image-formats-plugins
  libqt6svg6 qt6-qpa-plugins libgl-dev libvulkan-dev
  libavcodec-dev libavformat-dev libavutil-dev libswresample-dev libswscale-dev
  libpng-dev libtiff-dev
  ffmpeg fonts-liberation fonts-dejavu-core fonts-wqy-zenhei fontconfig
  dvdauthor vcdimager genisoimage xorriso lsdvd
  xvfb xauth imagemagick time
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang libclang-rt-14-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "All dependencies are installed."
  exit 0
fi

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  SUDO=sudo
else
  SUDO=
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
