# The Windows platform layer, in place of the POSIX one: Win32 with wide characters, linked
# statically into both programs.
add_library(kw_platform STATIC
  src/platform/windows/console.cpp
  src/platform/windows/entry.cpp
  src/platform/windows/files.cpp
  src/platform/windows/system.cpp
  src/platform/windows/text.cpp
  src/platform/windows/tone.cpp)
target_include_directories(kw_platform PUBLIC src PRIVATE src/platform/windows)
target_compile_definitions(kw_platform PRIVATE KW_PLATFORM_INTERNAL)
target_link_libraries(kw_platform PUBLIC kw_snapshot PRIVATE winmm)
