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

TEST(Console, Sequences)
{
    using namespace console;
    const struct {
        const char* name;
        std::function<void()> write;
        const char* expected;
    } rows[] = {
        {"clrscr", clrscr, "\x1b[2J\x1b[H"},
        {"gotoxy 0 0", [] { gotoxy(0, 0); }, "\x1b[1;1H"},
        {"gotoxy 79 24", [] { gotoxy(79, 24); }, "\x1b[25;80H"},
        {"gotoxy 255 255", [] { gotoxy(255, 255); }, "\x1b[256;256H"},
        {"gotoxy 9 4", [] { gotoxy(9, 4); }, "\x1b[5;10H"},
        {"csr_up 12", [] { csr_up(12); }, "\x1b[12A"},
        {"csr_down 3", [] { csr_down(3); }, "\x1b[3B"},
        {"csr_right 255", [] { csr_right(255); }, "\x1b[255C"},
        {"csr_left 0", [] { csr_left(0); }, "\x1b[0D"},
        {"saveXY", saveXY, "\x1b[s"},
        {"restoreXY", restoreXY, "\x1b[u"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(written(r.write), r.expected) << r.name;
}

TEST(Console, ScreenSizeQueriesClearFirst)
{
    fake::reset();
    fake::state().screen = {80, 25};
    EXPECT_EQ(console::ZeilenZ(), 25);
    EXPECT_EQ(console::nz, 25);
    const platform::ScreenSize size = console::OS2winSZ();
    out::flush();
    EXPECT_EQ(size.cols, 80);
    EXPECT_EQ(size.rows, 25);
    EXPECT_EQ(fake::state().out, "\x1b[2J\x1b[H\x1b[2J\x1b[H");

    fake::state().screen = {0, 0};  // not a terminal
    EXPECT_EQ(console::ZeilenZ(), 0);
}

TEST(Console, TonesFlushFirstAndPassValuesThrough)
{
    fake::reset();
    out::put("before");
    console::ton();
    console::ton1(12345, 7);
    console::ton2(440, 100, 880, 100);
    EXPECT_EQ(fake::state().out_at_sound, 6u);
    const std::vector<fake::Sound> expected{{443, 200}, {12345, 7}, {440, 100}, {0, 2}, {880, 100}};
    EXPECT_EQ(fake::state().sounds, expected);
}

TEST(Console, FailureToneRisesThenHolds)
{
    fake::reset();
    out::put("message");
    console::failure_tone();
    std::vector<fake::Sound> expected;
    for (int i = 1; i <= 15; ++i) {
        expected.push_back({100 * i, 50});
        expected.push_back({0, 15});
    }
    expected.push_back({1600, 250});
    EXPECT_EQ(fake::state().sounds, expected);
    EXPECT_EQ(fake::state().out_at_sound, 7u);
}

TEST(Console, Strip)
{
    const struct {
        const char* in;
        const char* out;
    } rows[] = {
        {"  a b  ", "a b"}, {"   ", ""}, {"", ""}, {"\tx ", "\tx"}, {"x", "x"}, {" \n ", "\n"},
    };
    for (const auto& r : rows) {
        std::string s = r.in;
        console::strip(s);
        EXPECT_EQ(s, r.out) << '"' << r.in << '"';
    }
}
