// The status queries of a directory's entries, made while the directory is still being read, each
// relative to the open directory. How many run at once follows how long they take.
#pragma once

#include "internal.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

#include "dos_attrs.h"
#include "platform/snapshot.h"

namespace platform::detail {

// The first entry is asked for at once, on the reading thread, and its time decides how to go on.
// Fast queries are handed on a full block at a time, with a new worker for every full block that no
// idle one takes, up to one per usable processor (half of them while the reading goes on); a
// directory smaller than a block starts none. Once
// the reading is over, what is left is shared out in smaller pieces. Slow ones (a network share, a cold disk) are
// handed on one entry at a time, to as many workers as there are entries waiting, up to tens: they wait side by side.
// The time is measured all along, so the way changes when the queries turn slow or fast.
class StatusPass {
public:
    explicit StatusPass(int dir_fd);
    StatusPass(const StatusPass&) = delete;
    StatusPass& operator=(const StatusPass&) = delete;

    // After every entry the reader adds, with the block it went into.
    // Precondition: block is the snapshot's newest, and the caller reads the statuses of the entries
    // added only after finish() has returned.
    void added(Block& block);
    // Queries what is left, beside the workers, and waits until every entry has its status.
    void finish();

private:
    // Entries [from, to) of a block, whose names are at names.
    struct Piece {
        Block* block;
        const char* names;
        std::uint32_t from, to;
        std::size_t first;  // the index of entry from in the directory
    };
    bool slow() const { return latency_.load(std::memory_order_relaxed) >= tuning::slow_query_ns; }
    // Workers at most while queries are fast; with m_ held.
    unsigned fast_workers() const { return reading_ ? std::max(1u, fast_cap_ / 2) : fast_cap_; }
    // Workers started and not retired; with m_ held.
    std::size_t working() const { return workers_.size() - retired_; }
    void hand(std::size_t to);
    void grow();                  // with m_ held
    std::optional<Piece> take();  // with m_ held
    void query(Piece p);
    void work(std::stop_token stop);

    int fd_;
    DosSource source_;                    // where this directory's entries keep DOS bits
    SambaProbe samba_;                    // whether they are worth asking for, when the source is Samba's
    unsigned fast_cap_;                   // workers at most while queries are fast: the usable processors
    Block* open_ = nullptr;               // the block being filled
    std::size_t open_handed_ = 0;         // its entries handed on (or queried) so far
    std::size_t open_first_ = 0;          // the index of its first entry in the directory
    std::atomic<long long> latency_{-1};  // recent nanoseconds a query; -1 before the first
    std::mutex m_;
    std::condition_variable_any more_;
    std::deque<Piece> waiting_;         // handed, not yet taken
    std::size_t waiting_entries_ = 0;   // in waiting_
    unsigned idle_ = 0;                 // workers waiting for a piece
    std::size_t retired_ = 0;           // workers that ended while others go on
    std::atomic<unsigned> started_{0};  // workers started, read without the lock
    bool reading_ = true;
    // Declared last: on every way out the workers are stopped and joined before the rest goes.
    std::vector<std::jthread> workers_;
};

// The status of entries [from, to) of a block whose names are at names; a link is followed, a
// dangling one gives its own status. The attribute bits come from the disk's DOS bits where source has
// them (samba says which of those entries, first the index of entry from), else from the mode.
void query_status(int dir_fd, Block& block, const char* names, std::size_t from, std::size_t to,
                  DosSource source = DosSource::none, SambaProbe* samba = nullptr, std::size_t first = 0);

}  // namespace platform::detail
