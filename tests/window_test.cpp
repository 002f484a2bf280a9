/*
 * Checks byte for byte what the single and double frame functions send to a screen of a chosen
 * size, and that they end the program when a frame does not fit. The tests go through one helper,
 * which prepares the fake platform, draws, and hands back the output with a flag for an aborted
 * end. The fake's state is global, so what a test reads from it directly belongs to the latest
 * draw.
 */
#include "console/window.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "console/output.h"
#include "support/escapes.h"
#include "support/fake_platform.h"

namespace {

using esc::clear, esc::f07, esc::f12;

using Window = void (*)(int, int, int, int, std::string_view);

// Draws on a screen of the given size; the output and whether the program was ended.
std::pair<std::string, bool> draw(Window w, int cols, int rows, int left, int top, int right, int bottom,
                                  std::string_view color = f12)
{
    // The reset has to precede the screen size, and it keeps output and sounds of an earlier draw
    // out of this one.
    fake::reset();
    fake::state().screen = {cols, rows};
    bool aborted = false;
    try {
        w(left, top, right, bottom, color);
    } catch (const fake::Exit& e) {
        aborted = e.aborted;
    }
    // Needed after a normal return and after an exit alike: text still buffered would be missing
    // from the fake's output.
    out::flush();
    return {fake::state().out, aborted};
}

// Row first and counted from 1, while the frame functions take left before top, counted from 0:
// left 10, top 5 is at(6, 11).
std::string at(int row, int col) { return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H"; }

}  // namespace

TEST(Window, SmallestFrame)
{
    // Columns 10 to 13 give three characters a line (right - left), but rows 5 to 8 give four
    // lines (bottom - top + 1).
    const auto [single, a1] = draw(console::single_frame, 80, 25, 10, 5, 13, 8);
    EXPECT_FALSE(a1);
    EXPECT_EQ(single, clear + clear + at(6, 11) + f12 + "\xDA\xC4\xBF" + at(7, 11) + f12 + "\xB3 \xB3" + at(8, 11) +
                          f12 + "\xB3 \xB3" + at(9, 11) + f12 + "\xC0\xC4\xD9" + f07);
    const auto [dbl, a2] = draw(console::double_frame, 80, 25, 10, 5, 13, 8);
    EXPECT_FALSE(a2);
    EXPECT_EQ(dbl, clear + clear + at(6, 11) + f12 + "\xC9\xCD\xBB" + at(7, 11) + f12 + "\xBA \xBA" + at(8, 11) + f12 +
                       "\xBA \xBA" + at(9, 11) + f12 + "\xC8\xCD\xBC" + f07);
    EXPECT_TRUE(fake::state().sounds.empty());
}

TEST(Window, WholeScreen)
{
    // A plain letter as the color can be counted in the output.
    const auto [s, aborted] = draw(console::single_frame, 80, 25, 0, 0, 79, 24, "C");
    EXPECT_FALSE(aborted);
    EXPECT_NE(s.find(at(1, 1) + "C\xDA" + std::string(77, '\xC4') + "\xBF" + at(2, 1)), std::string::npos);
    EXPECT_NE(s.find(at(25, 1) + "C\xC0" + std::string(77, '\xC4') + "\xD9" + f07), std::string::npos);
    EXPECT_EQ(std::count(s.begin(), s.end(), 'C'), 25);  // the color goes before every line
    EXPECT_EQ(std::count(s.begin(), s.end(), '\xB3'), 2 * 23);
}

TEST(Window, RefusedFrames)
{
    // Both differences must be at least 3: 10 to 13 passes, 10 to 12 does not.
    const struct {
        const char* why;
        int cols, rows, left, top, right, bottom;
    } rows[] = {
        {"right edge off the screen", 80, 25, 0, 0, 80, 24},
        {"bottom off the screen", 80, 25, 0, 0, 79, 25},
        {"too narrow", 80, 25, 10, 5, 12, 8},
        {"too low", 80, 25, 10, 5, 13, 7},
        {"negative left", 80, 25, -1, 5, 13, 8},
        {"negative top", 80, 25, 10, -1, 13, 8},
        {"small screen", 40, 10, 0, 0, 40, 9},
        {"no screen", 0, 0, 0, 0, 3, 3},
    };
    for (const auto& r : rows) {
        for (Window w : {console::single_frame, console::double_frame}) {
            const auto [s, aborted] = draw(w, r.cols, r.rows, r.left, r.top, r.right, r.bottom);
            EXPECT_TRUE(aborted) << r.why;
            // The octal escape is needed because a hex one would take the following "e" as another
            // digit.
            EXPECT_EQ(s, clear + clear + "\n\n" + f12 + "     Unsinnige Ma\341e f\x81r das anzuzeigende Fenster!" +
                             f07 + esc::reset)
                << r.why;
            EXPECT_EQ(fake::state().sounds, (std::vector<fake::Sound>{{886, 1000}})) << r.why;
            // The message is shown first, the colors go back after the tone.
            EXPECT_EQ(fake::state().out_at_sound, s.size() - f07.size() - esc::reset.size()) << r.why;
        }
    }
}

TEST(Window, AcceptedOnOtherScreens)
{
    EXPECT_FALSE(draw(console::double_frame, 40, 10, 0, 0, 39, 9).second);
    EXPECT_FALSE(draw(console::single_frame, 4, 4, 0, 0, 3, 3).second);  // the smallest screen that holds one
}

TEST(Window, WideScreenHasNoLineLimit)
{
    // 296 characters a line; columns beyond 255 reach the cursor sequence modulo 256.
    const auto [s, aborted] = draw(console::single_frame, 300, 10, 3, 0, 299, 9, "");
    EXPECT_FALSE(aborted);
    EXPECT_NE(s.find(at(1, 4) + "\xDA" + std::string(294, '\xC4') + "\xBF"), std::string::npos);
    // Left 260 is column 261 counted from 1, and 261 - 256 = 5.
    const auto [wrapped, a2] = draw(console::single_frame, 300, 10, 260, 0, 299, 9, "");
    EXPECT_FALSE(a2);
    EXPECT_TRUE(wrapped.starts_with(clear + clear + at(1, 5)));
}
