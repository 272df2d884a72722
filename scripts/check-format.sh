#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when a tracked C++ source differs from the project's clang-format style.
set -uo pipefail
cd "$(dirname "$0")/.."
# Many files to one clang-format, on every core; only a difference found makes the check go file by
# file to name them.
if git ls-files -z '*.cpp' '*.h' | xargs -0 -n 50 -P "$(nproc)" clang-format --dry-run -Werror >/dev/null 2>&1; then
  exit 0
fi
bad=0
while IFS= read -r file; do
  if ! clang-format --dry-run -Werror "$file" >/dev/null 2>&1; then
    echo "not formatted: $file (run: clang-format -i $file)"
    bad=1
  fi
done < <(git ls-files '*.cpp' '*.h')
exit $bad
