#include "console/output.h"

#include <gtest/gtest.h>

#include "console/window.h"
#include "support/fake_platform.h"

namespace {

using Output = fake::Fresh;

std::string written_in(out::Charset charset, void (*write)(std::string_view), std::string_view text)
{
    fake::reset();
    out::set_mode({charset, true});
    write(text);
    out::flush();
    return fake::state().out;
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
    out::set_mode({out::Charset::utf8, true});
    console::double_frame(0, 0, 5, 4, "");
    out::flush();
    EXPECT_NE(fake::state().out.find("\xE2\x95\x94\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x97"),
              std::string::npos);
    EXPECT_EQ(fake::state().out.find('\xC9'), std::string::npos);
}

TEST_F(Output, ColorsOffWritesNoColorAndNoReset)
{
    out::set_mode({out::Charset::cp850, false});
    out::put_color("\x1b[0;37;40m");
    out::put("text");
    EXPECT_EQ(out::color_reset(), "");
    out::flush();
    EXPECT_EQ(fake::state().out, "text");

    out::set_mode({out::Charset::cp850, true});
    EXPECT_EQ(out::color_reset(), "");  // nothing colored yet
    out::put_color("\x1b[0;37;40m");
    EXPECT_EQ(out::color_reset(), "\x1b[0m\x1b[J");
}

TEST_F(Output, ASignalThatEndsTheRunGivesTheColorsBackOnlyWhereThereAreColors)
{
    // From the mode on, before any color is written; the colors alone, not the rest of the screen.
    out::set_mode({out::Charset::cp850, true});
    EXPECT_EQ(fake::state().interrupt_bytes, "\x1b[0m");
    out::set_mode({out::Charset::cp850, false});
    EXPECT_EQ(fake::state().interrupt_bytes, "");
}
