// The names of a large hash-indexed directory read by several threads at once. Such a directory
// (ext4's, with its index) gives its names in the order of their hashes, and a position in it is a
// hash: each thread seeks to the start of its own range of hashes and reads up to the next one's.
#pragma once

#include "internal.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "exec/exec.h"
#include "handles.h"
#include "platform/snapshot_writer.h"

namespace platform::detail {

// How many threads are to read the open directory in ranges, on so many processors, if it can be read
// so: 0 when it is too small for that to pay, or there is one processor.
unsigned range_readers(int dir_fd, unsigned processors);

// Whether an open directory is hash-indexed, and the seek of a reader's descriptor to a position (the
// new position, or -1 with errno): the system's. The tests put a directory of their own in place of
// the system's, beside read_records; they are set only while no directory is being read.
extern bool (*hash_indexed)(int dir_fd);
extern off_t (*seek_records)(int fd, off_t position);

class RangeRead {
public:
    // Starts `readers` threads (at least 2) on the directory, each on a descriptor of its own, each
    // adding the names it reads to blocks of its own, from fillers of snap's. started() is false when
    // the directory is not hash-indexed, or the threads cannot be had: nothing has been read then.
    RangeRead(int dir_fd, unsigned readers, Snapshot& snap);
    RangeRead(const RangeRead&) = delete;
    RangeRead& operator=(const RangeRead&) = delete;
    ~RangeRead();

    bool started() const { return going_; }
    // Adds every entry to the snapshot, in no particular order: the readers' blocks whole as each
    // fills, the rest one at a time once every range is read; added is called after each block or
    // entry that went in, with its block. An entry that exists all along is added once, also while other
    // names come and go. A range that cannot be read further ends there, and error() says why. What
    // a reader threw (memory that ran out) is thrown here.
    // Precondition: started(), and it is called once, on the thread that owns the snapshot.
    void read(const std::function<void(Block&)>& added);
    // The errno of a read that failed; 0 when every range was read to its end.
    int error() const { return error_; }

private:
    // A record read past the end of its reader's range, and its position.
    struct Beyond {
        std::uint64_t position;
        Kind kind;
        std::string name;
    };
    // The kernel gives each record the position of the one after it, so a reader knows the position
    // of every record it reads but the first after its seek. It leaves that one to the range before,
    // which reads on past its own end up to this range's known_from; and with it every record at the
    // position that one gives, for names of one hash share a position: the first may be one of them.
    struct Range {
        std::uint64_t start = 0, end = 0;  // its positions: [start, end)
        // The position of the first record it keeps, past those left to the range before (UINT64_MAX:
        // none), once the reader has read so far.
        std::optional<std::uint64_t> known_from;
        std::vector<Beyond> beyond;  // records read past end, up to the next range's known_from
    };

    // A reader's task: waits until every reader was started, then reads range r.
    void reader(std::size_t r);
    void read_range(std::size_t r, int fd);
    void announce(std::size_t r, std::uint64_t known_from);
    // The next range's known_from, once it has been read; nullopt when stopped.
    std::optional<std::uint64_t> next_known_from(std::size_t r);
    bool stopped() const { return stop_.load(std::memory_order_relaxed); }
    // The readers end at their next step; with m_ held.
    void stop();
    void hand(std::unique_ptr<Block> full);

    Snapshot& snap_;
    std::span<Filler> fillers_;  // one for each range, written by its reader alone
    // The ranges: their bounds set before the readers start; known_from guarded by m_; beyond
    // written by the range's reader alone, read once every reader has ended.
    std::vector<Range> ranges_;
    std::vector<Fd> fds_;  // the readers' descriptors, in range order; set before they start
    std::mutex m_;
    std::condition_variable known_;             // a range's known_from was set, or the readers stop
    std::condition_variable filled_;            // a block was filled, or a reader ended
    std::condition_variable go_;                // every reader was started, or none may read
    std::vector<std::unique_ptr<Block>> full_;  // filled, not yet added to the snapshot; guarded by m_
    std::size_t running_ = 0;                   // readers not yet ended; guarded by m_
    std::exception_ptr failed_;                 // what the first reader that failed threw; guarded by m_
    int error_ = 0;                             // the errno of the first read that failed; guarded by m_
    bool going_ = false;             // every reader was started; set by the constructor, read by the readers under m_
    std::atomic<bool> stop_{false};  // the readers end at their next step; set under m_
    // Declared last: on every way out the readers are stopped and waited for before the rest goes.
    exec::Tasks readers_;
};

}  // namespace platform::detail
