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
#include <optional>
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
    // The next name, in no particular order; nullptr once every range is read. An entry that exists
    // all along is given once, also while other names come and go. A range that cannot be read
    // further ends there, and error() says why once nullptr has come. What a reader threw (memory
    // that ran out) is thrown here. The byte before the name is its type (see type_of_name).
    // Precondition: started(), and one thread calls it.
    const char* next();
    // The errno of a read that failed; 0 when every range was read to its end.
    int error() const { return error_; }

private:
    // Kernel records as getdents64 gave them; the names are records [at, filled).
    struct Buffer {
        std::unique_ptr<std::uint64_t[]> words;  // aligned for the kernel's records
        std::size_t at = 0, filled = 0;
    };
    // A record read past the end of its reader's range, and its position.
    struct Beyond {
        std::uint64_t position;
        std::string name;  // after its type's byte, which is then before it as in the kernel's record
    };
    // The kernel gives each record the position of the one after it, so a reader knows the position
    // of every record it reads but the first after its seek. It leaves that one to the range before,
    // which reads on past its own end up to this range's known_from.
    struct Range {
        std::uint64_t start = 0, end = 0;  // its positions: [start, end)
        // The position of its second record (UINT64_MAX: none), once the reader has read so far.
        std::optional<std::uint64_t> known_from;
        std::vector<Beyond> beyond;  // records read past end, up to the next range's known_from
    };

    void read_range(std::size_t r, int fd, std::stop_token stop);
    void announce(std::size_t r, std::uint64_t known_from);
    // The next range's known_from, once it has been read; nullopt when stopped.
    std::optional<std::uint64_t> next_known_from(std::size_t r, std::stop_token stop);
    Buffer* take_free(std::stop_token stop);  // nullptr when stopped
    void give(Buffer* b, bool full);
    const char* next_beyond();

    std::vector<Buffer> buffers_;
    std::vector<Range> ranges_;
    std::mutex m_;
    std::condition_variable_any freed_;  // a buffer came back, or reading is stopped
    std::condition_variable_any known_;  // a range's known_from was set
    std::condition_variable filled_;     // a buffer was filled, or a reader ended
    std::deque<Buffer*> free_, full_;
    std::size_t running_ = 0;    // readers not yet ended
    std::exception_ptr failed_;  // what the first reader that failed threw
    int error_ = 0;              // the errno of the first read that failed
    Buffer* current_ = nullptr;  // the buffer next() takes names from
    // Once every range is read: the records beyond ends given so far, and the bound of each range's.
    std::size_t beyond_range_ = 0, beyond_at_ = 0;
    std::vector<std::uint64_t> beyond_bound_;
    std::vector<Fd> fds_;  // the readers' descriptors, in range order
    // Declared last: on every way out the readers are stopped and joined before the rest goes.
    std::vector<std::jthread> threads_;
};

}  // namespace platform::detail
