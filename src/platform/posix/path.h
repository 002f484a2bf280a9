// How texts in drive form ("C:\usr\bin") name files on this system, where drive C is the root.
#pragma once

#include "internal.h"

#include <string>
#include <string_view>

namespace platform::detail {

// "C:" or "c:" in front is dropped (nothing after it names the current directory), every backslash
// becomes a slash. Any other drive letter does not exist: such a text is an ordinary relative path.
std::string native_path(std::string_view text);

}  // namespace platform::detail
