// UTF-8, the set of today's terminals and of the program's names on Windows.
#pragma once

#include <cstddef>

namespace charset {

// The UTF-8 bytes of a code point up to U+10FFFF into to; their count, 1 to 4. A surrogate's code
// point takes three bytes like any other of its plane (no valid UTF-8, but it comes back).
constexpr std::size_t utf8_of(char32_t c, char (&to)[4])
{
    if (c < 0x80) {
        to[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        to[0] = static_cast<char>(0xC0 | c >> 6);
        to[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        to[0] = static_cast<char>(0xE0 | c >> 12);
        to[1] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
        to[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    to[0] = static_cast<char>(0xF0 | c >> 18);
    to[1] = static_cast<char>(0x80 | (c >> 12 & 0x3F));
    to[2] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
    to[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

}  // namespace charset
