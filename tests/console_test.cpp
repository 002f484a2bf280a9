/*
 * Compares the exact bytes that the console functions send to standard output, and the tones they
 * ask for, with expected values on a fake platform. Output is buffered, so a text shows up in
 * fake::state().out only after a flush; written() resets the state, runs one function, flushes and
 * returns those bytes. The tone tests read the recorded sounds instead, and the count of bytes
 * already out when a sound was made.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include <functional>

#include "console/output.h"
#include "support/fake_platform.h"

namespace {

// What f writes to standard output.
std::string written(const std::function<void()>& f)
{
    fake::reset();
    f();
    out::flush();
    return fake::state().out;
}

}  // namespace

using Console = fake::Fresh;

TEST_F(Console, Sequences)
{
    using namespace console;
    const struct {
        const char* name;
        std::function<void()> write;
        // The position is counted from 0 with the column first, the sequence from 1 with the row
        // first: move_cursor(79, 24) gives 25;80. 255 must become 256 and not wrap to 0.
        const char* expected;
    } rows[] = {
        {"clear_screen", clear_screen, "\x1b[0;37;40m\x1b[2J\x1b[H"},
        {"move_cursor 0 0", [] { move_cursor(0, 0); }, "\x1b[1;1H"},
        {"move_cursor 79 24", [] { move_cursor(79, 24); }, "\x1b[25;80H"},
        {"move_cursor 255 255", [] { move_cursor(255, 255); }, "\x1b[256;256H"},
        {"move_cursor 9 4", [] { move_cursor(9, 4); }, "\x1b[5;10H"},
        {"cursor_up 12", [] { cursor_up(12); }, "\x1b[12A"},
        {"cursor_down 3", [] { cursor_down(3); }, "\x1b[3B"},
        {"cursor_right 255", [] { cursor_right(255); }, "\x1b[255C"},
        {"cursor_left 0", [] { cursor_left(0); }, "\x1b[0D"},
        {"save_cursor", save_cursor, "\x1b[s"},
        {"restore_cursor", restore_cursor, "\x1b[u"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(written(r.write), r.expected) << r.name;
}

TEST_F(Console, ScreenSizeQueriesClearFirst)
{
    fake::state().screen = {80, 25};
    EXPECT_EQ(console::clear_and_measure().rows, 25);
    const platform::ScreenSize size = console::clear_and_measure();
    out::flush();
    EXPECT_EQ(size.cols, 80);
    EXPECT_EQ(size.rows, 25);
    EXPECT_EQ(fake::state().out, "\x1b[0;37;40m\x1b[2J\x1b[H\x1b[0;37;40m\x1b[2J\x1b[H");

    fake::state().screen = {0, 0};  // not a terminal
    EXPECT_EQ(console::clear_and_measure().rows, 0);
}

TEST_F(Console, TonesFlushFirstAndPassValuesThrough)
{
    out::put("before");
    console::tone();
    console::tone(12345, 7);
    console::two_tones(440, 100, 880, 100);
    EXPECT_EQ(fake::state().out_at_sound, 6u);
    // tone() without arguments plays 443 for 200, and two_tones puts a rest of {0, 2} between its
    // tones.
    const std::vector<fake::Sound> expected{{443, 200}, {12345, 7}, {440, 100}, {0, 2}, {880, 100}};
    EXPECT_EQ(fake::state().sounds, expected);
}

TEST_F(Console, FailureToneRisesThenHolds)
{
    out::put("message");
    console::failure_tone();
    std::vector<fake::Sound> expected;
    // Fifteen steps from 100 to 1500, a rest after each, and the held 1600 make 31 sounds.
    for (int i = 1; i <= 15; ++i) {
        expected.push_back({100 * i, 50});
        expected.push_back({0, 15});
    }
    expected.push_back({1600, 250});
    EXPECT_EQ(fake::state().sounds, expected);
    EXPECT_EQ(fake::state().out_at_sound, 7u);
}

// Only blanks go, at both ends; a tab or a line break stays.
TEST_F(Console, Strip)
{
    const struct {
        const char* in;
        const char* out;
    } rows[] = {
        {"  a b  ", "a b"}, {"   ", ""}, {"", ""}, {"\tx ", "\tx"}, {"x", "x"}, {" \n ", "\n"},
    };
    for (const auto& r : rows) {
        std::string s = r.in;
        console::trim_blanks(s);
        EXPECT_EQ(s, r.out) << '"' << r.in << '"';
    }
}
