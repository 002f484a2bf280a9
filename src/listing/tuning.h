// The sizes and counts that tune the listing's speed and memory: the order, the first page and the
// lines. None of them changes what is listed.
#pragma once

#include <cstddef>

namespace listing::tuning {

// A listing written on several threads takes its entries this many at a time: the records of the
// batch after next are asked for, and the next batch's names, while one is listed. Each load then
// has a batch's time to come (a tenth less time for the lines of a million entries than fetching at
// a fixed distance, where a name's fetch waits for its record).
inline constexpr std::size_t listed_batch = 32;
// Entries from which a directory is sorted on several threads, and entries each of them takes at
// least: below that, starting the threads costs more than they save.
inline constexpr std::size_t parallel_sort_from = 32 * 1024;
inline constexpr std::size_t sort_entries_per_thread = 16 * 1024;
// Threads that sort while the statuses are still being queried, beside the queries' own.
inline constexpr unsigned sort_threads_beside_statuses = 1;
// The sorting threads cut each group into this many buckets per thread, at most so many (a bucket's
// number is kept in a byte for both groups); the cuts are chosen from this many times as many
// evenly spaced names, so that the buckets come out about equal.
inline constexpr std::size_t sort_cuts_per_thread = 8;
inline constexpr std::size_t max_sort_cuts = 127;
inline constexpr std::size_t sort_oversampling = 16;
// Runs shorter than this are sorted by comparison: the byte passes' counts cost more than a few
// comparisons.
inline constexpr std::size_t radix_sort_from = 64;
// While keys are made, each entry's record and then its name are asked for this many entries ahead,
// so that the cache misses of names scattered over memory overlap instead of following one another.
inline constexpr std::ptrdiff_t sort_record_ahead = 64;
inline constexpr std::ptrdiff_t sort_name_ahead = 32;
// A listing not paged is made on several threads from this many entries on, in pieces of this many
// entries, with this many pieces per thread made ahead of the one being written: enough to keep the
// threads busy while little output is held.
inline constexpr std::size_t parallel_listing_from = 8192;
inline constexpr std::size_t listing_piece_entries = 2048;
inline constexpr std::size_t listing_pieces_ahead_per_thread = 2;
// A paged listing of this many entries or more shows its first page as soon as the entries on it are
// known, the rest of the statuses and the sort following while it is read; a smaller one is known
// whole almost at once. The first page waits for the whole directory instead when more than so many
// entries are of a kind the reading does not tell (links, or a disk that names no types).
inline constexpr std::size_t early_page_from = 1024;
inline constexpr std::size_t early_page_unknown_kinds = 512;
// The first page's entries are chosen on one more thread for every so many entries: a thread takes
// a hundred microseconds and more to start working, as long as some 10,000 entries take.
inline constexpr std::size_t first_page_entries_per_thread = 128 * 1024;

// An order other than by name reads its keys a piece of so many entries at a time on each thread: a
// piece long enough that taking it costs nothing beside reading it.
inline constexpr std::size_t arranged_piece = 64 * 1024;
// Such an order is sorted on several threads (from parallel_sort_from on) in buckets of keys, so many
// for each thread, so that a bucket larger than the others is not the one all wait for.
inline constexpr std::size_t key_buckets_per_thread = 4;

}  // namespace listing::tuning
