// How the user's words name files on this system.
#pragma once

#include "internal.h"

#include <string>
#include <string_view>

namespace platform::detail {

// The path a text names: the text itself, "." for an empty one.
std::string native_path(std::string_view text);

}  // namespace platform::detail
