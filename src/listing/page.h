// Paging: after every listed line, a full screen waits behind a prompt for one key.
#pragma once

#include "listing/listing.h"

namespace listing {

// lines counts the lines written so far (the caller has just added one); a continuation header adds
// one more. False when the listing is to stop (ESC, or no key can be read).
bool check_page(int& lines, const Listing& job);

}  // namespace listing
