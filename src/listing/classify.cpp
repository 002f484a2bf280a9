#include "listing/classify.h"

#include <algorithm>
#include <cstdint>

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
        packed |= std::uint64_t{static_cast<unsigned char>(platform::ascii_upper(ext[i]))} << (8 * i);
    return packed;
}

// The types' extensions so, in their order.
constexpr auto type_extensions = [] {
    std::array<std::uint64_t, config::file_types.size()> packed{};
    for (std::size_t i = 0; i < packed.size(); ++i)
        packed[i] = in_capitals(config::file_types[i].extension);
    return packed;
}();
static_assert(std::find(type_extensions.begin(), type_extensions.end(), 0) == type_extensions.end(),
              "every type's extension fits its number");

}  // namespace

const std::string* type_color(std::string_view name, const config::Colors& colors)
{
    const std::uint64_t ext = in_capitals(extension(name));
    if (ext == 0)
        return nullptr;
    for (std::size_t i = 0; i < type_extensions.size(); ++i)
        if (type_extensions[i] == ext)
            return &colors.types[i];
    return nullptr;
}

}  // namespace listing
