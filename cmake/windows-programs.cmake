# The programs start in wmain (src/platform/windows/entry.cpp), which hands the portable main its
# arguments in code page 850; that main is renamed for it.
target_compile_definitions(kw_main PRIVATE main=kw_portable_main)
target_link_options(kw PRIVATE -municode)
target_link_options(kv PRIVATE -municode)

# Each program's resources: a manifest that lets it open paths past the old limit of 260 characters
# where the system allows them, and version information in its edition's language.
enable_language(RC)
set(KW_MANIFEST ${PROJECT_SOURCE_DIR}/packaging/windows/program.manifest)
foreach(edition kw kv)
  set(KW_PROGRAM ${edition})
  if(edition STREQUAL kw)
    set(KW_DESCRIPTION "kw, the colored directory lister")
    set(KW_LANGUAGE_BLOCK 040904B0)
    set(KW_LANGUAGE_ID 0x0409)
  else()
    set(KW_DESCRIPTION "kv, der farbige Verzeichnislister")
    set(KW_LANGUAGE_BLOCK 040704B0)
    set(KW_LANGUAGE_ID 0x0407)
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.rc.in ${PROJECT_BINARY_DIR}/${edition}.rc @ONLY)
  target_sources(${edition} PRIVATE ${PROJECT_BINARY_DIR}/${edition}.rc)
endforeach()

# The Windows programs as a zip: kw.exe and kv.exe with their configuration files beside them, as
# they must lie, and a short README. cpack in the build folder makes kw-<version>-win64.zip.
install(TARGETS kw kv RUNTIME DESTINATION .)
# The texts as Windows keeps them: CR LF line ends (older Notepads show LF alone as one long line),
# and the configuration files' words on where they are looked for in Windows' paths.
set(kw_ini_where_linux "# kw reads ~/.config/kw/kw.ini, or else this file, beside kw or in /etc/kw.")
set(kw_ini_where "# kw reads %APPDATA%\\kw\\kw.ini, or else this file beside kw.exe.")
set(kv_ini_where_linux "# kv liest ~/.config/kw/kv.ini, sonst diese Datei neben kv oder in /etc/kw.")
set(kv_ini_where "# kv liest %APPDATA%\\kw\\kv.ini, sonst diese Datei neben kv.exe.")
foreach(text kw.ini kv.ini README.txt)
  if(text STREQUAL README.txt)
    file(READ ${PROJECT_SOURCE_DIR}/packaging/windows/README.txt content)
  else()
    file(READ ${PROJECT_SOURCE_DIR}/share/${text} content)
    string(REGEX REPLACE "\\.ini$" "" edition ${text})
    string(FIND "${content}" "${${edition}_ini_where_linux}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "share/${text} no longer says where it is looked for as the zip's copy expects")
    endif()
    string(REPLACE "${${edition}_ini_where_linux}" "${${edition}_ini_where}" content "${content}")
  endif()
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/zip/${text} CONTENT "${content}" @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/zip/${text} DESTINATION .)
endforeach()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME kw)
set(CPACK_PACKAGE_VENDOR "the kw developers")
set(CPACK_PACKAGE_FILE_NAME "kw-${PROJECT_VERSION}-win64")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES ON)
include(CPack)
