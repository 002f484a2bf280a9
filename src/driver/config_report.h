// kw --config: which files gave the colors in force, each color with the file and line it came
// from, and every line that gave none, with the reason.
#pragma once

#include "config/reader.h"
#include "lang/catalog.h"

namespace driver {

// Written through the output as lines; the colors shown in their own color where colors are on.
void report_configuration(const config::Loaded& loaded, const lang::Catalog& cat);

}  // namespace driver
