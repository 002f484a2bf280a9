// The order of a listing: the directories first, then everything else; in each group "." and ".."
// first, then by name with ASCII letters as capitals, compared as unsigned bytes, ties broken by the
// bytes as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "listing/listing.h"
#include "platform/platform.h"

namespace listing {

// ASCII letters as capitals, every other byte as it is: the listing order and the match of file
// types both compare names this way.
constexpr char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; }

// Whether name a comes before name b of the same group: the order's plain definition, which
// put_in_order reaches eight bytes at a time.
bool listed_before(std::string_view a, std::string_view b);

// Entries in listing order, by their indexes in the snapshot, the first directories of them the
// directories.
struct Order {
    platform::Indexes indexes;
    std::size_t directories = 0;
};

// What the order takes for the directories: the entries whose status says so, or those the
// directory's reading said are (kind_of()), which are known before the statuses.
enum class DirectoriesBy { status, reading };

// The listing order of the snapshot's entries, sorted on up to threads threads; the snapshot is only
// read. Precondition: by the status, every entry's status is filled in.
Order listing_order(const platform::Snapshot& snap, unsigned threads = 1, DirectoriesBy by = DirectoriesBy::status);
// Gives the snapshot its listing order (above).
void put_in_order(platform::Snapshot& snap, unsigned threads = 1);

// That order as choice asks (see Choice): the entries whose flags it rules out taken out (one whose
// status is unknown stays, for its report), each group sorted by its key, ties left in the order they
// had (by name), then reversed; "." and ".." stay first; on up to threads threads. Precondition:
// every status is in.
Order arranged(const platform::Snapshot& snap, Order order, const Choice& choice, unsigned threads = 1);
// The first count entries of the listing order, or all when there are fewer, the directories being
// those the reading said are (kind_of()) and those of no known kind in also_directories (ascending);
// their statuses are not read. Chosen from as many slices of the entries, each on a thread of its own
// where one can be had.
Order first_in_order(const platform::Snapshot& snap, std::size_t count, std::span<const std::uint32_t> also_directories,
                     unsigned threads = 1);

}  // namespace listing
