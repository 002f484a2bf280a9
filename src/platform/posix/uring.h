// Status queries through io_uring: many statx of one directory in flight at once on a ring that one
// thread drives, where the kernel has it. The kernel waits for them on threads of its own, which cost
// less than threads of the program and need no stack each.
#pragma once

#include "internal.h"

#include <linux/io_uring.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <optional>

#include "handles.h"

namespace platform::detail {

// Sets up a ring as io_uring_setup does: its descriptor, or -1 with errno. The tests put a call in
// its place that refuses, as a kernel without io_uring or with it disabled does; it is set only while
// no directory is being read.
extern int (*uring_setup)(unsigned entries, struct io_uring_params* params);

// A mapping of the ring's memory, unmapped on every way out.
class RingMap {
public:
    RingMap() = default;
    RingMap(int fd, std::size_t bytes, std::uint64_t offset);
    RingMap(RingMap&& other) noexcept;
    RingMap& operator=(RingMap&& other) noexcept;
    ~RingMap();
    explicit operator bool() const { return at_ != nullptr; }
    char* at() const { return static_cast<char*>(at_); }

private:
    void* at_ = nullptr;
    std::size_t bytes_ = 0;
};

// A ring for statx of the entries of one directory. Every query submitted must be reaped before the
// ring goes: the kernel writes the answer into the caller's buffer.
class StatxRing {
public:
    // A ring of depth entries whose kernel threads wait for at most so many queries; nullopt when the
    // system has none to give (no io_uring, disabled, refused, or without statx).
    static std::optional<StatxRing> open(unsigned depth);
    StatxRing(StatxRing&&) noexcept = default;
    StatxRing& operator=(StatxRing&&) noexcept = default;

    // Queues the statx of name relative to dir_fd into st, told apart by tag: not yet submitted.
    // Precondition: fewer than depth() are queued and in flight.
    void queue(int dir_fd, const char* name, unsigned mask, struct statx* st, std::uint64_t tag);
    // Submits what was queued and waits for at least one answer, when one is in flight; false with
    // errno when the ring failed.
    bool enter(unsigned wait_for);
    // Calls answer(tag, result) for every answer come, result 0 or -errno.
    template <class F>
    void reap(F&& answer)
    {
        unsigned head = *cq_head_;
        const unsigned tail = __atomic_load_n(cq_tail_, __ATOMIC_ACQUIRE);
        for (; head != tail; ++head) {
            const struct io_uring_cqe& c = cqes_[head & cq_mask_];
            answer(c.user_data, c.res);
        }
        __atomic_store_n(cq_head_, head, __ATOMIC_RELEASE);
    }
    unsigned depth() const { return depth_; }

private:
    StatxRing() = default;
    Fd fd_;  // closed after the maps are gone
    RingMap rings_, sqes_map_;
    unsigned depth_ = 0, queued_ = 0;
    unsigned *sq_tail_ = nullptr, *sq_array_ = nullptr, *cq_head_ = nullptr, *cq_tail_ = nullptr;
    unsigned sq_mask_ = 0, cq_mask_ = 0;
    struct io_uring_sqe* sqes_ = nullptr;
    struct io_uring_cqe* cqes_ = nullptr;
};

}  // namespace platform::detail
