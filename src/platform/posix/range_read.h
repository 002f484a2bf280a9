// The names of a large hash-indexed directory read by several threads at once. Such a directory
// (ext4's, with its index) gives its names in the order of their hashes, and a position in it is a
// hash: each thread seeks to the start of its own range of hashes and reads up to the next one's.
#pragma once

#include "internal.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "handles.h"

namespace platform::detail {

// Whether the open directory is large enough for reading it in ranges to pay, if it can be.
bool large_enough_for_ranges(int dir_fd);

class RangeRead {
public:
    // Starts `readers` threads (at least 2) on the directory, each on a descriptor of its own. started()
    // is false when the directory is not hash-indexed, or the threads cannot be had: nothing has
    // been read then.
    RangeRead(int dir_fd, unsigned readers);
    RangeRead(const RangeRead&) = delete;
    RangeRead& operator=(const RangeRead&) = delete;
    ~RangeRead();

    bool started() const { return !threads_.empty(); }
    // The next name, in no particular order; nullptr once every range is read. A range that cannot
    // be read further ends there, as a directory does for a single reader. What a reader threw
    // (memory that ran out) is thrown here.
    // Precondition: started(), and one thread calls it.
    const char* next();

private:
    // Kernel records as getdents64 gave them; the names are records [at, filled).
    struct Buffer {
        std::unique_ptr<std::uint64_t[]> words;  // aligned for the kernel's records
        std::size_t at = 0, filled = 0;
    };
    // What the reader of one range found.
    struct Range {
        std::uint64_t start = 0, end = 0;  // its positions: [start, end)
        bool has_first = false;            // it read an entry
        std::string first;                 // that entry's name: kept back, its position is not known to the reader
    };

    void read_range(std::size_t r, int fd, std::stop_token stop);
    Buffer* take_free(std::stop_token stop);  // nullptr when stopped
    void give(Buffer* b, bool full);

    std::vector<Buffer> buffers_;
    std::vector<Range> ranges_;
    std::mutex m_;
    std::condition_variable_any freed_;  // a buffer came back, or reading is stopped
    std::condition_variable filled_;     // a buffer was filled, or a reader ended
    std::deque<Buffer*> free_, full_;
    std::size_t running_ = 0;       // readers not yet ended
    std::exception_ptr failed_;     // what the first reader that failed threw
    Buffer* current_ = nullptr;     // the buffer next() takes names from
    std::size_t firsts_given_ = 0;  // ranges whose first entry next() has looked at
    std::vector<Fd> fds_;           // the readers' descriptors, in range order
    // Declared last: on every way out the readers are stopped and joined before the rest goes.
    std::vector<std::jthread> threads_;
};

}  // namespace platform::detail
