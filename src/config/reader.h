// The configuration file: two-line entries, a key line and a value line, matched by substrings.
#pragma once

#include <string>
#include <string_view>

#include "config/colors.h"
#include "lang/catalog.h"

namespace config {

// Both passes over the file's text: the directory color, then the type colors.
Colors read(std::string_view text, const lang::Catalog& cat);

// Reads the file at path; when it cannot be opened, fails as missing() does.
Colors load(const std::string& path, const lang::Catalog& cat);

// The configuration cannot be had: the message, the failure tone and exit status 1.
[[noreturn]] void missing(const lang::Catalog& cat);

}  // namespace config
