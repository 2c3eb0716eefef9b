# Bash completion for kestrix: commands, their options, the values of --csv, files, and the
# drawing numbers of the data file named on the line for --drawing.
_kestrix() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    local commands="check show export import selection sample diff set help"
    COMPREPLY=()
    # --wait SECONDS may come before the command.
    local at=1
    while [[ ${COMP_WORDS[at]} == --wait && $at -lt $COMP_CWORD ]]; do ((at += 2)); done
    if [[ $prev == --wait ]]; then
        return
    fi
    if [[ $COMP_CWORD -eq $at ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$commands --help --version --wait" -- "$cur")
        return
    fi
    local command=${COMP_WORDS[at]} options
    case $command in
        check) options="--json" ;;
        show) options="--drawing --json" ;;
        export) options="-o --output --csv --xlsx --html --drawing --no-bom --bom --delimiter --decimal-comma --raw --force" ;;
        import) options="--force" ;;
        sample) options="--force --drawings" ;;
        diff) options="--json --quiet -q" ;;
        set) options="--drawing --all" ;;
        selection) options="--json" ;;
        help)
            if [[ $cur == -* ]]; then
                mapfile -t COMPREPLY < <(compgen -W "-h --help" -- "$cur")
            elif [[ $COMP_CWORD -eq $((at + 1)) ]]; then
                mapfile -t COMPREPLY < <(compgen -W "$commands" -- "$cur")
            fi
            return ;;
        *) return ;;
    esac
    case $prev in
        --csv)
            mapfile -t COMPREPLY < <(compgen -W "drawings eqp mat" -- "$cur")
            return ;;
        --delimiter)
            mapfile -t COMPREPLY < <(compgen -W ", ';' tab" -- "$cur")
            return ;;
        --drawing)
            # The first word after the command that is neither an option nor an option's value.
            local i file=
            for ((i = at + 1; i < COMP_CWORD; i++)); do
                case ${COMP_WORDS[i]} in
                    -o | --output | --csv | --drawing | --delimiter | --wait) ((i++)) ;;
                    -*) ;;
                    *) file=${COMP_WORDS[i]}; break ;;
                esac
            done
            [[ -n $file ]] || return
            local numbers
            numbers=$("${COMP_WORDS[0]}" export "$file" --csv drawings --no-bom --raw 2>/dev/null |
                tail -n +2 | cut -d, -f1)
            mapfile -t COMPREPLY < <(compgen -W "$numbers" -- "$cur")
            return ;;
    esac
    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "-h --help $options --wait" -- "$cur")
    else
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    fi
}
complete -F _kestrix kestrix
