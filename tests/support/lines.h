// The expected bytes of listing lines, built the way a reader of the listing describes them.
#pragma once

#include <string>

#include "support/escapes.h"

namespace lines {

using esc::f07, esc::f15;

// A directory line: "DIR" ends in column 10 (32 with the date column), then flags and name.
inline std::string dir(const std::string& color, const std::string& name, const std::string& flags = "____D",
                       bool with_dates = false)
{
    return std::string(with_dates ? 29 : 7, ' ') + color + "DIR" + f07 + "  " + f15 + flags + "  " + color + name +
           f07 + "\n";
}

// A file line: the size right-aligned in ten columns, flags, name in its type color.
inline std::string file(const std::string& size, const std::string& name, const std::string& color,
                        const std::string& flags = "___A_")
{
    const std::string field = size.size() < 10 ? std::string(10 - size.size(), ' ') + size : size;
    return field + "  " + f15 + flags + f07 + "  " + color + name + f07 + "\n";
}

}  // namespace lines
