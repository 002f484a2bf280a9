// The fixed palette: one color escape string for each of 16 foregrounds and 8 backgrounds. A name is
// "f", the background digit (none for black) and the two-digit foreground index; the index counts like
// PC text attributes (black, blue, green, cyan, red, magenta, yellow, white, then the bright forms),
// the codes are ANSI. A normal color is ESC "[0;3f;4bm"; a bright one is ESC "[1;3f;9f;4bm": bold for
// terminals that brighten bold, and the bright color itself for those that do not.
#pragma once

#include <cstddef>
#include <string_view>

namespace palette {

struct Entry {
    char bytes[16];  // the sequence, then zero bytes
    std::size_t size;
    constexpr operator std::string_view() const { return {bytes, size}; }
};

constexpr Entry make(int background, int index)
{
    constexpr char ansi_digit[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};
    // f00 is grey on black like f08, not black on black.
    const bool bright = index >= 8 || (index == 0 && background == 0);
    const char fg = ansi_digit[index % 8], bg = static_cast<char>('0' + background);
    if (bright)
        return {{'\x1b', '[', '1', ';', '3', fg, ';', '9', fg, ';', '4', bg, 'm'}, 13};
    return {{'\x1b', '[', '0', ';', '3', fg, ';', '4', bg, 'm'}, 10};
}

// clang-format off
inline constexpr Entry
    f00 = make(0, 0),  f01 = make(0, 1),  f02 = make(0, 2),  f03 = make(0, 3),
    f04 = make(0, 4),  f05 = make(0, 5),  f06 = make(0, 6),  f07 = make(0, 7),
    f08 = make(0, 8),  f09 = make(0, 9),  f10 = make(0, 10), f11 = make(0, 11),
    f12 = make(0, 12), f13 = make(0, 13), f14 = make(0, 14), f15 = make(0, 15),
    f100 = make(1, 0),  f101 = make(1, 1),  f102 = make(1, 2),  f103 = make(1, 3),
    f104 = make(1, 4),  f105 = make(1, 5),  f106 = make(1, 6),  f107 = make(1, 7),
    f108 = make(1, 8),  f109 = make(1, 9),  f110 = make(1, 10), f111 = make(1, 11),
    f112 = make(1, 12), f113 = make(1, 13), f114 = make(1, 14), f115 = make(1, 15),
    f200 = make(2, 0),  f201 = make(2, 1),  f202 = make(2, 2),  f203 = make(2, 3),
    f204 = make(2, 4),  f205 = make(2, 5),  f206 = make(2, 6),  f207 = make(2, 7),
    f208 = make(2, 8),  f209 = make(2, 9),  f210 = make(2, 10), f211 = make(2, 11),
    f212 = make(2, 12), f213 = make(2, 13), f214 = make(2, 14), f215 = make(2, 15),
    f300 = make(3, 0),  f301 = make(3, 1),  f302 = make(3, 2),  f303 = make(3, 3),
    f304 = make(3, 4),  f305 = make(3, 5),  f306 = make(3, 6),  f307 = make(3, 7),
    f308 = make(3, 8),  f309 = make(3, 9),  f310 = make(3, 10), f311 = make(3, 11),
    f312 = make(3, 12), f313 = make(3, 13), f314 = make(3, 14), f315 = make(3, 15),
    f400 = make(4, 0),  f401 = make(4, 1),  f402 = make(4, 2),  f403 = make(4, 3),
    f404 = make(4, 4),  f405 = make(4, 5),  f406 = make(4, 6),  f407 = make(4, 7),
    f408 = make(4, 8),  f409 = make(4, 9),  f410 = make(4, 10), f411 = make(4, 11),
    f412 = make(4, 12), f413 = make(4, 13), f414 = make(4, 14), f415 = make(4, 15),
    f500 = make(5, 0),  f501 = make(5, 1),  f502 = make(5, 2),  f503 = make(5, 3),
    f504 = make(5, 4),  f505 = make(5, 5),  f506 = make(5, 6),  f507 = make(5, 7),
    f508 = make(5, 8),  f509 = make(5, 9),  f510 = make(5, 10), f511 = make(5, 11),
    f512 = make(5, 12), f513 = make(5, 13), f514 = make(5, 14), f515 = make(5, 15),
    f600 = make(6, 0),  f601 = make(6, 1),  f602 = make(6, 2),  f603 = make(6, 3),
    f604 = make(6, 4),  f605 = make(6, 5),  f606 = make(6, 6),  f607 = make(6, 7),
    f608 = make(6, 8),  f609 = make(6, 9),  f610 = make(6, 10), f611 = make(6, 11),
    f612 = make(6, 12), f613 = make(6, 13), f614 = make(6, 14), f615 = make(6, 15),
    f700 = make(7, 0),  f701 = make(7, 1),  f702 = make(7, 2),  f703 = make(7, 3),
    f704 = make(7, 4),  f705 = make(7, 5),  f706 = make(7, 6),  f707 = make(7, 7),
    f708 = make(7, 8),  f709 = make(7, 9),  f710 = make(7, 10), f711 = make(7, 11),
    f712 = make(7, 12), f713 = make(7, 13), f714 = make(7, 14), f715 = make(7, 15);
// clang-format on

// The colors of the program's own texts.
inline constexpr const Entry& plain = f07;  // normal white on black: plain text and the reset after every colored piece
inline constexpr const Entry& bright_green = f10;
inline constexpr const Entry& bright_cyan = f11;
inline constexpr const Entry& bright_red = f12;
inline constexpr const Entry& bright_white = f15;
inline constexpr const Entry& bright_cyan_on_cyan = f611;

}  // namespace palette
