/*
 * Checks the color table as exact terminal escape sequences. A sample of entries is compared with
 * literal strings; then one array of the whole table is walked twice, once for the shape of each
 * sequence and once for its place in the table. The second walk derives the expected colors from
 * the index, so it relies on the array's order.
 */
#include "palette/palette.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "support/regex.h"

using namespace palette;

namespace {

struct Named {
    const char* name;
    const Entry& entry;
    const char* expected;
};

const Named examples[] = {
    {"f00", f00, "\x1b[1;30;90;40m"},  // grey, like f08
    {"f08", f08, "\x1b[1;30;90;40m"},   {"f01", f01, "\x1b[0;34;40m"},    {"f06", f06, "\x1b[0;33;40m"},
    {"f07", f07, "\x1b[0;37;40m"},      {"f10", f10, "\x1b[1;32;92;40m"}, {"f11", f11, "\x1b[1;36;96;40m"},
    {"f12", f12, "\x1b[1;31;91;40m"},   {"f15", f15, "\x1b[1;37;97;40m"}, {"f100", f100, "\x1b[0;30;41m"},
    {"f104", f104, "\x1b[0;31;41m"},    {"f401", f401, "\x1b[0;34;44m"},  {"f406", f406, "\x1b[0;33;44m"},
    {"f611", f611, "\x1b[1;36;96;46m"}, {"f700", f700, "\x1b[0;30;47m"},  {"f715", f715, "\x1b[1;37;97;47m"},
};

#define ROW(b)                                                                                                    \
    f##b##00, f##b##01, f##b##02, f##b##03, f##b##04, f##b##05, f##b##06, f##b##07, f##b##08, f##b##09, f##b##10, \
        f##b##11, f##b##12, f##b##13, f##b##14, f##b##15
// Index = 16 * background + foreground, which the row test depends on. Row 0 is written out
// because ROW(0) would paste names such as f000.
const Entry all[] = {f00, f01, f02, f03, f04,    f05,    f06,    f07,    f08,    f09,    f10,   f11,
                     f12, f13, f14, f15, ROW(1), ROW(2), ROW(3), ROW(4), ROW(5), ROW(6), ROW(7)};
#undef ROW

}  // namespace

TEST(Palette, NamedEntries)
{
    for (const Named& n : examples)
        EXPECT_EQ(std::string_view{n.entry}, n.expected) << n.name;
}

TEST(Palette, NormalEntriesAreTenCharactersBrightOnesNameTheBrightColorToo)
{
    // ESC "[0;3f;4bm", or ESC "[1;3f;9f;4bm" with the same f twice.
    const std::regex normal{"\x1b\\[0;3([0-7]);4[0-7]m"}, bright{"\x1b\\[1;3([0-7]);9([0-7]);4[0-7]m"};
    for (const Entry& e : all) {
        const std::string s{std::string_view{e}};
        std::smatch m;
        if (s[2] == '0') {
            // substr(1) drops the ESC, so a failure message prints the sequence instead of
            // switching the terminal's color.
            EXPECT_TRUE(std::regex_match(s, normal)) << s.substr(1);
        } else {
            // ASSERT, because the next line reads the groups that only a match fills.
            ASSERT_TRUE(std::regex_match(s, m, bright)) << s.substr(1);
            EXPECT_EQ(m[1], m[2]) << s.substr(1);
        }
        // The bytes must also work as a C string: the terminator comes exactly where the view
        // ends.
        EXPECT_EQ(std::strlen(e.bytes), s.size());
    }
}

TEST(Palette, EachBackgroundRowHoldsItsSixteenColors)
{
    // Row b (in declaration order) is on background 4b; within it, f00 alone repeats another entry,
    // and the bright half of each row is the normal half made bright.
    std::set<std::string> distinct;
    for (std::size_t i = 0; i < std::size(all); ++i) {
        const std::string_view s = all[i];
        EXPECT_EQ(s.substr(s.size() - 3), (std::string{'4', static_cast<char>('0' + i / 16), 'm'})) << i;
        if (i % 16 >= 8) {
            // Character 5 is the digit after "3" in both forms. For i = 27 (f111) it must equal
            // that of all[19] (f103).
            EXPECT_EQ(s[5], std::string_view{all[i - 8]}[5]) << i;
        }
        distinct.insert(std::string{s});
    }
    // 8 rows of 16 make 128 entries, less one because f00 equals f08.
    EXPECT_EQ(distinct.size(), 127u);
}
