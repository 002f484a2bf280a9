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
// The system's words for an error code (GetLastError), in code page 850, without the line break and
// the full stop at their end.
std::string error_text(DWORD code);

// A wide text the system writes into a buffer it is given, grown until the text fits. query(buf,
// size) returns the text's length when it fit, else the room needed or the truncated size (as
// GetCurrentDirectoryW, GetFullPathNameW and GetModuleFileNameW do); 0 is a failure, an empty text.
template <class Query>
std::wstring queried(Query query)
{
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = query(buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0)
            return {};
        if (n < buf.size()) {
            buf.resize(n);
            return buf;
        }
        buf.resize(n > buf.size() ? n : buf.size() * 2);  // n is the room needed, or the truncated size
    }
}

}  // namespace platform::detail
