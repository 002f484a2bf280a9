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
    for (std::size_t i = 0; i < ext.size(); ++i) {
        const char c = ext[i];
        if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c) != capitals[i])
            return false;
    }
    return true;
}

}  // namespace

const std::string* type_slot(std::string_view name, const config::Colors& colors)
{
    const std::string_view ext = extension(name);
    for (const config::FileType& type : config::file_types)
        if (equals_in_capitals(ext, type.extension))
            return &(colors.*(type.slot));
    return nullptr;
}

}  // namespace listing
