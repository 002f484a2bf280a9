/*
 * Checks the English and German catalogs as plain data, without starting a program. A helper
 * gathers the texts of a catalog, and the tests search them for wrong bytes and percent signs.
 * Fixed sizes pin down the prompts and help screens, so a changed text may need its number changed
 * here. The color words are not among the gathered texts and are tested on their own.
 */
#include <gtest/gtest.h>

#include <string>

#include "lang/catalog.h"

namespace {

// Every text of a catalog, the help screen included.
std::vector<std::string_view> texts(const lang::Catalog& c)
{
    std::vector<std::string_view> all{c.config_name, c.prompt, c.continuing};
    all.insert(all.end(), c.missing_file.begin(), c.missing_file.end());
    all.insert(all.end(), c.looked_for.begin(), c.looked_for.end());
    all.insert(all.end(), c.no_dir.begin(), c.no_dir.end());
    all.insert(all.end(), c.no_memory.begin(), c.no_memory.end());
    all.insert(all.end(), c.cut_short.begin(), c.cut_short.end());
    for (const lang::Fragment& f : c.help)
        all.push_back(f.text);
    return all;
}

}  // namespace

TEST(Lang, GermanLettersAreCodePage850Bytes)
{
    const struct {
        std::string_view word;
        std::string_view bytes;
    } rows[] = {
        {"geöffnet", "ge\224ffnet"}, {"Fällen", "F\x84llen"}, {"Änderung", "\x8Enderung"},
        {"geändert", "ge\x84ndert"}, {"müssen", "m\x81ssen"}, {"über", "\201ber"},
    };
    std::string all;
    // The line break after each text keeps a word from being found across the border of two texts.
    for (std::string_view t : texts(lang::german))
        all.append(t).push_back('\n');
    for (const auto& r : rows)
        EXPECT_NE(all.find(r.bytes), std::string::npos) << r.word;
    // Unsigned, because a signed char would make these bytes negative and the check would pass
    // over them. An umlaut left in UTF-8 fails here: its first byte is 0xC3.
    for (unsigned char c : all) {
        if (c >= 0x80) {
            EXPECT_TRUE(c == 0x84 || c == 0x8E || c == 0x94 || c == 0x81 || c == 0xE1) << int{c};
        }
    }
}

TEST(Lang, TextsHaveNoPercentAndEnglishIsAscii)
{
    for (const lang::Catalog* c : {&lang::english, &lang::german})
        for (std::string_view t : texts(*c))
            EXPECT_EQ(t.find('%'), std::string_view::npos) << t;
    for (std::string_view t : texts(lang::english))
        for (unsigned char ch : t)
            EXPECT_LT(ch, 0x80) << t;
}

TEST(Lang, Shapes)
{
    EXPECT_EQ(lang::english.prompt.size(), 58u);
    EXPECT_EQ(lang::german.prompt.size(), 71u);
    EXPECT_EQ(lang::english.help.size(), 31u);
    EXPECT_EQ(lang::german.help.size(), 27u);
    EXPECT_EQ(lang::english.help[0].text.size(), 74u);
    EXPECT_EQ(lang::english.help[1].text.size(), 74u);
    EXPECT_EQ(lang::german.help[0].text.size(), 60u);
    EXPECT_EQ(lang::german.help[1].text.size(), 60u);
    EXPECT_EQ(lang::english.help_clears, 2);
    // Together with the clear at start-up this makes the two clears the German help screen begins
    // with.
    EXPECT_EQ(lang::german.help_clears, 1);
}

TEST(Lang, NoGermanColorWordContainsAnEarlierOne)
{
    const auto& w = lang::german.type_words;
    for (std::size_t i = 0; i < w.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_EQ(w[i].find(w[j]), std::string_view::npos) << w[i] << " holds " << w[j];
}
