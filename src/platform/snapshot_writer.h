// The writing side of a snapshot: what the system's side uses to fill one while it reads a directory.
// The listing reads a snapshot through platform/snapshot.h alone and never writes its entries.
#pragma once

#if !defined(KW_PLATFORM_INTERNAL) && !defined(KW_SNAPSHOT_WRITER)
#error "Only the system's side fills a snapshot: the listing includes platform/snapshot.h"
#endif

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/snapshot.h"

namespace platform::detail {

// Counts in the status of entry i of b, just written; beside other threads counting theirs. Relaxed:
// the listing reads the counts only once every thread that writes them has ended (the status pass's
// finish() waits for its workers), and that end orders these writes before its reads.
inline void count_status_in(Block& b, std::size_t i)
{
    const Record& r = b.records[i];
    const bool directory = r.error == 0 && (r.attrs & attr_directory) != 0;
    if (directory != (b.kinds[i] == Kind::directory))
        b.kinds_differ.store(true, std::memory_order_relaxed);
    if (directory || r.error != 0)
        return;
    std::uint64_t seen = b.largest_file_size.load(std::memory_order_relaxed);
    while (r.size > seen && !b.largest_file_size.compare_exchange_weak(seen, r.size, std::memory_order_relaxed)) {
    }
}

// The names of the blocks one thread fills, slab after slab. A slab never moves and stays until the
// snapshot goes: a block's names may move to a new slab while it is being filled, and a thread given
// their old place meanwhile goes on reading them there.
class NameArena {
public:
    // A block that starts now has its names from here on.
    void start(Block& b) const { b.names = slab_ + used_; }
    // Adds an entry whose status is not known yet to b, the block this arena is filling.
    // Precondition: !b.full(), name.size() <= Block::max_name.
    void put(Block& b, std::string_view name, Kind kind);

private:
    std::vector<std::unique_ptr<char[]>> slabs_;
    char* slab_ = nullptr;  // the slab names go into
    std::size_t used_ = 0, size_ = 0;
};

// One of several threads that read a directory side by side adds its entries to blocks of its own:
// the block it fills is no other thread's until it is full and handed to the snapshot whole.
// Aligned apart, for each is written by its own thread.
struct alignas(64) Filler {
    std::unique_ptr<Block> block;  // the block being filled; none before the first entry, nor after a full one
    NameArena names;
    // Adds an entry whose status is not known yet; gives the block this made full.
    // Precondition: name.size() <= Block::max_name.
    std::unique_ptr<Block> add(std::string_view name, Kind kind)
    {
        if (!block) {
            block.reset(new Block);  // records left uncleared
            names.start(*block);
        }
        names.put(*block, name, kind);
        return block->full() ? std::move(block) : nullptr;
    }
};

// A snapshot's arenas: its own for the blocks append() fills, and the fillers of readers side by side.
struct Writing {
    NameArena names;
    std::vector<Filler> fillers;  // their blocks, once full, are the snapshot's
};

// The snapshot's writing functions, which alone may change its entries (the functions below).
struct Writer {
    static Block& append(Snapshot& snap, std::string_view name, Kind kind);
    static std::span<Filler> fillers(Snapshot& snap, std::size_t n);
    static Block& adopt(Snapshot& snap, std::unique_ptr<Block> full);
    static void set_read_error(Snapshot& snap, std::string reason) { snap.read_error_ = std::move(reason); }
    static void set_pending(Snapshot& snap, Pending pending)
    {
        snap.pending_ = std::make_unique<Pending>(std::move(pending));
    }
};

// Adds an entry whose status is not known yet; it is listed after the entries before it until the
// order is set. Returns the block it went into, whose count now includes it.
// Precondition: name.size() <= Block::max_name.
inline Block& append(Snapshot& snap, std::string_view name, Kind kind = Kind::unknown)
{
    return Writer::append(snap, name, kind);
}
// Adds an entry with its status; dos: the attrs are the disk's own DOS attributes.
void add(Snapshot& snap, std::string_view name, std::uint8_t attrs, std::uint64_t size, std::int64_t mtime,
         int error = 0, bool dos = false);
// For a directory read by several threads side by side: n fillers, one for each thread, whose names
// stay until the snapshot goes. Precondition: none were made before.
inline std::span<Filler> fillers(Snapshot& snap, std::size_t n) { return Writer::fillers(snap, n); }
// Takes in a full block from one of fillers(), its entries the next indexes; returns it.
// Precondition: full->full(), and every block added before is full as well.
inline Block& adopt(Snapshot& snap, std::unique_ptr<Block> full) { return Writer::adopt(snap, std::move(full)); }
// Why the directory could not be read to its end; see Snapshot::read_error().
inline void set_read_error(Snapshot& snap, std::string reason) { Writer::set_read_error(snap, std::move(reason)); }
// The status queries still under way as the snapshot is handed out.
inline void set_pending(Snapshot& snap, Pending pending) { Writer::set_pending(snap, std::move(pending)); }

}  // namespace platform::detail
