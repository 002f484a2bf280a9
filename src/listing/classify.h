// What a line shows of an entry besides its name: the attribute flags and the type color.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "config/colors.h"
#include "platform/platform.h"

namespace listing {

// "R", "H", "S", "A", "D" where the attribute is set, "_" where it is not, in that order.
std::array<char, 5> flags(std::uint8_t attrs);

// The extension of a name: from its last "." on, or four blanks when it has none.
std::string_view extension(std::string_view name);

// The color of a file by its extension, compared in capitals, among the table's types and those the
// configuration adds; an executable file without an extension, or whose extension has no color, takes
// that of executables (.EXE); nullptr for any other type.
const std::string* type_color(std::string_view name, const config::Colors& colors, bool executable = false);

// The color of an entry by its kind where the configuration gives that kind one: a link, a dangling
// link, a pipe, a socket, a device, a set-uid program, a folder others may write to; nullptr else.
const std::string* kind_color(const platform::Entry& e, const config::Colors& colors);

}  // namespace listing
