#include "listing/classify.h"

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

bool equals_in_capitals(std::string_view ext, std::string_view capitals)
{
    if (ext.size() != capitals.size())
        return false;
    for (std::size_t i = 0; i < ext.size(); ++i)
        if (platform::ascii_upper(ext[i]) != capitals[i])
            return false;
    return true;
}

}  // namespace

const std::string* type_color(std::string_view name, const config::Colors& colors)
{
    const std::string_view ext = extension(name);
    for (std::size_t i = 0; i < config::file_types.size(); ++i)
        if (equals_in_capitals(ext, config::file_types[i].extension))
            return &colors.types[i];
    return nullptr;
}

}  // namespace listing
