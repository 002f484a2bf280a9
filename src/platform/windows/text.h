// The program's texts are bytes of code page 850, the console's; the system's are UTF-16.
#pragma once

#include "internal.h"

#include <string>
#include <string_view>

namespace platform::detail {

// Every character code page 850 lacks becomes one "?"; so does a surrogate without its partner.
std::string to_cp850(std::wstring_view text);
// Every byte is a character of code page 850.
std::wstring from_cp850(std::string_view text);
// The code page 850 byte of one character; '?' when it has none.
char cp850_of(char32_t c);

}  // namespace platform::detail
