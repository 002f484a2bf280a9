// The texts that are the same in both editions, kept byte for byte as the program has always
// written them.
#pragma once

#include <string_view>

namespace lang {

// Directory lines carry this in place of a size.
inline constexpr std::string_view dir_tag = "DIR";
// The line of an entry whose status cannot be had, before its name; the "2" is part of the text.
inline constexpr std::string_view cannot_stat = "cannot stat2 ";
// Before the system's error text on standard error, for that entry.
inline constexpr std::string_view stat_error = "fstat: ";
// In place of a date column that cannot show the real date: as wide, and not to be read as a date.
inline constexpr std::string_view unknown_date = "??.??.????   ??:??:?? ";
// A frame window that does not fit; German in both editions, in code page 850 (\341 is ß, \x81 ü).
inline constexpr std::string_view frame_refusal = "     Unsinnige Ma\341e f\x81r das anzuzeigende Fenster!";

}  // namespace lang
