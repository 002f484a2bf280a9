// The order of a listing: the directories first, then everything else; in each group "." and ".."
// first, then by name with ASCII letters as capitals, compared as unsigned bytes, ties broken by the
// bytes as they are.
#pragma once

#include <string_view>

#include "platform/platform.h"

namespace listing {

// ASCII letters as capitals, every other byte as it is: the listing order and the match of file
// types both compare names this way.
constexpr char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; }

// Whether name a comes before name b of the same group: the order's plain definition, which
// put_in_order reaches eight bytes at a time.
bool listed_before(std::string_view a, std::string_view b);

// Gives the snapshot its listing order, sorting a large directory on up to threads threads.
// Precondition: every entry's status is filled in.
void put_in_order(platform::Snapshot& snap, unsigned threads = 1);

}  // namespace listing
