// The listing of one directory: every subdirectory, then every file, one line each.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "config/colors.h"
#include "lang/catalog.h"
#include "platform/platform.h"

namespace listing {

struct Listing {
    std::string_view path;        // the directory to open, in the user's words
    std::string_view dir;         // the directory as messages and headers show it
    bool with_dates;              // the date and time column is on
    platform::ScreenSize screen;  // at the start; rows 0 when there is no screen to page
    const config::Colors& colors;
    const lang::Catalog& cat;
};

// Writes the listing and ends the process with status 0, at its end or when the user quits at a page
// prompt (out::quit). A directory that cannot be opened is reported with the failure tone, and the
// process ends with status 1.
[[noreturn]] void list_directory(const Listing& job);

// Several names of one run, each listed as it would be alone: the files first, one group of file
// lines in listing order, then each folder in turn under a line naming it, all through one pager. A
// name with "*" or "?" that names nothing is a pattern, matched in its folder. A name that names
// nothing is reported and the rest are listed. Returns the exit status: 1 when a name failed.
struct Names {
    std::span<const std::string> names;
    std::string_view current;  // the current directory, as headers show it
    bool with_dates;
    platform::ScreenSize screen;
    const config::Colors& colors;
    const lang::Catalog& cat;
};
int list_names(const Names& run);

}  // namespace listing
