// The listing of one directory: every subdirectory, then every file, one line each.
#pragma once

#include <string_view>

#include "config/colors.h"
#include "lang/catalog.h"

namespace listing {

struct Job {
    std::string_view dir;      // the directory text to open, as the messages show it
    bool en;                   // the date and time column is on
    std::string_view anzverz;  // the directory text of the continuation header
    int nz;                    // screen rows; 0 when there is no screen to page
    const config::Colors& colors;
    const lang::Catalog& cat;
};

// Writes the listing; returns at its end or when the user quits at a page prompt. A directory that
// cannot be opened is reported with the failure tone, and the process ends with status 1.
void scandir(const Job& job);

}  // namespace listing
