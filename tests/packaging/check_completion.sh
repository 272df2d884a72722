#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The bash completion of velkaro-cli, run as bash runs it, on a data folder with names that need
# quoting; the zsh completion loads in zsh (when zsh is there) and completes the commands.
# Usage: check_completion.sh SOURCE_DIR VELKARO_CLI
set -uo pipefail
source=$1
cli=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
problem() {
  echo "$*"
  status=1
}

# velkaro-cli on the PATH, as installed, with a data folder of its own.
mkdir -p "$work/bin" "$work/run"
chmod 700 "$work/run"
ln -s "$(realpath "$cli")" "$work/bin/velkaro-cli"
export PATH="$work/bin:$PATH" VELKARO_DATA_DIR="$work/data" XDG_RUNTIME_DIR="$work/run"
# Two profiles ("Profile 1" and its imported copy) and a macro named "Fast (2)".
velkaro-cli export "Profile 1" "$work/one.pro" >/dev/null || problem "export failed"
velkaro-cli import "$work/one.pro" >/dev/null || problem "import failed"
python3 - "$work/fast.macro" <<'PY'
import struct, sys
name = "Fast (2)".encode("utf-16-le").ljust(48, b"\0")
open(sys.argv[1], "wb").write(name + struct.pack("<ii", 1, 0) + bytes(240 - 56))
PY
velkaro-cli import-macro "$work/fast.macro" >/dev/null || problem "import-macro failed"
mapfile -t profiles < <(velkaro-cli list | cut -c3-)
[ ${#profiles[@]} -eq 2 ] || problem "expected two profiles, got: ${profiles[*]}"

# One completion: the words of the line so far, the last one being completed.
complete_line() {
  bash -c '
    source "$1"
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _velkaro_cli
    printf "%s\n" "${COMPREPLY[@]}" | sort
  ' bash "$source/packaging/completion/velkaro-cli.bash" "$@"
}
expect() {
  local want=$1
  shift
  local got
  got=$(complete_line "$@" | tr '\n' ' ' | sed 's/ $//')
  [ "$got" = "$want" ] || problem "completing \"$*\": got \"$got\", want \"$want\""
}

expect "export export-macro" velkaro-cli ex
expect "decode" velkaro-cli d
expect "--help --version" velkaro-cli --
expect "--json" velkaro-cli list --j
expect "--help --link --profile --since" velkaro-cli frames --
expect "--help --json --link" velkaro-cli decode --link=4k --
expect "4k 4kalt" velkaro-cli frames --link 4
expect "2g4 4k 4kalt ble wired" velkaro-cli decode --link ""
expect "$(printf '%q\n' "${profiles[@]}" | sort | tr '\n' ' ' | sed 's/ $//')" velkaro-cli show ""
expect "$(printf '%q' "${profiles[1]}")" velkaro-cli apply "${profiles[1]}"
expect "$(printf '%q\n' "${profiles[@]}" | sort | tr '\n' ' ' | sed 's/ $//')" velkaro-cli frames --profile P
expect "Fast\\ \\(2\\)" velkaro-cli export-macro F
expect "" velkaro-cli list ""
expect "frames" velkaro-cli help fr
mkdir "$work/files"
touch "$work/files/a.pro" "$work/files/a.macro"
expect "$work/files/a.pro" velkaro-cli import "$work/files/a"
expect "$work/files/a.macro" velkaro-cli import-macro "$work/files/a"

if command -v zsh >/dev/null; then
  # The function loads as zsh's completion system loads it, and offers the commands.
  got=$(zsh -f -c '
    fpath=("$1" $fpath)
    autoload -Uz compinit && compinit -u -d "$2/zcompdump"
    autoload -Uz _velkaro-cli
    (( $+functions[_velkaro-cli] )) && print loaded
  ' zsh "$source/packaging/completion" "$work" 2>&1)
  [ "$got" = "loaded" ] || problem "zsh does not load _velkaro-cli: $got"
  zsh -n "$source/packaging/completion/_velkaro-cli" || problem "_velkaro-cli is not valid zsh"
fi
exit $status
