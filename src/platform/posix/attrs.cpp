/*
 * Works out an entry's attribute bits from its mode and name; the tests add up, so a regular file
 * ".profile" of mode 0444 is read-only, hidden and archive.
 */
#include "attrs.h"

#include <sys/stat.h>

#include "platform/snapshot.h"

namespace platform::detail {

std::uint8_t attrs_of(unsigned mode, std::string_view name)
{
    std::uint8_t a = 0;
    if ((mode & S_IWUSR) == 0)
        a |= attr_readonly;
    if (!name.empty() && name[0] == '.' && name != "." && name != "..")
        a |= attr_hidden;
    if (S_ISCHR(mode) || S_ISBLK(mode) || S_ISFIFO(mode) || S_ISSOCK(mode))
        a |= attr_system;
    if (S_ISREG(mode))
        a |= attr_archive;
    // Directories are left out, as their execute bits mean search permission.
    if (S_ISREG(mode) && (mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0)
        a |= attr_executable;
    if (S_ISDIR(mode))
        a |= attr_directory;
    return a;
}

}  // namespace platform::detail
