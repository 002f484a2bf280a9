#include "listing/classify.h"

#include <algorithm>
#include <cstdint>

#include "listing/long_form.h"
#include "listing/order.h"
#include "platform/platform.h"

namespace listing {

std::array<char, 5> flags(std::uint8_t attrs)
{
    constexpr struct {
        std::uint8_t bit;
        char letter;
    } order[5] = {{platform::attr_readonly, 'R'},
                  {platform::attr_hidden, 'H'},
                  {platform::attr_system, 'S'},
                  {platform::attr_archive, 'A'},
                  {platform::attr_directory, 'D'}};
    std::array<char, 5> f{};
    for (int i = 0; i < 5; ++i)
        f[static_cast<std::size_t>(i)] = (attrs & order[i].bit) ? order[i].letter : '_';
    return f;
}

std::string_view extension(std::string_view name)
{
    const auto dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view{"    "} : name.substr(dot);
}

namespace {

// An extension of up to eight bytes in capitals as one number, byte i in bits 8i to 8i + 7, so that
// it is compared with every type's at once; 0 for a longer one, which no type has.
constexpr std::uint64_t in_capitals(std::string_view ext)
{
    if (ext.size() > 8)
        return 0;
    std::uint64_t packed = 0;
    for (std::size_t i = 0; i < ext.size(); ++i)
        packed |= std::uint64_t{static_cast<unsigned char>(ascii_upper(ext[i]))} << (8 * i);
    return packed;
}

// The types by their extensions' numbers, in a table of twice as many places as types, each type at
// its number's place or the next free one after: a name's type is found in a look or two.
constexpr std::size_t type_places = 128;
static_assert(type_places >= 2 * config::file_types.size(), "room for every type");
constexpr std::size_t place_of(std::uint64_t ext) { return (ext * 0x9E3779B97F4A7C15ull) >> 57; }  // 7 bits

struct TypePlace {
    std::uint64_t ext = 0;  // 0: free
    std::size_t type = 0;   // its place in file_types
};
constexpr auto type_table = [] {
    std::array<TypePlace, type_places> table{};
    for (std::size_t i = 0; i < config::file_types.size(); ++i) {
        const std::uint64_t ext = in_capitals(config::file_types[i].extension);
        std::size_t p = place_of(ext);
        while (table[p].ext != 0 && table[p].ext != ext)
            p = (p + 1) % type_places;
        if (table[p].ext == 0)  // the first type of an extension is the one that counts
            table[p] = {ext, i};
    }
    return table;
}();
static_assert(std::all_of(config::file_types.begin(), config::file_types.end(),
                          [](const config::FileType& t) { return in_capitals(t.extension) != 0; }),
              "every type's extension fits its number");

// The place of executables' type in file_types.
constexpr std::size_t exe_type =
    static_cast<std::size_t>(std::find_if(config::file_types.begin(), config::file_types.end(),
                                          [](const config::FileType& t) { return t.extension == ".EXE"; }) -
                             config::file_types.begin());
static_assert(exe_type < config::file_types.size());

// The color of an extension (as extension() gives it) among the types of the table, then among
// those the file adds.
const std::string* extension_color(std::string_view ext, const config::Colors& colors)
{
    if (const std::uint64_t number = in_capitals(ext); number != 0)
        for (std::size_t p = place_of(number); type_table[p].ext != 0; p = (p + 1) % type_places)
            if (type_table[p].ext == number)
                return &colors.types[type_table[p].type];
    if (colors.added.empty() || ext.size() > config::max_added_extension + 1)
        return nullptr;
    char capitals[config::max_added_extension + 1] = {};
    std::transform(ext.begin(), ext.end(), capitals, ascii_upper);
    const auto it = colors.added.find(std::string_view{capitals, ext.size()});
    return it != colors.added.end() ? &it->second : nullptr;
}

}  // namespace

const std::string* type_color(std::string_view name, const config::Colors& colors, bool executable)
{
    const std::string_view ext = extension(name);
    const std::string* own = extension_color(ext, colors);
    // A name without a dot (*.#, four blanks) has no extension, so no color of its own for a program.
    const bool has_own = own != nullptr && !own->empty() && ext.front() == '.';
    if (executable && !has_own && !colors.types[exe_type].empty())
        return &colors.types[exe_type];
    return own;
}

const std::string* kind_color(const platform::Entry& e, const config::Colors& colors)
{
    using config::KindSlot;
    const auto given = [&colors](KindSlot slot) {
        const std::string& color = colors.kind(slot);
        return color.empty() ? nullptr : &color;
    };
    const ModeType type = type_of_mode(e.mode);
    if (type == ModeType::link)  // the link's own status: it leads nowhere
        return given(KindSlot::orphan) != nullptr ? given(KindSlot::orphan) : given(KindSlot::link);
    if (e.link)
        return given(KindSlot::link);
    switch (type) {
    case ModeType::directory:
        return (e.mode & 0002) != 0 ? given(KindSlot::writable) : nullptr;
    case ModeType::fifo:
        return given(KindSlot::fifo);
    case ModeType::socket:
        return given(KindSlot::socket);
    case ModeType::character_device:
    case ModeType::block_device:
        return given(KindSlot::device);
    case ModeType::file:
        return (e.mode & 04000) != 0 ? given(KindSlot::setuid) : nullptr;
    case ModeType::link:
    case ModeType::none:
        break;
    }
    return nullptr;
}

}  // namespace listing
