#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The installed tree on its own: cmake --install into a fresh prefix, then, with the source tree and
# the build folder hidden (a private mount namespace lays empty folders over them), the installed
# program starts under Xvfb, loads the input-hook library from its private library folder and
# records a macro through it, which the installed velkaro-cli reads back (the end-to-end macro test,
# run on the installed programs, with the system Python that has the accessibility bindings).
# Usage: check_install.sh BUILD_DIR SOURCE_DIR PRIVATE_LIBDIR
set -euo pipefail
build=$(cd "$1" && pwd -P)
source=$(cd "$2" && pwd -P)
private=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || {
  cat "$work/install.log"
  exit 1
}
status=0
for library in libHook.so libhiddriver_4k_1.so; do
  [ -f "$prefix/$private/$library" ] || { echo "not in $private: $library"; status=1; }
done
if ls "$prefix"/bin/*.so >/dev/null 2>&1; then
  echo "libraries among the programs: $(ls "$prefix"/bin/*.so)"
  status=1
fi
[ $status -eq 0 ] || exit 1
cp -r "$source/tests/e2e/program" "$work/e2e"

# The namespace: root makes one directly; anyone else through a user namespace of their own.
if [ "$(id -u)" -eq 0 ]; then
  namespace=(unshare --mount --propagation private)
else
  namespace=(unshare --user --map-root-user --mount --propagation private)
fi
"${namespace[@]}" bash -s "$source" "$build" "$prefix" "$work" <<'INSIDE'
set -euo pipefail
source=$1 build=$2 prefix=$3 work=$4
mount -t tmpfs -o size=1m velkaro-hidden "$source"
case $build/ in "$source"/*) ;; *) mount -t tmpfs -o size=1m velkaro-hidden "$build" ;; esac
if [ -e "$source/CMakeLists.txt" ] || [ -e "$build/CMakeCache.txt" ]; then
  echo "the source tree or the build folder is still visible"
  exit 1
fi
"$prefix/bin/velkaro-cli" --version
cd "$work/e2e"
VELKARO_BIN="$prefix/bin/velkaro" VELKARO_CLI="$prefix/bin/velkaro-cli" VELKARO_ARTIFACTS="$work/artifacts" \
  PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -m unittest -v test_macros
INSIDE
