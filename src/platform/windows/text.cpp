#include "text.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "charset/cp850.h"

namespace platform::detail {

namespace {

// The bytes from 0x80 up by the character each stands for, sorted for a binary search.
using Reverse = std::array<std::pair<char16_t, unsigned char>, 128>;

constexpr Reverse make_reverse()
{
    Reverse r{};
    for (std::size_t i = 0; i < r.size(); ++i)
        r[i] = {charset::cp850_upper[i], static_cast<unsigned char>(0x80 + i)};
    std::sort(r.begin(), r.end());
    return r;
}

constexpr Reverse reverse = make_reverse();

bool high_surrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool low_surrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

char cp850_of(char32_t c)
{
    if (c < 0x80)
        return static_cast<char>(c);
    const auto it = std::lower_bound(reverse.begin(), reverse.end(), c,
                                     [](const auto& entry, char32_t code) { return entry.first < code; });
    return it != reverse.end() && it->first == c ? static_cast<char>(it->second) : '?';
}

std::string to_cp850(std::wstring_view text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A pair of surrogates is one character beyond U+FFFF, which code page 850 never has.
        if (high_surrogate(text[i]) && i + 1 < text.size() && low_surrogate(text[i + 1]))
            ++i;
        bytes += cp850_of(static_cast<char32_t>(text[i]));
    }
    return bytes;
}

std::wstring from_cp850(std::string_view text)
{
    std::wstring wide;
    wide.reserve(text.size());
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        wide += static_cast<wchar_t>(b < 0x80 ? b : charset::cp850_upper[b - 0x80u]);
    }
    return wide;
}

std::string error_text(DWORD code)
{
    wchar_t* words = nullptr;
    const DWORD n =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, code, 0, reinterpret_cast<wchar_t*>(&words), 0, nullptr);
    std::string text = n > 0 ? to_cp850({words, n}) : "error " + std::to_string(code);
    ::LocalFree(words);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.' || text.back() == ' '))
        text.pop_back();
    return text;
}

}  // namespace platform::detail
