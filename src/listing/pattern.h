// The patterns of names a word may be: "*" stands for any run of characters, "?" for one.
#pragma once

#include <string_view>

namespace listing {

// Whether a word holds a pattern's characters.
bool is_pattern(std::string_view word);

// Whether name matches pattern; with fold_case ASCII letters match in either case (as Windows names
// do). A name that begins with "." matches only a pattern that begins with one, as the shells have it.
bool matches(std::string_view pattern, std::string_view name, bool fold_case);

}  // namespace listing
