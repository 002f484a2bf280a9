# Run by CPack on the staged files before the Debian package is made: the configuration samples move
# to /etc/kw, where dpkg keeps a user's edits (they are conffiles), and are linked from where the
# programs look for them; manual pages and the changelog are compressed as Debian wants them.
set(root "${CPACK_TEMPORARY_DIRECTORY}")
file(MAKE_DIRECTORY "${root}/etc/kw")
foreach(name kw.ini kv.ini)
  file(RENAME "${root}/usr/lib/kw/${name}" "${root}/etc/kw/${name}")
  file(CREATE_LINK "/etc/kw/${name}" "${root}/usr/lib/kw/${name}" SYMBOLIC)
endforeach()
# Debian's zsh looks for the completions of packages in vendor-completions.
file(MAKE_DIRECTORY "${root}/usr/share/zsh/vendor-completions")
file(RENAME "${root}/usr/share/zsh/site-functions/_kw" "${root}/usr/share/zsh/vendor-completions/_kw")
file(REMOVE_RECURSE "${root}/usr/share/zsh/site-functions")
foreach(page kw.1 kv.1)
  execute_process(COMMAND gzip -9nf "${root}/usr/share/man/man1/${page}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
set(doc "${root}/usr/share/doc/kw")
file(MAKE_DIRECTORY "${doc}")
file(COPY_FILE "${CPACK_KW_PACKAGING_DIR}/copyright" "${doc}/copyright")
file(COPY_FILE "${CPACK_KW_PACKAGING_DIR}/changelog" "${doc}/changelog")
execute_process(COMMAND gzip -9nf "${doc}/changelog" COMMAND_ERROR_IS_FATAL ANY)
