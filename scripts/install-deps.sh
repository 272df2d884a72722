#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian 12 packages the utility and its tests need. As root it runs apt-get;
# otherwise it prints the one line to run.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git clang-format ccache
  clang libclang-rt-14-dev
  qt6-base-dev qt6-svg-dev qt6-qpa-plugins
  libhidapi-dev libudev-dev
  libxkbcommon-dev libxkbcommon-x11-dev libxcb-xkb-dev xkb-data x11-xkb-utils libx11-dev libxi-dev libxtst-dev libxcb1-dev
  libpugixml-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool x11-utils imagemagick trayer fonts-dejavu-core
  weston xwayland
  dbus libglib2.0-bin python3 python3-dbusmock at-spi2-core python3-pyatspi gir1.2-atspi-2.0 python3-gi python3-xlib
  qemu-system-x86 linux-image-amd64 busybox-static cpio kmod e2fsprogs bluez bluez-test-tools
  dpkg-dev lintian appstream desktop-file-utils man-db groff-base bsdextrautils file binutils zsh bash-completion
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages. Install them with:"
  echo "  sudo apt-get install -y ${missing[*]}"
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
