/*
 * Turns one option word at a time into settings of a Choice and offers the list of the words it
 * knows. Words with a fixed meaning are looked up in small tables or compared whole; the two open
 * forms, an attribute list and a time format, are recognized by their prefix and their rest is
 * read. take_choice keeps no state of its own, so the caller passes the same Choice for one word
 * after another, and a later sort, time, style, size or attribute word replaces an earlier one.
 * The list of words is built at compile time from the same tables, so a new table row reaches
 * both.
 */
#include <algorithm>
#include <array>
#include <iterator>

#include "listing/listing.h"

namespace listing {

namespace {

// The words with one meaning each.
constexpr struct {
    // Compared whole, value included, so "--sort=siz" matches no row and falls through to the
    // prefix test in take_choice that marks it bad.
    std::string_view word;
    SortKey sort;
} sort_words[] = {
    {"--sort=name", SortKey::name}, {"--sort=extension", SortKey::extension},
    {"--sort=size", SortKey::size}, {"--sort=time", SortKey::time},
    {"--sort=none", SortKey::none}, {"-X", SortKey::extension},
    {"-S", SortKey::size},          {"-t", SortKey::time},
    {"-U", SortKey::none},
};

// A prefix, not a whole word: the flag letters follow the "=". It also stands in the word list in
// this form, without a value.
constexpr std::string_view attributes_word = "--attributes=";

// A new row needs no other change in this file: take_choice loops over the table and the size of
// the word list follows from it.
constexpr struct {
    std::string_view word;
    platform::TimeKind time;
} time_words[] = {
    {"--time=modified", platform::TimeKind::modified},
    {"--time=changed", platform::TimeKind::changed},
    {"--time=accessed", platform::TimeKind::accessed},
    {"--time=born", platform::TimeKind::born},
};

constexpr struct {
    std::string_view word;
    TimeStyle style;
} style_words[] = {
    {"--time-style=dos", TimeStyle::dos},
    {"--time-style=iso", TimeStyle::iso},
    {"--time-style=long-iso", TimeStyle::long_iso},
    {"--time-style=full-iso", TimeStyle::full_iso},
};
// The "+" sets a format apart from the named styles, none of which has one, so "--time-style=+iso"
// is a format with the text "iso" and not the iso style.
constexpr std::string_view format_word = "--time-style=+";

// The flag letters, as the listing shows them.
constexpr struct {
    // Capitals only, since take_choice raises a letter before it looks here; a row in lower case
    // would not be found.
    char letter;
    std::uint8_t bit;
} flag_letters[] = {
    {'R', platform::attr_readonly}, {'H', platform::attr_hidden},    {'S', platform::attr_system},
    {'A', platform::attr_archive},  {'D', platform::attr_directory},
};

// The 14 counts the words written out one by one below, and the last 1 is format_word; with 9
// sort, 4 time and 4 style words that makes 32. A word added below without raising the count, here
// and in the lambda's array, writes past the end, which stops the compilation. A count too high
// compiles and leaves an empty word at the end.
constexpr std::array<std::string_view, std::size(sort_words) + 14 + std::size(time_words) + std::size(style_words) + 1>
    words = [] {
        std::array<std::string_view, std::size(sort_words) + 14 + std::size(time_words) + std::size(style_words) + 1>
            all{};
        std::size_t i = 0;
        for (const auto& s : sort_words)
            all[i++] = s.word;
        all[i++] = "-r";
        all[i++] = "--reverse";
        all[i++] = attributes_word;
        all[i++] = "--total";
        all[i++] = "--zero";
        all[i++] = "-l";
        all[i++] = "--long";
        all[i++] = "--human";
        all[i++] = "--si";
        all[i++] = "--json";
        all[i++] = "--hyperlink";
        all[i++] = "--hyperlink=always";
        all[i++] = "--hyperlink=auto";
        all[i++] = "--hyperlink=never";
        for (const auto& t : time_words)
            all[i++] = t.word;
        for (const auto& t : style_words)
            all[i++] = t.word;
        all[i++] = format_word;
        return all;
    }();

}  // namespace

// Returns true when the word belongs to this group, even if its value is wrong; bad is then set as
// well, and the caller has to look at both. False leaves choice and bad untouched, so the word can
// be tried elsewhere. bad is not cleared here, so it has to be false before the call. Exact words
// are tested before the prefix of their kind, because the prefix test takes whatever is left as an
// error.
bool take_choice(std::string_view word, Choice& choice, bool& bad)
{
    if (const auto* s = std::find_if(std::begin(sort_words), std::end(sort_words),
                                     [word](const auto& w) { return w.word == word; });
        s != std::end(sort_words)) {
        choice.sort = s->sort;
        return true;
    }
    // Sets and does not toggle: a second -r leaves the order reversed, and no word here turns it
    // back.
    if (word == "-r" || word == "--reverse") {
        choice.reverse = true;
        return true;
    }
    if (word == "--total") {
        choice.total = true;
        return true;
    }
    if (word == "--zero") {
        choice.zero = true;
        return true;
    }
    if (word == "--hyperlink" || word == "--hyperlink=always") {  // alone, as ls has it
        // 2 is always, 1 is auto and 0 is never.
        choice.hyperlink_when = 2;
        return true;
    }
    if (word == "--hyperlink=auto" || word == "--hyperlink=never") {
        choice.hyperlink_when = word == "--hyperlink=auto" ? 1 : 0;
        return true;
    }
    // Only values other than the three above get here, such as "--hyperlink=on". The word is still
    // claimed, so that it counts as a wrong value and not as an unknown option.
    if (word.starts_with("--hyperlink=")) {
        bad = true;
        return true;
    }
    for (const auto& t : time_words)
        if (word == t.word) {
            choice.time = t.time;
            return true;
        }
    for (const auto& t : style_words)
        if (word == t.word) {
            choice.time_style = t.style;
            return true;
        }
    // Has to come before the "--time-style=" test below, which would reject a format as a wrong
    // value.
    if (word.starts_with(format_word)) {
        choice.time_style = TimeStyle::format;
        // Copied, as word is only a view of the caller's text. What follows the "+" is taken as it
        // stands, and nothing after it gives an empty format.
        choice.time_format = std::string{word.substr(format_word.size())};
        return true;
    }
    if (word.starts_with("--time=") || word.starts_with("--time-style=")) {
        bad = true;
        return true;
    }
    if (word == "--json") {
        choice.json = true;
        return true;
    }
    if (word == "-l" || word == "--long") {
        choice.long_form = true;
        return true;
    }
    if (word == "--human" || word == "--si") {
        // Both words write the same field, so the later of the two holds.
        choice.sizes = word == "--si" ? SizeStyle::si : SizeStyle::human;
        return true;
    }
    if (word.starts_with("--sort=")) {
        bad = true;
        return true;
    }
    // The last kind of word, so one without this prefix is not of this group. From here on the
    // masks start again from zero: "--attributes=R" and then "--attributes=H" ask for H alone, and
    // an empty list asks for nothing.
    if (!word.starts_with(attributes_word))
        return false;
    // Case-blind, as cmd's DIR /A: "R-D" is read-only and no directory.
    choice.with = choice.without = 0;
    // True between a "-" and the letter it belongs to.
    bool negated = false;
    for (const char c : word.substr(attributes_word.size())) {
        // A second "-" in a row is not taken here; it goes on to the letter search, finds no flag
        // and makes the word bad.
        if (c == '-' && !negated) {
            negated = true;
            continue;
        }
        // Raised by hand for a to z only, so the result does not depend on the locale.
        const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        const auto* f = std::find_if(std::begin(flag_letters), std::end(flag_letters),
                                     [upper](const auto& l) { return l.letter == upper; });
        // The masks keep the letters read before the wrong one: "RX" leaves R in choice.with, so
        // choice must not be used once bad is set.
        if (f == std::end(flag_letters)) {
            bad = true;
            return true;
        }
        (negated ? choice.without : choice.with) |= f->bit;
        // A "-" covers one letter only: "-HS" means without H but with S, and "-H-S" means without
        // both.
        negated = false;
    }
    // "R-" is bad because no letter follows the "-", and "R-R" because no entry could meet it.
    // Letters repeated with the same sign, as in "RR", do no harm.
    if (negated || (choice.with & choice.without) != 0)  // a "-" that ends it, or a flag both wanted and not
        bad = true;
    return true;
}

// The span refers to an array that lasts for the whole run, so the caller may keep it. Two
// entries, "--attributes=" and "--time-style=+", are beginnings that still need a value.
std::span<const std::string_view> choice_words() { return words; }

}  // namespace listing
