// Paging by screen rows: a full page waits behind a prompt for one key, so that every line of a page,
// and its header, are on the screen while the prompt waits.
#pragma once

#include <cstddef>

#include "listing/listing.h"
#include "platform/platform.h"

namespace listing {

struct Page {
    platform::ScreenSize screen;  // rows 0: no screen, nothing is paged
    int used = 0;                 // rows of this page written so far, its header included
    int entries = 0;              // lines of the listing on this page
    int turned = 0;               // pages turned so far
};

// The screen rows that a line of width columns fills: it wraps at the screen's width.
int rows_of(const Page& page, std::size_t width);
// Before a line that fills rows: when it would not fit on this page, and the page holds a line
// already, the page is turned first. False when the listing is to stop.
bool make_room(Page& page, int rows, const Listing& job);
// After that line: a page that is full is turned. False when the listing is to stop.
bool line_written(Page& page, int rows, const Listing& job);

}  // namespace listing
