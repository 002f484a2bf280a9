#include "listing/page.h"

#include <gtest/gtest.h>

#include <sstream>

#include "console/output.h"
#include "platform/snapshot_writer.h"
#include "support/escapes.h"
#include "support/fake_platform.h"

using namespace platform;

namespace {

const std::string& W = esc::f07;
const std::string prompt = W + "Press any key to continue or  ESC  to quit.  (Help: kw -h)";
const std::string header = W + "(Continuing C:\\dir)";
using esc::clear;

// The output so far as short tokens: a line's name, "P" for the prompt, "H" for a header after a clear,
// "E" for the prompt erased.
std::vector<std::string> tokens()
{
    out::flush();
    std::vector<std::string> tokens;
    std::istringstream lines(fake::state().out);
    for (std::string line; std::getline(lines, line);) {
        if (line == esc::reset)  // the terminal's own colors, given back at the run's end
            continue;
        if (const std::string erase = "\x1b[1A\r\x1b[J"; line.starts_with(erase)) {  // the prompt taken away
            tokens.push_back("E");
            line.erase(0, erase.size());
            if (line.empty() || line == esc::reset)
                continue;
        }
        if (line == prompt)
            tokens.push_back("P");
        else if (line == clear + header)
            tokens.push_back("H");
        else
            tokens.push_back(line.substr(line.rfind(' ') + 1, line.size() - line.rfind(' ') - 1 - W.size()));
    }
    return tokens;
}

// "d7" as "d007", so that the listing order is the order of the numbers.
std::string numbered(const char* prefix, int i)
{
    const std::string digits = std::to_string(i);
    return std::string(prefix).append(3 - std::min<std::size_t>(3, digits.size()), '0').append(digits);
}

// Lists C:\dir of the fake snapshot on a screen of the given size to the end of the run, which the
// listing ends with status 0.
void list(platform::ScreenSize screen, const config::Colors& colors = {}, const lang::Catalog& cat = lang::english,
          int status = 0)
{
    EXPECT_EQ(fake::exit_status([&] {
                  listing::list_directory({"C:\\dir", "C:\\dir", false, screen, colors, cat});
              }),
              status);
}

// The listing of dirs directories d001.. and files files f001.. on a screen of the given rows, with the keys
// given; the output as a list of short tokens: "d003" for a directory line, "f007" for a file line,
// "P" for the prompt, "H" for a header after a clear.
std::vector<std::string> page(int rows, int dirs, int files, std::deque<int> keys)
{
    fake::reset();
    for (int i = 1; i <= dirs; ++i)
        platform::detail::add(*fake::state().snapshot, numbered("d", i), attr_directory, 0, 0);
    for (int i = 1; i <= files; ++i)
        platform::detail::add(*fake::state().snapshot, numbered("f", i), attr_archive, 0, 0);
    fake::state().keys = std::move(keys);
    fake::state().screen = {80, rows};
    list({80, rows});
    return tokens();
}

std::vector<std::string> seq(const char* prefix, int from, int to)
{
    std::vector<std::string> v;
    for (int i = from; i <= to; ++i)
        v.push_back(numbered(prefix, i));
    return v;
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<std::string> P{"P"}, H{"H"}, E{"E"};

}  // namespace

using Page = fake::Fresh;

TEST_F(Page, TwentyFiveRows)
{
    // 23 lines and the prompt; then the header, 22 lines and the prompt; the counter runs across passes.
    EXPECT_EQ(page(25, 10, 40, {' ', ' '}),
              seq("d", 1, 10) + seq("f", 1, 13) + P + H + seq("f", 14, 35) + P + H + seq("f", 36, 40));
}

TEST_F(Page, LastLineFillsThePage)
{
    EXPECT_EQ(page(25, 0, 23, {' '}), seq("f", 1, 23) + P + H);
    EXPECT_EQ(fake::state().keys_read, 1);
}

TEST_F(Page, FirstFileLineCompletesTheDirectoryPage)
{
    EXPECT_EQ(page(5, 2, 2, {27}), seq("d", 1, 2) + seq("f", 1, 1) + P + E);
}

TEST_F(Page, EscDuringTheDirectoryPassListsNoFile) { EXPECT_EQ(page(5, 6, 4, {27}), seq("d", 1, 3) + P + E); }

TEST_F(Page, NoKeyToReadListsTheRestUnpaged)
{
    EXPECT_EQ(page(5, 0, 9, {}), seq("f", 1, 3) + P + E + seq("f", 4, 9));
    EXPECT_EQ(fake::state().keys_read, 1);
}

TEST_F(Page, QQuitsLikeEsc)
{
    // As less and more have it; any other letter goes on.
    for (const int key : {'q', 'Q'})
        EXPECT_EQ(page(5, 0, 9, {key}), seq("f", 1, 3) + P + E) << char(key);
    EXPECT_EQ(page(5, 0, 4, {'w'}), seq("f", 1, 3) + P + H + seq("f", 4, 4));
}

TEST_F(Page, ThePromptIsGivenToBeDrawnAgainAfterAStop)
{
    page(5, 0, 9, {27});
    EXPECT_EQ(fake::state().again_at_key, "\x1b[0;37;40mPress any key to continue or  ESC  to quit.  (Help: kw -h)\n");
}

TEST_F(Page, AnyOtherKeyGoesOn)
{
    // Ctrl+C, Enter and the first code of a longer key sequence all turn the page.
    EXPECT_EQ(page(4, 0, 4, {3, '\r', 0}), seq("f", 1, 2) + P + H + seq("f", 3, 3) + P + H + seq("f", 4, 4) + P + H);
}

TEST_F(Page, SmallScreens)
{
    for (int rows : {1, 2, 3})
        EXPECT_EQ(page(rows, 1, 1, {' ', ' '}), seq("d", 1, 1) + P + H + seq("f", 1, 1) + P + H) << rows;
}

TEST_F(Page, NoScreenNoPrompt)
{
    EXPECT_EQ(page(0, 3, 100, {}), seq("d", 1, 3) + seq("f", 1, 100));
    EXPECT_EQ(fake::state().keys_read, 0);
}

TEST_F(Page, UnknownStatusLinesAreNotCounted)
{
    auto& s = *fake::state().snapshot;
    platform::detail::add(s, "a", attr_archive, 0, 0);
    platform::detail::add(s, "a_bad", 0, 0, 0, EACCES);
    platform::detail::add(s, "b", attr_archive, 0, 0);
    platform::detail::add(s, "c", attr_archive, 0, 0);
    fake::state().keys = {27};
    fake::state().screen = {80, 4};
    list({80, 4}, {}, lang::english, 1);  // a_bad has no status: the run fails
    out::flush();
    const std::string& text = fake::state().out;
    EXPECT_NE(text.find("a_bad"), std::string::npos);
    EXPECT_NE(text.find("  b" + W + "\n" + prompt), std::string::npos);
    EXPECT_EQ(text.find("  c"), std::string::npos);
}

TEST_F(Page, GermanPromptAndHeader)
{
    for (const char* n : {"a", "b", "c"})
        platform::detail::add(*fake::state().snapshot, n, attr_archive, 0, 0);
    fake::state().keys = {' '};
    fake::state().screen = {80, 4};
    list({80, 4}, {}, lang::german);
    out::flush();
    EXPECT_NE(fake::state().out.find(W + "Mit  ESC  beenden oder  weiter  mit irgendeiner Taste    (Hilfe: kv -h)\n" +
                                     clear + W + "(Fortsetzung von C:\\dir)\n"),
              std::string::npos);
}

TEST_F(Page, LinesThatWrapFillTheirRows)
{
    // 40 columns: the prompt takes two rows, so a page of 10 rows holds 7 rows of lines. A file line
    // is 19 columns before its name; each name here is its letter and x's up to the width given.
    const struct {
        char letter;
        std::size_t line_width;  // rows at 40 columns: (width + 39) / 40
    } entries[] = {{'a', 40}, {'b', 41}, {'c', 120}, {'d', 80}, {'e', 1}, {'f', 320}, {'g', 30}};
    for (const auto& e : entries)
        platform::detail::add(*fake::state().snapshot,
                              std::string(1, e.letter).append(std::max<std::size_t>(e.line_width, 20) - 20, 'x'),
                              attr_archive, 0, 0);
    fake::state().screen = {40, 10};
    fake::state().keys = {' ', ' ', ' '};
    list({40, 10});
    std::vector<std::string> got;
    for (const std::string& t : tokens())
        got.push_back(t.substr(0, 1));
    // d would not fit beside a, b and c; f is taller than a page and takes one of its own.
    EXPECT_EQ(got, (std::vector<std::string>{"a", "b", "c", "P", "H", "d", "e", "P", "H", "f", "P", "H", "g"}));
}

TEST_F(Page, TheScreenIsMeasuredAgainAtEveryPrompt)
{
    for (int i = 1; i <= 6; ++i)
        platform::detail::add(*fake::state().snapshot, numbered("f", i), attr_archive, 0, 0);
    fake::state().screen = {80, 6};
    fake::state().resizes = {{80, 4}};  // made smaller while the first prompt waits
    fake::state().keys = {' ', ' ', ' '};
    list({80, 6});
    EXPECT_EQ(tokens(), seq("f", 1, 4) + P + H + seq("f", 5, 5) + P + H + seq("f", 6, 6) + P + H);
}

TEST_F(Page, ASignalAtThePromptGivesTheColorsBackOnlyWhenThereAreAny)
{
    for (bool colors : {true, false}) {
        fake::reset();
        out::set_mode({{out::Charset::cp850}, colors});
        for (const char* n : {"a", "b", "c"})
            platform::detail::add(*fake::state().snapshot, n, attr_archive, 0, 0);
        fake::state().screen = {80, 4};
        fake::state().keys = {27};
        list({80, 4});
        EXPECT_EQ(fake::state().restore_at_key, colors ? "\x1b[0m\x1b[J" : "") << colors;
    }
}
