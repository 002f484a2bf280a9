#include "path.h"

#include <algorithm>

#include "platform/platform.h"

namespace platform {

namespace detail {

std::string native_path(std::string_view text)
{
    if (text.size() >= 2 && (text[0] == 'C' || text[0] == 'c') && text[1] == ':')
        text.remove_prefix(2);
    if (text.empty())
        return ".";
    std::string path{text};
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

}  // namespace detail

std::string drive_form(std::string_view native)
{
    std::string text = "C:";
    if (native != "/")
        text += native;
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

}  // namespace platform
