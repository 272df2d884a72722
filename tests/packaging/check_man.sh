#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Holds the manual pages to the programs' own --help, so neither can drift from the other: the
# commands, options, link names and environment variables velkaro-cli's help names are exactly those
# of its page; the options of the program's help, those of its page. Both pages render without a
# warning, and both name the version the programs print.
# Usage: check_man.sh cli SOURCE_DIR VELKARO_CLI | check_man.sh program SOURCE_DIR VELKARO_CLI VELKARO
set -uo pipefail
which=$1
source=$2
cli=$3
program=${4:-}
status=0
problem() {
  echo "$*"
  status=1
}

# The words of a manual page as it reads, without groff's escapes.
page_text() {
  LC_ALL=C.UTF-8 MANWIDTH=200 man -E UTF-8 -l -Tutf8 "$1" 2>/dev/null | col -b | sed 's/\xe2\x80\x90/-/g'
}
options() { grep -oE -- '(^|[^[:alnum:]-])--?[a-z][a-z-]*' | grep -oE -- '--?[a-z][a-z-]*' | sort -u; }
variables() { grep -oE 'VELKARO_[A-Z_]+' | sort -u; }
# Compares two sorted lists of one kind.
same() {
  local what=$1 from_help=$2 from_page=$3 missing extra
  missing=$(comm -23 <(printf '%s\n' "$from_help") <(printf '%s\n' "$from_page") | sed '/^$/d')
  extra=$(comm -13 <(printf '%s\n' "$from_help") <(printf '%s\n' "$from_page") | sed '/^$/d')
  [ -z "$missing" ] || problem "$what in --help but not in the manual page: $(echo $missing)"
  [ -z "$extra" ] || problem "$what in the manual page but not in --help: $(echo $extra)"
}

version=$("$cli" --version | awk '{ print $2 }')
[ -n "$version" ] || problem "velkaro-cli --version printed no version"

for page in "$source"/packaging/man/*.1; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || problem "$(basename "$page") renders with warnings: $warnings"
done

# velkaro-cli: the overview and every command's own help against its page.
if [ "$which" = cli ]; then
  help=$("$cli" --help) || problem "velkaro-cli --help failed"
  page=$(page_text "$source/packaging/man/velkaro-cli.1")
  commands=$(sed -n 's/^  \([a-z][a-z-]*\) .*/\1/p; s/^  \([a-z][a-z-]*\)$/\1/p' <<<"$help" | sort -u)
  commands=$(printf '%s\nhelp\n' "$commands" | sort -u)
  all_help=$help
  for command in $commands; do
    all_help+=$'\n'$("$cli" help "$command") || problem "velkaro-cli help $command failed"
  done
  page_commands=$(sed -n 's/^ \{7\}\([a-z][a-z-]*\)\( .*\)\?$/\1/p' <<<"$(sed -n '/^COMMANDS/,/^OPTIONS/p' <<<"$page")" | sort -u)
  same "commands" "$commands" "$page_commands"
  same "options" "$(options <<<"$all_help")" "$(options <<<"$page")"
  same "environment variables" "$(variables <<<"$help")" "$(variables <<<"$page")"
  links=$(sed -n 's/^Links (L): \(.*\)\.$/\1/p' <<<"$help" | tr -d ',' | sed 's/ (default)//' | tr ' ' '\n' | sort -u)
  [ -n "$links" ] || problem "velkaro-cli --help names no links"
  link_entry=$(sed -n '/^OPTIONS/,$p' <<<"$page" | sed -n '/^ *--link L/,/^ *--profile/p')
  for link in $links; do
    grep -qw -- "$link" <<<"$link_entry" || problem "link $link of --help not in the manual page's --link"
  done
  grep -q "^\.TH .* \"Velkaro $version\"" "$source/packaging/man/velkaro-cli.1" || problem "velkaro-cli.1 does not name version $version"
fi

# The program: its options against its page, once it answers --help and --version (it starts
# nothing then; without them any argument would start it in the tray).
if [ "$which" = program ]; then
  if ! grep -qaF -- "--version" "$program"; then
    echo "SKIPPED: this velkaro has no --version yet (any argument starts it in the tray): its page is checked once it has"
    [ $status -eq 0 ] && exit 77
    exit $status
  fi
  program_version=$(QT_QPA_PLATFORM=offscreen timeout 10 "$program" --version 2>/dev/null)
  [ "$program_version" = "velkaro $version" ] || problem "velkaro --version printed \"$program_version\", not \"velkaro $version\""
  program_help=$(QT_QPA_PLATFORM=offscreen timeout 10 "$program" --help) || problem "velkaro --help failed"
  program_page=$(page_text "$source/packaging/man/velkaro.1")
  same "options of velkaro" "$(options <<<"$program_help")" "$(options <<<"$(sed -n '/^SYNOPSIS/,/^ENVIRONMENT/p' <<<"$program_page")")"
  grep -q "^\.TH .* \"Velkaro $version\"" "$source/packaging/man/velkaro.1" || problem "velkaro.1 does not name version $version"
fi
exit $status
