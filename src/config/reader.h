// The configuration file: two-line entries, a key line and a value line, matched by substrings.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "config/colors.h"
#include "lang/catalog.h"

namespace config {

// Both passes over the file's text: the directory color, then the type colors.
Colors read(std::string_view text, const lang::Catalog& cat);

// Reads the first of the files at paths that is there and is a regular file; nullopt when there is none.
std::optional<Colors> load(std::span<const std::string> paths, const lang::Catalog& cat);

}  // namespace config
