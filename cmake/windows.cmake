# The Windows platform layer, in place of the POSIX one: Win32 with wide characters, linked
# statically into both programs.
target_sources(kw_platform PRIVATE
  src/platform/windows/attributes.cpp
  src/platform/windows/console.cpp
  src/platform/windows/entry.cpp
  src/platform/windows/files.cpp
  src/platform/windows/system.cpp
  src/platform/windows/text.cpp
  src/platform/windows/tone.cpp)
target_include_directories(kw_platform PRIVATE src/platform/windows)
target_link_libraries(kw_platform PRIVATE winmm)
