#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package from the build folder given and checks that it lists the program, its
# two run-time libraries, the layouts and language file, the desktop and autostart entries, the
# icon and the udev rule, and that it declares its run-time dependencies.
set -euo pipefail
build=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$build" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log"; exit 1; }
deb=$(ls "$out"/velkaro_*.deb)
listing=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
status=0
for path in ./usr/bin/velkaro ./usr/bin/velkaro-cli \
  ./usr/share/velkaro/res/main.xml ./usr/share/velkaro/res/lan.xml ./usr/share/velkaro/res/MS/MS_2/ms_2_menu.xml \
  ./usr/share/applications/velkaro.desktop ./etc/xdg/autostart/velkaro.desktop \
  ./usr/share/icons/hicolor/256x256/apps/velkaro.png ./usr/share/icons/hicolor/scalable/apps/velkaro.svg \
  ./usr/lib/udev/rules.d/70-velkaro.rules ./usr/share/doc/velkaro/copyright; do
  grep -qxF "$path" <<<"$listing" || { echo "missing from the package: $path"; status=1; }
done
# The run-time libraries live in the private library folder, multiarch or not.
for lib in libHook.so libhiddriver_4k_1.so; do
  grep -qE "^\./usr/lib/([a-z0-9_]+-linux-gnu/)?velkaro/$lib\$" <<<"$listing" ||
    { echo "missing from the private library folder: $lib"; status=1; }
done
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libhidapi-hidraw0 libudev1 libxkbcommon0 libpugixml1v5; do
  grep -q "$lib" <<<"$depends" || { echo "not declared as a dependency: $lib"; status=1; }
done
exit $status
