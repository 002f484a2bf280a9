# bash completion for kw and kv: the option words, then files and folders.
_kw()
{
    local cur=${COMP_WORDS[COMP_CWORD]} word
    local -a words=(-d -h '-?' --help --version --config --color --color=always --color=auto --color=never
                    --inline --no-inline -X -S -t -U --sort=name --sort=extension --sort=size --sort=time
                    --sort=none -r --reverse --attributes= --total --zero -l --long --human --si --json --hyperlink --hyperlink=always --hyperlink=auto
                    --hyperlink=never --time=modified --time=changed --time=accessed --time=born
                    --time-style=dos --time-style=iso --time-style=long-iso --time-style=full-iso
                    --time-style=+ --)
    COMPREPLY=()
    if [[ $cur == -* ]]; then
        # Compared as texts, not through compgen -W, which would take "-?" for a pattern of names.
        for word in "${words[@]}"; do
            [[ $word == "$cur"* ]] && COMPREPLY+=("$word")
        done
        # A word that takes its value in the same word: no blank after it.
        [[ ${#COMPREPLY[@]} == 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2> /dev/null
    else
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    fi
}
complete -o filenames -F _kw kw kv
