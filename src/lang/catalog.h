// What differs between the editions: texts, the help screen and the color words of the
// configuration file. Each program is linked with exactly one edition.
#pragma once

#include <array>
#include <span>
#include <string_view>

namespace lang {

// One piece of the help screen: the color written before it (empty: none), its text, and the
// number of line breaks after it.
struct Fragment {
    std::string_view color;
    std::string_view text;
    int breaks;
};

struct Catalog {
    std::string_view name;                         // the program's name
    unsigned short system_language;                // the language the system gives its reasons in (a Windows LANGID)
    std::string_view config_name;                  // the configuration file beside the executable
    std::array<std::string_view, 2> missing_file;  // message when it is missing, in two pieces
    std::array<std::string_view, 2> looked_for;    // the line after it: before the paths, between two
    std::array<std::string_view, 3> no_dir;        // message for a directory that cannot be opened
    std::array<std::string_view, 2> no_memory;     // message when memory runs out, around the directory
    std::array<std::string_view, 2> cut_short;     // for a directory not read to its end, around it; the reason follows
    std::string_view prompt;                       // page prompt
    std::string_view key_help;                     // in the prompt's place after "?"
    std::string_view not_found, search_wrapped;    // in the prompt's place, before the text sought
    // The line on the last row while the listing waits on the system: before the folder, after it,
    // after the names read so far, after the statuses so far.
    std::array<std::string_view, 4> waiting;
    std::string_view continuing;     // continuation header, before the directory text
    std::string_view closing;        // before the key that closes a console window the program alone had
    std::string_view folder_header;  // before a folder's name, ahead of its lines among others
    // The line of totals: one and more folders, files and bytes, then what the free bytes are, and the
    // character between groups of three digits.
    std::array<std::string_view, 2> total_folders, total_files, total_bytes;
    std::string_view total_free;
    char digit_group;
    std::string_view unknown_option;  // before an option word the program does not know
    std::string_view try_help;        // the line after it
    std::string_view in_kw_options;   // after a word of KW_OPTIONS that is no option of it
    int help_clears;                  // clear-screen sequences before the help screen
    std::span<const Fragment> help;
    std::string_view usage;  // --help's text, every word of it
    // kw --config: the headings (the files read, the colors in force, the lines not used), then what
    // stands for a color no file names, and the key of the directories' color.
    std::array<std::string_view, 3> config_headings;
    std::string_view not_named;
    std::string_view directories;
    std::array<std::string_view, 4> unused_reasons;  // in the order of config::Unused
    // Color words, searched in this order; entry i means the same color in every edition.
    std::array<std::string_view, 8> dir_foreground;
    std::array<std::string_view, 8> dir_background;
    std::array<std::string_view, 15> type_words;
};

extern const Catalog english;
extern const Catalog german;

// The edition this program was built with.
const Catalog& edition();

}  // namespace lang
