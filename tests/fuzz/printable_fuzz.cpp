// Names fed to put_printable in every character set the output knows. Besides not crashing, what it
// writes must not steer the terminal: no C0 control nor DEL in any set, no C1 control where the set
// has them, and in UTF-8 only valid UTF-8 without C1 controls or bidirectional controls; and every
// cell it writes must be counted by printable_width.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "charset/utf8.h"
#include "console/output.h"

namespace {

// A character that can steer a terminal or make a name read as another.
bool steers(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte chooses the set; the rest is the name.
    out::Mode mode;
    mode.colors = false;
    switch (data[0] % 4) {
    case 0:
        mode.charset.kind = out::Charset::utf8;
        break;
    case 1:
        mode.charset.kind = out::Charset::cp850;
        break;
    case 2:
        mode.charset.kind = out::Charset::cp850;
        mode.charset.utf8_names = true;
        break;
    default:
        mode.charset.kind = out::Charset::other;
        mode.charset.upper.fill('?');
        // Latin-1 and its kin: every byte from 0x80 to 0x9F a C1 control.
        mode.charset.c1_controls.set();
        break;
    }
    out::set_mode(mode);
    const std::string_view name{reinterpret_cast<const char*>(data) + 1, size - 1};
    out::Held held;
    {
        const out::Holding holding(held);
        out::put_printable(name);
    }
    const std::string_view shown = held.bytes;
    std::size_t cells = 0;
    if (mode.charset.kind == out::Charset::utf8) {
        for (std::size_t i = 0; i < shown.size();) {
            const charset::Decoded d = charset::decode_utf8(shown.substr(i));
            if (d.form != charset::Decoded::valid || steers(d.code))
                std::abort();
            i += d.len;
        }
    } else {
        for (const char c : shown) {
            const auto b = static_cast<unsigned char>(c);
            if (b < 0x20 || b == 0x7F || (mode.charset.kind == out::Charset::other && b >= 0x80 && b <= 0x9F))
                std::abort();
        }
        cells = shown.size();  // a byte a cell
        if (out::printable_width(name) != cells)
            std::abort();
    }
    // The rows counted for the name on a narrow screen come from the same cells as its width.
    out::Rows rows{7};
    out::advance_printable(rows, name);
    const std::size_t width = out::printable_width(name);
    if (mode.charset.kind != out::Charset::utf8 && static_cast<std::size_t>(rows.rows - 1) * 7 + rows.col != width)
        std::abort();
    return 0;
}
