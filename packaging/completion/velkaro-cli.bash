# SPDX-License-Identifier: GPL-3.0-or-later
# bash completion of velkaro-cli: commands, options, links, and the profile and macro names of the
# data folder (asked of velkaro-cli itself, so VELKARO_DATA_DIR is honoured).

_velkaro_cli_names() {
    # $1: list or macros. One name per line, as the commands print them.
    local line
    while IFS= read -r line; do
        case $1 in
        list) printf '%s\n' "${line:2}" ;;
        macros)
            [[ $line == "    "* || -z $line ]] && continue
            line=${line% (*}
            printf '%s\n' "${line% }"
            ;;
        esac
    done < <(command velkaro-cli "$1" 2>/dev/null)
}

_velkaro_cli_reply_names() {
    # Completes the word from the names of $1, quoted for the shell.
    local IFS=$'\n' name cur=$2
    local -a names
    mapfile -t names < <(_velkaro_cli_names "$1")
    COMPREPLY=()
    for name in "${names[@]}"; do
        [[ $name == "$cur"* ]] && COMPREPLY+=("$(printf '%q' "$name")")
    done
}

_velkaro_cli() {
    local cur prev
    COMPREPLY=()
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD - 1]}
    local commands="list show macros export import export-macro import-macro frames decode status apply app-rules app-rule-add app-rule-remove app-switching app-default help"
    local links="wired 4k 4kalt 2g4 ble"

    # The value of an option.
    case $prev in
    --link)
        mapfile -t COMPREPLY < <(compgen -W "$links" -- "$cur")
        return
        ;;
    --profile)
        _velkaro_cli_reply_names list "$cur"
        return
        ;;
    --since)
        mapfile -t COMPREPLY < <(compgen -f -X '!*.pro' -- "$cur"; compgen -d -- "$cur")
        compopt -o filenames 2>/dev/null
        return
        ;;
    esac

    # The command is the first word that is neither an option nor an option's value.
    local i command="" position=0 word
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        case $word in
        --link | --profile | --since) ((i++)) ;;
        -*) ;;
        *)
            if [[ -z $command ]]; then command=$word; else ((position++)); fi
            ;;
        esac
    done

    if [[ $cur == -* ]]; then
        local options="--help"
        case $command in
        "") options="--help --version" ;;
        list | show | macros | status | app-rules) options="--json --help" ;;
        frames) options="--link --profile --since --help" ;;
        decode) options="--link --json --help" ;;
        esac
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
        return
    fi

    case $command in
    "")
        mapfile -t COMPREPLY < <(compgen -W "$commands" -- "$cur")
        ;;
    help)
        ((position == 0)) && mapfile -t COMPREPLY < <(compgen -W "$commands" -- "$cur")
        ;;
    show | apply | app-default)
        ((position == 0)) && _velkaro_cli_reply_names list "$cur"
        ;;
    app-rule-add)
        ((position == 1)) && _velkaro_cli_reply_names list "$cur"
        ;;
    app-switching)
        ((position == 0)) && mapfile -t COMPREPLY < <(compgen -W "on off" -- "$cur")
        ;;
    export | export-macro)
        if ((position == 0)); then
            if [[ $command == export ]]; then _velkaro_cli_reply_names list "$cur"; else _velkaro_cli_reply_names macros "$cur"; fi
        elif ((position == 1)); then
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            compopt -o filenames 2>/dev/null
        fi
        ;;
    import | import-macro)
        if ((position == 0)); then
            local pattern='!*.pro'
            [[ $command == import-macro ]] && pattern='!*.macro'
            mapfile -t COMPREPLY < <(compgen -f -X "$pattern" -- "$cur"; compgen -d -- "$cur")
            compopt -o filenames 2>/dev/null
        fi
        ;;
    esac
}

complete -F _velkaro_cli velkaro-cli
