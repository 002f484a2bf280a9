// Framed windows: a rectangle of box characters on a cleared screen, its inside filled with blanks.
#pragma once

#include <string_view>

namespace console {

// Columns left to right - 1 and rows top to bottom, 0-based; color is written in front of every line.
// A frame smaller than 3 columns by 4 lines, or one that does not fit the screen, is refused: a
// message and a tone, then the program ends abnormally.
void single_frame(int left, int top, int right, int bottom, std::string_view color);  // single lines
void double_frame(int left, int top, int right, int bottom, std::string_view color);  // double lines

}  // namespace console
