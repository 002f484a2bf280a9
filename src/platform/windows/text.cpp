/*
 * Turns text from one encoding into another by walking it unit by unit, and builds on that to hand
 * out the system's error messages as UTF-8. to_utf8 and from_utf8 undo each other, down to lone
 * surrogates, so a name read from the system can be given back to it unchanged. error_text asks
 * for a message in message_language, the one piece of shared state here, and passes the wide words
 * through to_utf8.
 */
#include "text.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <string>
#include <utility>

#include "charset/cp850.h"
#include "charset/utf8.h"

namespace platform::detail {

namespace {

bool high_surrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool low_surrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

char cp850_of(char32_t c) { return charset::cp850_of(c); }

std::wstring from_cp850(std::string_view text)
{
    std::wstring wide;
    wide.reserve(text.size());
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // The byte is made unsigned first, or 0x81 would index before the table where char is
        // signed; it takes entry 1, while 0x41 is its own code.
        wide += static_cast<wchar_t>(b < 0x80 ? b : charset::cp850_upper[b - 0x80u]);
    }
    return wide;
}

std::string to_utf8(std::wstring_view text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (high_surrogate(text[i]) && i + 1 < text.size() && low_surrogate(text[i + 1])) {
            // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; the extra step of
            // i skips its second half.
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(text[i + 1]) - 0xDC00);
            ++i;
        }
        // A lone surrogate takes the three bytes of its code point: no valid UTF-8, but it comes back.
        char utf8[4];
        bytes.append(utf8, charset::utf8_of(c, utf8));
    }
    return bytes;
}

std::wstring from_utf8(std::string_view text)
{
    std::wstring wide;
    wide.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        // A lone surrogate comes back as to_utf8 wrote it.
        const charset::Decoded d = charset::decode_utf8(text.substr(i));
        if (d.form == charset::Decoded::invalid) {  // no name of the system's has it: a character of its own
            wide += L'\uFFFD';
            ++i;
            continue;
        }
        const char32_t c = d.code;
        const std::size_t len = d.len;
        if (c >= 0x10000) {
            wide += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
            wide += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            wide += static_cast<wchar_t>(c);
        }
        i += len;
    }
    return wide;
}

std::vector<std::wstring> command_words(std::wstring_view line)
{
    const auto blank = [&line](std::size_t i) { return line[i] == L' ' || line[i] == L'\t'; };
    std::vector<std::wstring> words;
    for (std::size_t i = 0;;) {
        while (i < line.size() && blank(i))
            ++i;
        if (i == line.size())
            return words;
        std::wstring word;
        // An open quote runs to the end of the line, and a pair of quotes alone still makes an
        // empty word.
        for (bool quoted = false; i < line.size() && (quoted || !blank(i)); ++i) {
            if (line[i] == L'"')
                quoted = !quoted;
            else
                word += line[i];
        }
        words.push_back(word);
    }
}

std::atomic<unsigned short> message_language{0};

std::string error_text(DWORD code)
{
    wchar_t* words = nullptr;
    const auto in = [&](DWORD language) {
        return ::FormatMessageW(
            FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
            language, reinterpret_cast<wchar_t*>(&words), 0, nullptr);
    };
    // The edition's language where the system has its messages in it, else the system's own.
    DWORD n = message_language != 0 ? in(message_language) : 0;
    // A language without messages gives 0 too, so both cases fall back here.
    if (n == 0)
        n = in(0);
    std::string text = n > 0 ? to_utf8({words, n}) : "error " + std::to_string(code);
    ::LocalFree(words);
    // "Access is denied." with its CR LF loses all three characters, from the back.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.' || text.back() == ' '))
        text.pop_back();
    return text;
}

}  // namespace platform::detail
