// How texts in drive form ("C:\usr\bin") name files on this system, where drive C is the root.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// "C:" or "c:" in front is dropped (nothing after it names the current directory), every backslash
// becomes a slash. Any other drive letter does not exist: such a text is an ordinary relative path.
std::string native_path(std::string_view text);

// A native absolute path in drive form: "C:" and the path with backslashes.
std::string drive_form(std::string_view native);

}  // namespace platform
