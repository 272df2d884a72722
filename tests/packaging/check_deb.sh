#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package from the build folder given (its binaries as built, nothing compiled
# again) and checks it as a distribution would: lintian without an error or a warning, the
# AppStream metadata and the desktop entries valid, the run-time libraries in the private library
# folder and nothing under /etc, the manual pages and completion files in place, stripped binaries
# with their debug information in the -dbgsym package, and one version everywhere.
# Usage: check_deb.sh BUILD_DIR SOURCE_DIR PRIVATE_LIBDIR VERSION
set -euo pipefail
build=$1
source=$2
private=$3
version=$4
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
status=0
problem() {
  echo "$*"
  status=1
}

# The package's time stamps are its changelog's, as a Debian build sets them.
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$source/packaging/debian/changelog" -S Timestamp)
export SOURCE_DATE_EPOCH
(cd "$build" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1) || {
  cat "$out/cpack.log"
  exit 1
}
deb=$(ls "$out"/velkaro_*.deb)
dbgsym=$(ls "$out"/velkaro-dbgsym_*.ddeb "$out"/velkaro-dbgsym_*.deb 2>/dev/null | head -1 || true)
listing=$(dpkg-deb -c "$deb" | awk '{ print $6 }')

# What must be there.
for path in ./usr/bin/velkaro ./usr/bin/velkaro-cli \
  "./usr/$private/libHook.so" "./usr/$private/libhiddriver_4k_1.so" \
  ./usr/share/velkaro/res/main.xml ./usr/share/velkaro/res/lan.xml ./usr/share/velkaro/res/MS/MS_2/ms_2_menu.xml \
  ./usr/share/applications/org.velkaro.Velkaro.desktop ./usr/share/velkaro/autostart/velkaro.desktop \
  ./usr/share/metainfo/org.velkaro.Velkaro.metainfo.xml \
  ./usr/share/icons/hicolor/256x256/apps/velkaro.png ./usr/share/icons/hicolor/scalable/apps/velkaro.svg \
  ./usr/lib/udev/rules.d/70-velkaro.rules \
  ./usr/share/man/man1/velkaro.1.gz ./usr/share/man/man1/velkaro-cli.1.gz \
  ./usr/share/bash-completion/completions/velkaro-cli ./usr/share/zsh/vendor-completions/_velkaro-cli \
  ./usr/share/doc/velkaro/copyright ./usr/share/doc/velkaro/changelog.Debian.gz; do
  grep -qxF "$path" <<<"$listing" || problem "missing from the package: $path"
done
# What must not: libraries among the programs, anything under /etc (the autostart entry is the
# user's choice, copied by the program).
grep -E '^\./usr/bin/.*\.so' <<<"$listing" && problem "a library in /usr/bin"
grep -E '^\./etc/.' <<<"$listing" && problem "files under /etc"

# Dependencies computed from the binaries, with nothing linked left out or unused listed.
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libstdc++6 libqt6widgets6 libqt6dbus6 libhidapi-hidraw0 libudev1 libxkbcommon0 libxi6 libpugixml1v5 \
  qt6-qpa-plugins; do
  grep -q "\b$lib\b" <<<"$depends" || problem "not declared as a dependency: $lib"
done
grep -q libqt6svg6 <<<"$depends" && problem "libqt6svg6 declared, but nothing links it"

# One version: the project's, in the package, the changelog, the AppStream release, the manual
# pages and what the command line prints.
[ "$(dpkg-deb -f "$deb" Version)" = "$version-1" ] || problem "package version $(dpkg-deb -f "$deb" Version), project $version"
[ "$(dpkg-parsechangelog -l "$source/packaging/debian/changelog" -S Version)" = "$version-1" ] ||
  problem "the changelog's last entry is not $version-1"
grep -q "<release version=\"$version\"" "$source/packaging/appstream/org.velkaro.Velkaro.metainfo.xml" ||
  problem "no AppStream release $version"
for page in "$source"/packaging/man/*.1; do
  grep -q "^\.TH .* \"Velkaro $version\"" "$page" || problem "$(basename "$page") does not name version $version"
done

# lintian as a packager runs it: every error, warning, pedantic and informational tag shown; any
# error or warning fails.
lintian_status=0
lintian -I -E --pedantic --no-cfg --fail-on error,warning "$deb" >"$out/lintian.log" 2>&1 || lintian_status=$?
cat "$out/lintian.log"
if [ $lintian_status -ne 0 ] || grep -qE '^[EW]: ' "$out/lintian.log"; then
  problem "lintian reports errors or warnings (exit status $lintian_status)"
fi

# The unpacked files as a software centre and a desktop read them.
mkdir "$out/root"
dpkg-deb -x "$deb" "$out/root"
appstreamcli validate --no-net --explain "$out/root/usr/share/metainfo/org.velkaro.Velkaro.metainfo.xml" ||
  problem "AppStream metadata not valid"
# The tree as a software centre reads it: the metadata with the desktop entry it launches.
appstreamcli validate-tree --no-net --explain "$out/root" || problem "the installed tree's AppStream data not valid"
desktop-file-validate "$out/root/usr/share/applications/org.velkaro.Velkaro.desktop" || problem "desktop entry not valid"
desktop-file-validate "$out/root/usr/share/velkaro/autostart/velkaro.desktop" || problem "autostart entry not valid"
for page in "$out"/root/usr/share/man/man1/*.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || problem "$(basename "$page"): $warnings"
done

# Stripped programs and libraries; their debug information in the -dbgsym package, by build id.
if [ -z "$dbgsym" ]; then
  problem "no -dbgsym package"
else
  debug_listing=$(dpkg-deb -c "$dbgsym" | awk '{ print $6 }')
  for binary in usr/bin/velkaro usr/bin/velkaro-cli "usr/$private/libHook.so" "usr/$private/libhiddriver_4k_1.so"; do
    file "$out/root/$binary" | grep -q ', stripped' || problem "not stripped: /$binary"
    id=$(readelf -n "$out/root/$binary" | awk '/Build ID/ { print $3 }')
    grep -qxF "./usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" <<<"$debug_listing" ||
      problem "no debug information for /$binary (build id $id) in $(basename "$dbgsym")"
  done
  # Its file list checks as dpkg checks it: paths relative to the root.
  mkdir "$out/debug"
  dpkg-deb -x "$dbgsym" "$out/debug"
  (cd "$out/debug" && dpkg-deb --ctrl-tarfile "$dbgsym" | tar -xO ./md5sums | md5sum --quiet -c -) ||
    problem "the md5sums of $(basename "$dbgsym") do not match its files"
fi
(cd "$out/root" && dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./md5sums | md5sum --quiet -c -) ||
  problem "the md5sums of $(basename "$deb") do not match its files"

# No path of the build machine in an installed binary.
for binary in usr/bin/velkaro usr/bin/velkaro-cli "usr/$private/libHook.so" "usr/$private/libhiddriver_4k_1.so"; do
  for folder in "$(cd "$build" && pwd -P)" "$(cd "$source" && pwd -P)"; do
    grep -qaF "$folder" "$out/root/$binary" && problem "/$binary holds the path $folder"
  done
done
exit $status
