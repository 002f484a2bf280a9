// The listing of one directory: every subdirectory, then every file, one line each.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "config/colors.h"
#include "lang/catalog.h"
#include "listing/date.h"
#include "listing/long_form.h"
#include "platform/platform.h"

namespace listing {

enum class SortKey { name, extension, size, time, none };

// How a listing chooses and orders its entries, and what it adds at its end. The directories stay
// first whatever the order; "." and ".." first among them.
struct Choice {
    SortKey sort = SortKey::name;  // size and time: the largest and the newest first, as ls has them
    bool reverse = false;
    std::uint8_t with = 0;     // flags (platform::attr_*) every entry listed has
    std::uint8_t without = 0;  // flags no entry listed has
    bool total = false;        // a line of totals ends the listing
    bool zero = false;         // every line ends with NUL instead of a line break
    bool long_form = false;    // permissions, owner and group, a link's target; dates for folders too
    SizeStyle sizes = SizeStyle::bytes;
    bool json = false;  // a JSON object a line for every entry and every failure, no pages, no colors
    // --hyperlink[=always|auto|never] as given (0 never, 1 auto, 2 always); the driver decides from it
    // whether names are links to their files (OSC 8).
    int hyperlink_when = 0;
    bool hyperlinks = false;
    platform::TimeKind time = platform::TimeKind::modified;  // which time the date column shows
    TimeStyle time_style = TimeStyle::dos;
    std::string time_format;  // with TimeStyle::format, as strftime takes it

    // The order and the entries of the plain listing.
    bool plain() const { return sort == SortKey::name && !reverse && with == 0 && without == 0; }
    // Whether the first page may come before the rest is known: its lines need nothing of the others
    // (the long form's columns are as wide as the widest owner of all).
    bool early_page() const { return plain() && !long_form && !json; }
};

// Takes a word of the choice into choice: --sort=KEY, -X, -S, -t, -U, -r, --reverse,
// --attributes=LIST (the flag letters R H S A D, each after "-" for "not"), --total, --zero, -l,
// --long, --human, --si, --json, --hyperlink[=WHEN], --time=WORD, --time-style=STYLE. False when the
// word is none of them; true with bad set when it is one with a value that means nothing.
bool take_choice(std::string_view word, Choice& choice, bool& bad);
// The words take_choice knows, for the usage text and the completions ("--attributes=" stands for
// its values).
std::span<const std::string_view> choice_words();

struct Listing {
    std::string_view path;        // the directory to open, in the user's words
    std::string_view dir;         // the directory as messages and headers show it
    bool with_dates;              // the date and time column is on
    platform::ScreenSize screen;  // at the start; rows 0 when there is no screen to page
    const config::Colors& colors;
    const lang::Catalog& cat;
    Choice choice = {};
};

// Writes the listing and ends the process with status 0, at its end or when the user quits at a page
// prompt (out::quit). A directory that cannot be opened is reported with the failure tone, and the
// process ends with status 1.
[[noreturn]] void list_directory(const Listing& job);

// Several names of one run, each listed as it would be alone: the files first, one group of file
// lines in listing order, then each folder in turn under a line naming it, all through one pager. A
// name with "*" or "?" that names nothing is a pattern, matched in its folder. A name that names
// nothing is reported and the rest are listed. Returns the exit status: 1 when a name failed.
struct Names {
    std::span<const std::string> names;
    std::string_view current;  // the current directory, as headers show it
    bool with_dates;
    platform::ScreenSize screen;
    const config::Colors& colors;
    const lang::Catalog& cat;
    Choice choice = {};
};
int list_names(const Names& run);

}  // namespace listing
