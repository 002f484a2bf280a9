// The program's course: clear the screen, answer -h, find the configuration beside the executable,
// decide the directory and the date column, read the colors, list.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "lang/catalog.h"

namespace driver {

// What the command line asks for.
struct Request {
    std::string dir;          // the directory in the user's words, as the listing shows it
    bool with_dates = false;  // the date and time column
    bool here = false;        // it is the current directory, opened as "." whatever its name's length
};

// Decides the directory and the date column from the arguments (program name excluded) and the
// current directory in the user's words ("C:" for the root, "C:\dir\sub" otherwise).
Request decide(std::span<const std::string_view> args, std::string_view current);

// The help screen of the edition.
void help(const lang::Catalog& cat);

// One run; returns the exit status when the process is not ended earlier.
int run(const lang::Catalog& cat, std::span<const std::string_view> args);

}  // namespace driver
