# The programs start in wmain (src/platform/windows/entry.cpp), which hands the portable main its
# arguments in code page 850; that main is renamed for it.
target_compile_definitions(kw_main PRIVATE main=kw_portable_main)
target_link_options(kw PRIVATE -municode)
target_link_options(kv PRIVATE -municode)

# The Windows programs as a zip: kw.exe and kv.exe with their configuration files beside them, as
# they must lie, and a short README. cpack in the build folder makes kw-<version>-win64.zip.
install(TARGETS kw kv RUNTIME DESTINATION .)
install(FILES share/kw.ini share/kv.ini DESTINATION .)
install(FILES packaging/windows/README.txt DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME kw)
set(CPACK_PACKAGE_VENDOR "the kw developers")
set(CPACK_PACKAGE_FILE_NAME "kw-${PROJECT_VERSION}-win64")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES ON)
include(CPack)
