// The program's texts are bytes of code page 850, the console's; the system's are UTF-16, and the
// rest of the program holds them as UTF-8: names and paths keep every letter they have.
#pragma once

#include "internal.h"

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

namespace platform::detail {

// The code page 850 byte of one character; '?' when it has none.
char cp850_of(char32_t c);
// Bytes of code page 850 (what the program writes to the console) as UTF-16.
std::wstring from_cp850(std::string_view text);
// The language the system's messages are asked in first (a LANGID; 0: the system's), set by
// set_message_language.
extern std::atomic<unsigned short> message_language;
// UTF-16 as UTF-8, and back, without a loss: a lone surrogate (which a name may hold) takes the three
// bytes of its code point.
std::string to_utf8(std::wstring_view text);
std::wstring from_utf8(std::string_view text);
// The words of a command line as cmd takes them: blanks part them, a quote begins or ends a quoted
// part and is dropped, a backslash is a letter (of a path): "C:\x y\" is C:\x y\, where the C runtime
// would read an escaped quote. The first word is the program.
std::vector<std::wstring> command_words(std::wstring_view line);
// The system's words for an error code (GetLastError), in UTF-8, without the line break and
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
