// The escape sequences that the tests expect, written out byte for byte rather than taken from the
// program's palette, so that a wrong palette entry is caught. Named like the palette's entries: "f",
// the background digit (none for black) and the foreground index.
#pragma once

#include <algorithm>
#include <string>

namespace esc {

inline const std::string f07 = "\x1b[0;37;40m";      // plain text and the reset after colored pieces
inline const std::string f10 = "\x1b[1;32;92;40m";   // bright green
inline const std::string f11 = "\x1b[1;36;96;40m";   // bright cyan
inline const std::string f12 = "\x1b[1;31;91;40m";   // bright red
inline const std::string f15 = "\x1b[1;37;97;40m";   // bright white
inline const std::string f611 = "\x1b[1;36;96;46m";  // bright cyan on cyan
// A cleared screen is plain white on black.
inline const std::string clear = f07 + "\x1b[2J\x1b[H";
// The terminal's own colors back, at the end of every run that wrote a color, and the rest of the
// screen cleared in them.
inline const std::string reset = "\x1b[0m\x1b[J";

// A name as a terminal is sent it: each run of "?" that stands for bytes not shown in reverse video.
inline std::string marked(const std::string& name)
{
    std::string out;
    for (std::size_t i = 0; i < name.size();) {
        if (name[i] != '?') {
            out += name[i++];
            continue;
        }
        const std::size_t end = std::min(name.find_first_not_of('?', i), name.size());
        out.append("\x1b[7m").append(name, i, end - i).append("\x1b[27m");
        i = end;
    }
    return out;
}

}  // namespace esc
