// The configuration reader fed any bytes, in both editions. Besides not crashing, every color it
// reads must be whole: the directory color one complete color sequence, every type color (also of
// the types the file adds) empty or one complete color sequence.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "config/reader.h"
#include "lang/catalog.h"

namespace {

// ESC "[0;3f;4bm" or ESC "[1;3f;9f;4bm", f and b digits from 0 to 7.
bool is_color(std::string_view s)
{
    const auto digit = [](char c) { return c >= '0' && c <= '7'; };
    if (s.size() == 10)
        return s.substr(0, 5) == "\x1b[0;3" && digit(s[5]) && s.substr(6, 2) == ";4" && digit(s[8]) && s[9] == 'm';
    if (s.size() == 13)
        return s.substr(0, 5) == "\x1b[1;3" && digit(s[5]) && s[6] == ';' && s[7] == '9' && s[8] == s[5] &&
               s.substr(9, 2) == ";4" && digit(s[11]) && s[12] == 'm';
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text{reinterpret_cast<const char*>(data), size};
    for (const lang::Catalog* cat : {&lang::english, &lang::german}) {
        const config::Colors colors = config::read(text, *cat);
        if (!is_color(colors.dir))
            std::abort();
        for (const std::string& type : colors.types)
            if (!type.empty() && !is_color(type))
                std::abort();
        // A type the file adds: ".", 1 to 16 capitals, digits, "_", "-" or "+", and a whole color.
        for (const auto& [ext, color] : colors.added) {
            if (ext.size() < 2 || ext.size() > 1 + config::max_added_extension || ext[0] != '.')
                std::abort();
            for (const char c : ext.substr(1))
                if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '+'))
                    std::abort();
            if (!color.empty() && !is_color(color))
                std::abort();
        }
    }
    return 0;
}
