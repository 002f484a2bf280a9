// The program's course: clear the screen, answer -h, find the configuration beside the executable,
// decide the directory and the date column, read the colors, list.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lang/catalog.h"

namespace driver {

// What the command line asks for.
struct Request {
    std::string dir;          // the directory in the user's words, as the listing shows it
    bool with_dates = false;  // the date and time column
    bool here = false;        // it is the current directory, opened as "." whatever its name's length
};

// Whether the run draws the console's picture and its colors (--color=WHEN).
enum class Color {
    automatic,  // the picture and colors on a terminal, plain lines into a pipe or a file
    always,     // the picture and colors wherever the output goes, as on a terminal
    never,      // as automatic, but no color at all
};

// The arguments (program name excluded) with the option words that may stand anywhere taken out:
// --color[=WHEN], and "--", after which no word is an option.
struct Words {
    std::vector<std::string_view> list;  // the rest, in order
    std::size_t literal_from = 0;        // list[i] from here on came after "--"
    Color color = Color::automatic;
    std::optional<std::string_view> bad;  // a --color word that names no WHEN
};
Words sort_out(std::span<const std::string_view> args);

// The first word that is an option this program does not know: it starts with "-", is longer than
// one character, is none of -d, -h, -?, --help and --version, came before "--", and names no
// directory that exists.
std::optional<std::string_view> unknown_option(const Words& words);

// Decides the directory and the date column from the words and the current directory in the user's
// words ("C:" for the root, "C:\dir\sub" otherwise).
Request decide(const Words& words, std::string_view current);

// The help screen of the edition.
void help(const lang::Catalog& cat);

// One run; returns the exit status when the process is not ended earlier.
int run(const lang::Catalog& cat, std::span<const std::string_view> args);

}  // namespace driver
