#!/usr/bin/env bash
# Installs the Debian 12 packages needed to build, test and run Zonalyze.
# Quick when everything is already there: it only asks apt for what is missing.
set -euo pipefail

pkgs=(
  build-essential cmake pkg-config ninja-build ccache
  qt6-base-dev qt6-base-dev-tools qt6-charts-dev libqt6opengl6-dev libgl-dev
  libv4l-dev
  libindi-dev indi-bin libcfitsio-dev
  libeigen3-dev zlib1g-dev nlohmann-json3-dev libcli11-dev nettle-dev
  libfftw3-dev libjpeg-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xauth fonts-dejavu-core
  locales util-linux
  desktop-file-utils appstream lintian dpkg-dev fakeroot file
  librsvg2-bin man-db
)

missing=()
for p in "${pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The decimal-comma tests run under a real German locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  echo "Generating the de_DE.UTF-8 locale"
  $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
