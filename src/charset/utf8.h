// UTF-8, the set of today's terminals and of the program's names on Windows.
#pragma once

#include <cstddef>
#include <string_view>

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

// One character at the start of a UTF-8 text, the one decoder of the program's.
struct Decoded {
    enum Form : unsigned char {
        valid,
        surrogate,  // a surrogate's code point in three bytes: no valid UTF-8, but utf8_of writes it
        invalid,    // the first byte begins no sequence of either kind: it stands alone
    };
    std::size_t len;  // its bytes; 1 when invalid
    char32_t code;    // its code point; 0 when invalid
    Form form;
};

// Precondition: !text.empty().
constexpr Decoded decode_utf8(std::string_view text)
{
    const auto b0 = static_cast<unsigned char>(text[0]);
    if (b0 < 0x80)
        return {1, b0, Decoded::valid};
    std::size_t len = 0;
    char32_t code = 0, least = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2, code = b0 & 0x1Fu, least = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3, code = b0 & 0x0Fu, least = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4, code = b0 & 0x07u, least = 0x10000;
    } else {
        return {1, 0, Decoded::invalid};
    }
    if (text.size() < len)
        return {1, 0, Decoded::invalid};
    for (std::size_t i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if ((b & 0xC0) != 0x80)
            return {1, 0, Decoded::invalid};
        code = code << 6 | (b & 0x3Fu);
    }
    // Overlong forms and code points past U+10FFFF are no character at all.
    if (code < least || code > 0x10FFFF)
        return {1, 0, Decoded::invalid};
    return {len, code, code >= 0xD800 && code <= 0xDFFF ? Decoded::surrogate : Decoded::valid};
}

}  // namespace charset
