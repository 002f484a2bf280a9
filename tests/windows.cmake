# The tests of the Windows build, run under Wine through the cross-compiling emulator.

# Listing the tests runs them under Wine, whose first run in a fresh prefix makes the prefix: that may
# take a minute on a slow machine.
set(wine_discovery_timeout 300)

# The unit tests, but for those that name POSIX paths: a backslash that is a letter of a folder's name,
# and the paths looked for as a POSIX system writes them.
gtest_discover_tests(unit_tests DISCOVERY_TIMEOUT ${wine_discovery_timeout}
  TEST_FILTER "-Driver.ProgramFolderIsTakenAsTheSystemNamesIt:Driver.MissingConfigurationNamesThePathsLookedFor:Driver.MissingConfigurationEndsWithMessageAndTone")

# The Windows platform layer against the system; these tests see its internals. TZ is a zone with
# summer time, which Wine takes from the environment.
add_executable(windows_platform_tests windows_platform_test.cpp)
target_include_directories(windows_platform_tests PRIVATE . ${PROJECT_SOURCE_DIR}/src
  ${PROJECT_SOURCE_DIR}/src/platform/windows)
target_compile_definitions(windows_platform_tests PRIVATE KW_PLATFORM_INTERNAL)
target_link_libraries(windows_platform_tests PRIVATE kw_platform GTest::gtest_main version)
# Some tests run kw.exe and kv.exe, which are built beside them.
add_dependencies(windows_platform_tests kw kv)
gtest_discover_tests(windows_platform_tests TEST_FILTER "-Console.*" DISCOVERY_TIMEOUT ${wine_discovery_timeout}
  PROPERTIES ENVIRONMENT "TZ=Europe/Berlin" TIMEOUT 60)
# The local time again in zones whose rules have changed: New York (summer time from March since 2007)
# and Havana (rules that change at New Year). Wine reads TZ afresh in every process.
gtest_discover_tests(windows_platform_tests TEST_PREFIX NewYork.
  TEST_FILTER "LocalTime.SummerTimeOfTheStampsOwnDate:LocalTime.EachYearKeepsItsOwnRules"
  DISCOVERY_TIMEOUT ${wine_discovery_timeout} PROPERTIES ENVIRONMENT "TZ=America/New_York" TIMEOUT 60)
gtest_discover_tests(windows_platform_tests TEST_PREFIX Havana. TEST_FILTER "LocalTime.EachYearKeepsItsOwnRules"
  DISCOVERY_TIMEOUT ${wine_discovery_timeout} PROPERTIES ENVIRONMENT "TZ=America/Havana" TIMEOUT 60)

# The console tests need a console: under a pseudo-terminal of script(1), of 25 rows, Wine gives the
# program one. No input reaches the console but the keys the tests themselves put there. All of them
# run in one process, one after another.
find_program(KW_SCRIPT script REQUIRED)
list(JOIN CMAKE_CROSSCOMPILING_EMULATOR "' '" emulator)
add_test(NAME Console.UnderAPseudoTerminal
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/support/quiet-stdin ${KW_SCRIPT} -qec
    "stty rows 25 cols 80; '${emulator}' '$<TARGET_FILE:windows_platform_tests>' --gtest_filter=Console.*" /dev/null)
set_tests_properties(Console.UnderAPseudoTerminal PROPERTIES
  ENVIRONMENT "TZ=Europe/Berlin;KW_CONSOLE_TEST=1" TIMEOUT 120)

# The zip that cpack makes, unpacked and run.
add_test(NAME Package.WindowsZip
  COMMAND ${CMAKE_COMMAND} -DBUILD=${PROJECT_BINARY_DIR} "-DWINE_RUN=${CMAKE_CROSSCOMPILING_EMULATOR}"
    -P ${CMAKE_CURRENT_SOURCE_DIR}/windows_zip_test.cmake)
set_tests_properties(Package.WindowsZip PROPERTIES TIMEOUT 300)
