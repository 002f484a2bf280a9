# fish completion for kw and kv: the option words, then files and folders.
for program in kw kv
    complete -c $program -s d -d 'the date and time of each file'
    complete -c $program -s h -d 'the help screen'
    complete -c $program -s '?' -d 'the help screen'
    complete -c $program -l help -d 'the usage text'
    complete -c $program -l version -d 'the name and version'
    complete -c $program -l config -d 'the colors in force and where each comes from'
    complete -c $program -l color -a 'always auto never' -d 'colors'
    complete -c $program -l inline -d 'the listing where the cursor is'
    complete -c $program -l no-inline -d 'the console picture'
end
