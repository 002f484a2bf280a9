# bash completion for kw and kv: the option words, then files and folders.
_kw()
{
    local cur=${COMP_WORDS[COMP_CWORD]} word
    local -a words=(-d -h '-?' --help --version --config --color --color=always --color=auto --color=never
                    --inline --no-inline --)
    COMPREPLY=()
    if [[ $cur == -* ]]; then
        # Compared as texts, not through compgen -W, which would take "-?" for a pattern of names.
        for word in "${words[@]}"; do
            [[ $word == "$cur"* ]] && COMPREPLY+=("$word")
        done
    else
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    fi
}
complete -o filenames -F _kw kw kv
