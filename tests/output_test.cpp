#include "console/output.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "console/window.h"
#include "support/fake_platform.h"

namespace {

using Output = fake::Fresh;

std::string written_in(out::Charset::Kind charset, void (*write)(std::string_view), std::string_view text)
{
    fake::reset();
    out::set_mode({{charset}, true});
    write(text);
    out::flush();
    return fake::state().out;
}

// put_printable(name) in mode writes shown, where each byte takes a column: the width functions
// must say so too, also on a screen so narrow that the name wraps.
void expect_shown(const out::Mode& mode, std::string_view name, std::string_view shown)
{
    fake::reset();
    out::set_mode(mode);
    out::put_printable(name);
    out::flush();
    EXPECT_EQ(fake::state().out, shown);
    EXPECT_EQ(out::printable_width(name), shown.size()) << shown;
    out::Rows name_rows{3}, shown_rows{3};
    out::advance_printable(name_rows, name);
    shown_rows.cells(shown.size());
    EXPECT_EQ(name_rows.rows, shown_rows.rows) << shown;
    EXPECT_EQ(name_rows.col, shown_rows.col) << shown;
}

// The UTF-8 bytes of a character from U+0800 to U+FFFF.
std::string utf8_of(char32_t c)
{
    return {static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3F)),
            static_cast<char>(0x80 | (c & 0x3F))};
}

}  // namespace

TEST_F(Output, NamesCannotSteerTheTerminal)
{
    fake::state().utf8 = true;
    const struct {
        std::string_view name;
        std::string_view utf8;
        std::size_t utf8_width;
        std::string_view cp850;
    } rows[] = {
        {"plain.txt", "plain.txt", 9, "plain.txt"},
        {"tab\there", "tab?here", 8, "tab?here"},
        {"del\x7f", "del?", 4, "del?"},
        {"esc\x1b[2J", "esc?[2J", 7, "esc?[2J"},
        {"csi\xC2\x9B"
         "2J",
         "csi??2J", 7,
         "csi\xC2\x9B"
         "2J"},  // U+009B, CSI
        {"c1\xC2\x80", "c1??", 4, "c1\xC2\x80"},
        {"c1\xC2\x9F", "c1??", 4, "c1\xC2\x9F"},              // U+009F, the last C1 control
        {"nbsp\xC2\xA0", "nbsp\xC2\xA0", 5, "nbsp\xC2\xA0"},  // U+00A0, the first letter after them
        {"lone\x9B", "lone?", 5, "lone\x9B"},
        {"\xFF\xFE", "??", 2, "\xFF\xFE"},
        {"overlong\xC0\xAF", "overlong??", 10, "overlong\xC0\xAF"},
        {"nul\xE0\x80\x80", "nul???", 6, "nul\xE0\x80\x80"},
        {"surrogate\xED\xB2\x80", "surrogate???", 12, "surrogate\xED\xB2\x80"},
        {"past\xF4\x90\x80\x80", "past????", 8, "past\xF4\x90\x80\x80"},
        {"cut\xE6\x97", "cut??", 5, "cut\xE6\x97"},
        {"caf\xC3\xA9", "caf\xC3\xA9", 4, "caf\xC3\xA9"},
        {"e\xCC\x81", "e\xCC\x81", 1, "e\xCC\x81"},  // a combining accent takes no column
        {"\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5\xE6\x9C\xAC", 4, "\xE6\x97\xA5\xE6\x9C\xAC"},  // wide
        {"\xF0\x9F\x98\x80!", "\xF0\x9F\x98\x80!", 3, "\xF0\x9F\x98\x80!"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(written_in(out::Charset::utf8, out::put_printable, r.name), r.utf8) << r.utf8;
        EXPECT_EQ(out::printable_width(r.name), r.utf8_width) << r.utf8;
        EXPECT_EQ(written_in(out::Charset::cp850, out::put_printable, r.name), r.cp850) << r.utf8;
        EXPECT_EQ(out::printable_width(r.name), r.cp850.size()) << r.utf8;  // a column a byte
    }
}

TEST_F(Output, OtherSetsShowNoneOfTheirC1Controls)
{
    // In ISO 8859 every byte from 0x80 to 0x9F is a C1 control, which is what Mode has unless told
    // otherwise; CP1252 has letters there and leaves five bytes undefined.
    const out::Mode latin1{{out::Charset::other}, true};
    out::Mode cp1252 = latin1;
    cp1252.charset.c1_controls.reset();
    for (const unsigned b : {0x81u, 0x8Du, 0x8Fu, 0x90u, 0x9Du})
        cp1252.charset.c1_controls.set(b - 0x80);
    const struct {
        std::string_view name, latin1, cp1252;
    } rows[] = {
        {"raw_\x9b"
         "31m",
         "raw_?31m",
         "raw_\x9b"
         "31m"},  // CSI on an 8-bit terminal; an angle quote in CP1252
        {"\x80"
         "10",
         "?10",
         "\x80"
         "10"},  // the euro sign in CP1252
        {"\x81\x8D\x8F\x90\x9D", "?????", "?????"},
        {"\x84\x9F", "??", "\x84\x9F"},
        {"caf\xE9 \xA0\xFF", "caf\xE9 \xA0\xFF", "caf\xE9 \xA0\xFF"},  // the letters from 0xA0 up
        {"csi\xC2\x9B"
         "2J",
         "csi\xC2?2J",
         "csi\xC2\x9B"
         "2J"},  // UTF-8's CSI is a letter and a control here
        {"esc\x1b[2J\x7f", "esc?[2J?", "esc?[2J?"},
    };
    for (const auto& r : rows) {
        expect_shown(latin1, r.name, r.latin1);
        expect_shown(cp1252, r.name, r.cp1252);
    }
}

TEST_F(Output, BidirectionalControlsAreNotShownInUtf8)
{
    const out::Mode utf8{{out::Charset::utf8}, true};
    // The embeddings, overrides and isolates: one "?" a byte, as a C1 control; in code page 850 their
    // bytes are letters.
    constexpr char32_t hidden[] = {0x202A, 0x202B, 0x202C, 0x202D, 0x202E, 0x2066, 0x2067, 0x2068, 0x2069};
    for (const char32_t c : hidden) {
        const std::string name = std::string("a").append(utf8_of(c)).append("b");
        expect_shown(utf8, name, "a???b");
        expect_shown({{out::Charset::cp850}, true}, name, name);
    }
    // Their neighbours are shown, a column each.
    for (const char32_t c : {U'\x2029', U'\x202F', U'\x2065', U'\x206A'}) {
        const std::string name = std::string("a").append(utf8_of(c)).append("b");
        EXPECT_EQ(written_in(out::Charset::utf8, out::put_printable, name), name)
            << std::hex << static_cast<unsigned>(c);
        EXPECT_EQ(out::printable_width(name), 3u) << std::hex << static_cast<unsigned>(c);
    }
}

TEST_F(Output, TextsAreTranscodedForUtf8)
{
    const struct {
        std::string_view cp850;
        std::string_view utf8;
    } rows[] = {
        {"ge\x84ndert", "ge\xC3\xA4ndert"},                                    // ä
        {"\x8E\x99\x9A\x81\xE1", "\xC3\x84\xC3\x96\xC3\x9C\xC3\xBC\xC3\x9F"},  // Ä Ö Ü ü ß
        {"\xDA\xC4\xBF", "\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90"},              // ┌─┐
        {"\xC9\xCD\xBB", "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97"},              // ╔═╗
        {"\x9F\xD5\xFF", "\xC6\x92\xC4\xB1\xC2\xA0"},                          // ƒ ı and the no-break space
        {"ASCII stays", "ASCII stays"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(written_in(out::Charset::utf8, out::put, r.cp850), r.utf8);
        EXPECT_EQ(written_in(out::Charset::cp850, out::put, r.cp850), r.cp850);
    }
}

TEST_F(Output, FramesInUtf8)
{
    out::set_mode({{out::Charset::utf8}, true});
    console::double_frame(0, 0, 5, 4, "");
    out::flush();
    EXPECT_NE(fake::state().out.find("\xE2\x95\x94\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x97"),
              std::string::npos);
    EXPECT_EQ(fake::state().out.find('\xC9'), std::string::npos);
}

TEST_F(Output, ColorsOffWritesNoColorAndNoReset)
{
    out::set_mode({{out::Charset::cp850}, false});
    out::put_color("\x1b[0;37;40m");
    out::put("text");
    EXPECT_EQ(out::color_reset(), "");
    out::flush();
    EXPECT_EQ(fake::state().out, "text");

    out::set_mode({{out::Charset::cp850}, true});
    EXPECT_EQ(out::color_reset(), "");  // nothing colored yet
    out::put_color("\x1b[0;37;40m");
    EXPECT_EQ(out::color_reset(), "\x1b[0m\x1b[J");
}

TEST_F(Output, ASignalThatEndsTheRunGivesTheColorsBackOnlyWhereThereAreColors)
{
    // From the mode on, before any color is written; the colors alone, not the rest of the screen.
    out::set_mode({{out::Charset::cp850}, true});
    EXPECT_EQ(fake::state().interrupt_bytes, "\x1b[0m");
    out::set_mode({{out::Charset::cp850}, false});
    EXPECT_EQ(fake::state().interrupt_bytes, "");
}

TEST_F(Output, Utf8NamesInCodePage850)
{
    // The names and paths of a system whose own are UTF-16, held as UTF-8, on a console of code
    // page 850: each letter its byte there, "?" for one it lacks, a column each; what UTF-8 output
    // does not show is not shown here either.
    out::Mode mode{{out::Charset::cp850}, true};
    mode.charset.utf8_names = true;
    const struct {
        std::string_view name, shown;
    } rows[] = {
        {"readme.txt", "readme.txt"},
        {"B\xc3\xbc"
         "cher",
         "B\x81"
         "cher"},
        {"\xc3\x84\xc3\x96\xc3\x9c\xc3\x9f", "\x8e\x99\x9a\xe1"},  // ÄÖÜß
        {"\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97", "\xc9\xcd\xbb"},  // box characters
        {"price\xe2\x82\xac", "price?"},                           // no euro sign in code page 850
        {"\xc5\x81\xc3\xb3"
         "d\xc5\xba",
         "?\xa2"
         "d?"},                              // Łódź: Ł and ź are missing
        {"\xe7\x9b\xae\xe5\xbd\x95", "??"},  // 目录: two letters, two columns here
        {"x\xf0\x9f\x98\x80y", "x?y"},       // beyond the first plane: one letter
        {"a\xed\xa0\x80"
         "b",
         "a???b"},                  // a lone surrogate of the system's: no UTF-8
        {"tab\there", "tab?here"},  // controls stay hidden
        {"r\xe2\x80\xae"
         "l",
         "r???l"},  // a right-to-left override
        {"c1\xc2\x9b", "c1??"},
    };
    for (const auto& r : rows)
        expect_shown(mode, r.name, r.shown);
}

// A line put together in place writes what the put functions write piece by piece, in every mode,
// for the pieces its short way cannot take too: texts to transcode, names to make printable, pieces
// longer than its room; and it marks the output colored as they do, also when held.
TEST_F(Output, ALinePutsWhatThePutsPut)
{
    const std::string longer(700, 'n');
    const struct {
        bool color;  // a color sequence, else a text
        std::string_view text;
    } texts[] = {{false, "  "}, {false, "Verzeichnis \x8E\x81"}, {true, "\x1b[1;37m"}, {true, ""}};
    // Names are checked eight bytes at a time, then byte by byte: each kind of byte in either part.
    const std::string_view names[] = {
        "plain.txt", "esc\x1b[31m", "caf\xC3\xA9", "caf\xC3\xA9 au lait", "deleted\x7F.txt", "", longer, "bad\xFF"};
    out::Mode other{{out::Charset::other}, true};
    other.charset.upper.fill('#');
    out::Mode utf8_names{{out::Charset::cp850}, true};
    utf8_names.charset.utf8_names = true;
    const out::Mode modes[] = {
        {{out::Charset::cp850}, true}, {{out::Charset::utf8}, true}, other, utf8_names, {{out::Charset::utf8}, false}};
    const auto pieces = [&](auto&& text, auto&& color, auto&& number, auto&& name) {
        for (const std::string_view n : names) {
            for (const auto& t : texts)
                t.color ? color(t.text) : text(t.text);
            number(0, 25);
            number(1234, 10);
            number(18446744073709551615u, 10);
            name(n);
            text("\n");
        }
    };
    for (const out::Mode& mode : modes) {
        fake::reset();
        out::set_mode(mode);
        pieces([](std::string_view t) { out::put(t); }, [](std::string_view c) { out::put_color(c); },
               [](std::uint64_t n, std::size_t w) { out::put_number(n, w); },
               [](std::string_view n) { out::put_printable(n); });
        const std::string_view reset = out::color_reset();
        out::flush();
        const std::string expected = fake::state().out;

        for (const bool held : {false, true}) {
            fake::reset();
            out::set_mode(mode);
            out::Held into;
            {
                std::optional<out::Holding> holding;
                if (held)
                    holding.emplace(into);
                out::Line line;
                pieces([&](std::string_view t) { line.put(t); }, [&](std::string_view c) { line.put_color(c); },
                       [&](std::uint64_t n, std::size_t w) { line.put_number(n, w); },
                       [&](std::string_view n) { line.put_printable(n); });
                line.write();
            }
            out::put_held(into);
            EXPECT_EQ(out::color_reset(), reset) << held;
            out::flush();
            EXPECT_EQ(fake::state().out, expected) << static_cast<int>(mode.charset.kind) << (held ? " held" : "");
        }
    }
}
