/*
 * Draws a window border around a blank inside. The two public functions differ in the set of box
 * characters they hand to frame, which clears and measures the screen, then draws from the top
 * line down. A rectangle that fits turns down ends in refuse, which does not return, so no part of
 * it is drawn.
 */
#include "console/window.h"

#include <cstdint>
#include <string>

#include "console/console.h"
#include "console/output.h"
#include "lang/texts.h"
#include "palette/palette.h"
#include "platform/platform.h"

namespace console {

namespace {

// Box characters in code page 850.
struct Box {
    char top_left, top_right, bottom_left, bottom_right, horizontal, vertical;
};
constexpr Box single_box{'\xDA', '\xBF', '\xC0', '\xD9', '\xC4', '\xB3'};
constexpr Box double_box{'\xC9', '\xBB', '\xC8', '\xBC', '\xCD', '\xBA'};

bool fits(int left, int top, int right, int bottom, platform::ScreenSize screen)
{
    const int W = screen.cols, H = screen.rows;
    // On a screen of 80 by 25, right is at most 79 and bottom at most 24; since lines end at
    // column right - 1, the frame leaves column 79 free.
    return left >= 0 && left + 4 <= W && right >= 3 && right + 1 <= W && top >= 0 && top + 4 <= H && bottom >= 3 &&
           bottom + 1 <= H && right - left >= 3 && bottom - top >= 3;
}

[[noreturn]] void refuse()
{
    out::put("\n\n");
    out::put_color(palette::bright_red);
    out::put(lang::frame_refusal);
    fail(Failure::refusal);
}

void line(int left, int row, std::string_view color, const std::string& text)
{
    move_cursor(static_cast<std::uint8_t>(left), static_cast<std::uint8_t>(row));
    out::put_color(color);
    out::put(text);
}

void frame(int left, int top, int right, int bottom, std::string_view color, const Box& box)
{
    clear_screen();
    if (!fits(left, top, right, bottom, clear_and_measure()))
        refuse();
    // left 10 and right 20 give n = 8 and lines of 10 characters, columns 10 to 19. fits has
    // ensured right - left >= 3, so n is at least 1 and the cast cannot wrap.
    const auto n = static_cast<std::size_t>(right - left - 2);
    const std::string edge(n, box.horizontal);
    line(left, top, color, box.top_left + edge + box.top_right);
    // The std::string between the two characters makes + join text; two chars side by side would
    // be added as numbers.
    const std::string middle = box.vertical + std::string(n, ' ') + box.vertical;
    for (int r = top + 1; r < bottom; ++r)
        line(left, r, color, middle);
    line(left, bottom, color, box.bottom_left + edge + box.bottom_right);
    // The frame's color would otherwise carry over to whatever is written next.
    out::put_color(palette::plain);
}

}  // namespace

void single_frame(int left, int top, int right, int bottom, std::string_view color)
{
    frame(left, top, right, bottom, color, single_box);
}

void double_frame(int left, int top, int right, int bottom, std::string_view color)
{
    frame(left, top, right, bottom, color, double_box);
}

}  // namespace console
