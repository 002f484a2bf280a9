// Paging by screen rows: a full page waits behind a prompt for one key, so that every line of a page,
// and its header, are on the screen while the prompt waits.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "listing/listing.h"
#include "platform/platform.h"

namespace listing {

struct Page {
    platform::ScreenSize screen;  // rows 0: no screen, nothing is paged
    int used = 0;                 // rows of this page written so far, its header included
    int entries = 0;              // lines of the listing on this page
    int turned = 0;               // pages turned so far
    // For a pager that can go back (one listing's, whose lines the snapshot holds): where each page
    // shown so far begins (starts[i], the listing's line at the head of page i), the page on the
    // screen, and the line the user asked to go to at the last prompt, if any.
    bool movable = false;
    std::vector<std::size_t> starts = {};
    std::size_t page = 0;
    std::optional<std::size_t> jump = {};
    std::size_t next = 0;  // the listing's line about to be written, told by the listing

    // Finding a name ("/", n, N): the listing's search, which gives the first line from a line on
    // (forward or back, round the end) whose name holds the text; the text sought last, the line it
    // found (drawn marked), and a word the next prompt says first (the search came round the end).
    struct Found {
        std::size_t line;
        bool wrapped;
    };
    std::function<std::optional<Found>(std::string_view text, std::size_t from, bool forward)> find = {};
    std::string sought = {};
    std::optional<std::size_t> found = {};
    std::string_view note = {};
};

// What jump holds for the page that holds the line found.
inline constexpr std::size_t found_page = static_cast<std::size_t>(-3);

// What jump holds for the last page, which the listing finds by measuring the lines to its end.
inline constexpr std::size_t last_page = static_cast<std::size_t>(-2);

// Whether a key ends the run: at a prompt, and while the listing waits for its first page.
bool is_quit_key(int key);

// The rows a page holds before its prompt, and the rows its continuation header takes.
int page_height(const Page& page, const Listing& job);
int continuation_rows(const Page& page, const Listing& job);

// The screen rows that a line of width columns fills: it wraps at the screen's width.
int rows_of(const Page& page, std::size_t width);
// Before a line that fills rows: when it would not fit on this page, and the page holds a line
// already, the page is turned first. False when the listing is to stop.
bool make_room(Page& page, int rows, const Listing& job);
// After that line: a page that is full is turned. False when the listing is to stop.
bool line_written(Page& page, int rows, const Listing& job);

}  // namespace listing
