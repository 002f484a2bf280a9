// The configuration files: two-line entries, a key line and a value line, matched by substrings.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "config/colors.h"
#include "lang/catalog.h"

namespace config {

// Both passes over the file's text: the directory color, then the type colors.
Colors read(std::string_view text, const lang::Catalog& cat);

// The edition's words for a color the files give: a type's ("bright red"), the directories' as a
// value line writes it ("'bright yellow on blue'"). Empty when no word gives it.
std::string_view type_color_word(std::string_view color, const lang::Catalog& cat);
std::string dir_color_words(std::string_view color, const lang::Catalog& cat);

// Why a line of a file gave no color.
enum class Unused {
    no_key,          // a key was due on it and it has none
    unknown_color,   // the value of a key names no color word of the edition (the key keeps the color before)
    lower_case_key,  // "*.rs#": keys are capitals
    shifted_pair,    // a key stands where a value was due: a line before it shifted the pairs
};

// A file read as read() reads it, with what it named (the line of each key, 0 where none) and the
// lines it did not use. Lines count from 1, as an editor counts them.
struct Reading {
    Colors colors;
    int dir_line = 0;
    std::array<int, file_types.size()> type_lines{};
    std::unordered_map<std::string, int> added_lines;  // by extension, as Colors::added
    std::array<int, entry_kinds.size()> kind_lines{};
    std::vector<std::pair<int, Unused>> unused;
};
Reading read_noting(std::string_view text, const lang::Catalog& cat);

// The colors in force: the system's file (the first of system_paths there) as the base, and the
// user's file changing what it names. files holds the paths read, the system's first; each color says
// which of them gave it (-1: neither named it).
struct Loaded {
    Colors colors;
    std::vector<std::string> files;
    int dir_from = -1;
    std::array<int, file_types.size()> types_from;
    std::unordered_map<std::string, int> added_from;
    std::array<int, entry_kinds.size()> kinds_from;  // -2: from LS_COLORS
    std::vector<Reading> readings;                   // of files, in the same order
};

// The kinds' colors from LS_COLORS ("ln=01;36:or=31:..."), each the nearest of the sixteen console
// colors on black; empty where it names none.
std::array<std::string, entry_kinds.size()> kinds_from_ls_colors(std::string_view ls_colors);
// The first of system_paths that is there, then the first of user_paths that is there, which
// changes what it names. Nullopt when none is there (a file is a regular file that can be read).
std::optional<Loaded> load(std::span<const std::string> system_paths, std::span<const std::string> user_paths,
                           const lang::Catalog& cat);

}  // namespace config
