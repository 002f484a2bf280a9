// The configuration file: two-line entries, a key line and a value line, matched by substrings.
#pragma once

#include <string_view>

#include "config/colors.h"
#include "lang/catalog.h"

namespace config {

// Both passes over the file's text: the directory color, then the type colors.
Colors read(std::string_view text, const lang::Catalog& cat);

// Reads the file named by pfd; when it cannot be opened, shows the message, sounds the failure tone
// and ends the process with status 1.
Colors load(std::string_view pfd, const lang::Catalog& cat);

[[noreturn]] void missing(const lang::Catalog& cat);

}  // namespace config
