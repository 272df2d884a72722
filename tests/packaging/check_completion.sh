#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The completion of velkaro-cli on a data folder with names that need quoting: bash's run as bash
# runs it, zsh's (when zsh is there) typed into an interactive zsh with its completion system.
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
  zsh -n "$source/packaging/completion/_velkaro-cli" || problem "_velkaro-cli is not valid zsh"
  # An interactive zsh on a pseudo-terminal with the completion system: each line is typed with a
  # tab, and a key bound to a widget of ours writes the line as completion left it.
  cat >"$work/drive.zsh" <<'ZSH'
zmodload zsh/zpty
dir=$1 work=$2
shift 2
zpty z zsh -f -i
zpty -w z "fpath=($dir \$fpath); autoload -Uz compinit; compinit -u -d $work/zcompdump"
zpty -w z "_velkaro_dump() { print -r -- \"\$BUFFER\" >> $work/zsh.out; BUFFER=''; }; zle -N _velkaro_dump; bindkey '^X' _velkaro_dump"
for line in "$@"; do
  zpty -n -w z "$line"$'\t\x18'
  sleep 0.3
done
for i in {1..200}; do
  [[ -f $work/zsh.out && $(wc -l < $work/zsh.out) -ge $# ]] && break
  sleep 0.1
done
zpty -d z
cat $work/zsh.out 2>/dev/null
ZSH
  typed=("velkaro-cli dec" "velkaro-cli frames --link 4ka" "velkaro-cli help fr" "velkaro-cli export-macro F"
    "velkaro-cli apply Prof" "velkaro-cli ex")
  wanted=("velkaro-cli decode " "velkaro-cli frames --link 4kalt " "velkaro-cli help frames "
    "velkaro-cli export-macro Fast\\ \\(2\\) " "velkaro-cli apply Profile\\ 1" "velkaro-cli export")
  mapfile -t got < <(timeout 60 zsh -f "$work/drive.zsh" "$source/packaging/completion" "$work" "${typed[@]}")
  for i in "${!typed[@]}"; do
    [ "${got[$i]-}" = "${wanted[$i]}" ] || problem "zsh completing \"${typed[$i]}\": got \"${got[$i]-}\", want \"${wanted[$i]}\""
  done
fi
exit $status
