// Directories, files and time stamps as the Win32 file functions give them.
#pragma once

#include "internal.h"

#include <cstdint>
#include <string>

namespace platform::detail {

// What FindFirstFileExW is given for the entries of a directory named dir: "C:\os2" gives
// "C:\os2\*", "d:\" gives "d:\*" and "C:" (the current directory of drive C) gives "C:*".
std::wstring search_pattern(std::wstring dir);
// A path whose full form reaches the classic limit of MAX_PATH characters as its \\?\ form, which has
// none ("\\?\C:\..." or "\\?\UNC\server\share\..."); a shorter path as it is given.
std::wstring long_form(const std::wstring& path);
// The listing's attribute bits of a file's attributes: the system's R, H, S, D and A are the same bits.
std::uint8_t attrs_of(DWORD attributes);
// Seconds since 1970 of a file time, rounded down.
std::int64_t unix_time(FILETIME t);
// The call that finds a folder's next entry (FindNextFileW): the tests put one in its place that fails
// part-way, as a share does; it is set only while no folder is being read.
extern BOOL(WINAPI* find_next)(HANDLE find, WIN32_FIND_DATAW* data);

}  // namespace platform::detail
