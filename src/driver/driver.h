// The program's course: the words, the screen cleared (the console's picture), a word that answers
// alone, the configuration, the directory and the date column, the colors, the listing.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lang/catalog.h"
#include "listing/listing.h"

namespace driver {

// What the command line asks for.
struct Request {
    std::string dir;          // the directory in the user's words, as the listing shows it
    bool with_dates = false;  // the date and time column
    bool here = false;        // it is the current directory, opened as "." whatever its name's length
    // With several names: each of them in order (dir is the first); empty with one.
    std::vector<std::string> names;
};

// Whether the run writes colors (--color=WHEN).
enum class Color {
    automatic,  // on a terminal, unless NO_COLOR asks for none; not into a pipe or a file
    always,     // wherever the output goes, as on a terminal: the console's picture too, unless --inline
    never,      // none at all
};

// A word that answers alone, wherever it stands: nothing is listed.
enum class Answer {
    none,
    help_screen,  // -h, -?: the edition's help screen, exit status 1
    usage,        // --help: the words, in the way of a Linux tool, exit status 0
    version,      // --version
    config,       // --config: the colors in force and where each comes from
};

// The arguments (program name excluded) with the option words that may stand anywhere taken out,
// and "--", after which no word is an option. "-d" stays: where it stands decides how the directory
// word is read.
struct Words {
    std::vector<std::string_view> list;    // the rest, in order
    std::size_t literal_from = 0;          // list[i] from here on came after "--"
    std::optional<Color> color;            // the last --color word
    std::optional<bool> inline_lines;      // the last of --inline and --no-inline
    Answer answer = Answer::none;          // the first word that answers alone
    std::vector<std::string_view> chosen;  // the words of the listing's choice (listing::take_choice), in order
    std::optional<std::string_view> bad;   // a --color word that names no WHEN
};
Words sort_out(std::span<const std::string_view> args);

// The words of KW_OPTIONS: options only, each of them a default that the command line's own word
// of the same kind overrides. bad is the first word that is none.
struct Defaults {
    bool with_dates = false;
    std::optional<Color> color;
    std::optional<bool> inline_lines;
    std::vector<std::string> chosen;  // as Words::chosen
    std::optional<std::string> bad;
};
Defaults defaults_from(std::string_view kw_options);

// Every option word, in the order the usage text gives them: for the shell completions' check.
std::span<const std::string_view> option_words();

// The first word that is an option this program does not know: it starts with "-", is longer than
// one character, is none of the words of option_words(), came before "--", and names no directory
// that exists.
std::optional<std::string_view> unknown_option(const Words& words);

// Decides the directory and the date column from the words and the current directory in the user's
// words ("C:" for the root, "C:\dir\sub" otherwise).
Request decide(const Words& words, std::string_view current);

// The help screen of the edition.
void help(const lang::Catalog& cat);

// One run; returns the exit status when the process is not ended earlier.
int run(const lang::Catalog& cat, std::span<const std::string_view> args);

}  // namespace driver
