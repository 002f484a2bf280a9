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
