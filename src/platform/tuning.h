// The sizes and counts that tune the system's side: the snapshot, the reading and the status queries.
// None of them changes what is listed. The listing's own are in listing/tuning.h, the output's buffer
// beside it in console/output.cpp.
#pragma once

#include <cstddef>

namespace tuning {

// Entries in one block of a snapshot: the unit that is handed to a status worker. A power of two, so
// that an entry's block and place are a shift and a mask of its index.
inline constexpr std::size_t block_entries = 1024;
// One slab of a snapshot's name arena: room for the names of many blocks, so that few are allocated
// and little is left unused.
inline constexpr std::size_t names_slab = 1024 * 1024;
// A status query that takes this long waits on a disk or a network, not on a processor: from then on
// queries are made one entry at a time by as many workers as have entries to ask for.
inline constexpr long long slow_query_ns = 20'000;
// Slow queries turn fast only after so many fast answers in a row, as many as half a timed step
// measures at once: one fast answer alone says nothing of the share.
inline constexpr std::size_t fast_answers_in_a_row = 16;
// Status workers while queries are slow, at first and at most: a share answers tens of questions at
// once, some hundreds, and each waiting worker costs only its stack. Their number is doubled from the
// first while the answers come faster for it (see WaitingDepth).
inline constexpr unsigned first_waiting_workers = 128;
inline constexpr unsigned max_waiting_workers = 1024;
// Slow status queries in flight at most until a caller that asks for some entries first has them
// (Statuses::asked_first): the share answers the reading, and those, after the questions already asked.
inline constexpr unsigned waiting_workers_while_asked_first = 4;
// Slow queries go through io_uring where the system has it: so many rings, each driven by a thread
// of its own with this many queries in flight, whose kernel threads wait side by side; one thread
// reaps a ring's answers faster than any share gives them, and a few keep a share busy from the
// first answers on. Without io_uring, the workers above wait instead.
inline constexpr unsigned status_rings = 4;
inline constexpr unsigned ring_depth = 256;
// Statuses asked for now (a first page's) that wait and cannot go on a ring go on so many threads.
inline constexpr unsigned asked_now_threads = 16;
// Slow queries are handed on by the reading thread this many entries at a time: once for each would
// have it wait its turn for the queue behind hundreds of workers. They are still taken one at a time.
inline constexpr std::size_t slow_piece = 16;
// Workers started at once for slow queries, under the queue's lock: each answer starts the next ones,
// so that hundreds start soon without the others waiting long for the lock.
inline constexpr std::size_t slow_workers_started_at_once = 4;
// The listing asks for the record of the entry this many places on, and for its name this many: far
// enough ahead that the cache has them when they are listed.
inline constexpr std::size_t listed_record_ahead = 16;
inline constexpr std::size_t listed_name_ahead = 8;
// A hash-indexed directory of this many bytes (some thousands of entries) is read by several threads,
// one more for every so many bytes (some 15,000 entries) of a larger one, at most this many, each
// reading into a buffer of this size. Each puts its names into blocks of its own, and every reader's
// last block, not full, is copied entry by entry once all are read: fewer readers where each would
// fill only a few.
inline constexpr std::size_t range_read_from = 256 * 1024;
inline constexpr std::size_t range_bytes_per_reader = 512 * 1024;
inline constexpr unsigned max_range_readers = 16;
inline constexpr std::size_t range_buffer_bytes = 32 * 1024;
// Fast queries are handed on in pieces of this many entries while the workers are starting, so that
// each soon has work; in whole blocks after, so that they are woken rarely.
inline constexpr std::size_t fast_piece = 256;
// Entries a status worker queries between two looks at the clock: a block of slow queries is given
// back to the queue after this many, so that other workers share it.
inline constexpr std::size_t timed_step = 32;
// The Samba attribute is asked for on this many first entries of a local folder, and on the rest only
// when one of them had it: each query costs a system call, and most folders have none (on 1,000
// entries, 2,048 asked for cost a quarter of the listing).
inline constexpr std::size_t samba_probe_entries = 128;
// Bytes of directory records read at once (getdents64): few system calls, a small share of memory.
inline constexpr std::size_t directory_buffer_bytes = 128 * 1024;
// The days whose offsets from UTC are learnt one by one before a whole year is learnt at a time:
// more than a folder of some thousands of files meets.
inline constexpr std::size_t days_learnt_alone = 512;
// Bytes after an ESC that come within this time belong to the same key (an arrow's sequence); a key
// typed by a person comes later.
inline constexpr int key_sequence_ms = 50;
// While a key is awaited, the screen's size is looked at so often (ms): a resize redraws the page.
inline constexpr int resize_look_ms = 100;
// A signal handler's few bytes wait at most so long for the terminal to take them: a terminal that is
// drawing a page takes them in milliseconds, one whose output is stopped (Ctrl+S) or not read never.
inline constexpr int handler_write_ms = 100;
// One read of a text file.
inline constexpr std::size_t file_read_size = 8192;
// The most of a text file that is read: a configuration is a few kilobytes, and a huge or endless
// file must not fill the memory.
inline constexpr std::size_t text_file_limit = 1024 * 1024;

}  // namespace tuning
