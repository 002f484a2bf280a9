// Work shared by a few threads of the pool and the caller's: a team whose members meet between steps,
// and a loop over indexes.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>

#include "exec/exec.h"

namespace exec {

// The threads of a team meet: each waits until all have arrived, and the last to come runs a step
// before any goes on. A mutex and a condition variable, not std::barrier or std::latch: libstdc++
// waits for those through its atomic waits, which now and then never wake on MinGW's threads (a
// sort of 60,000 names under Wine hung so).
class Meeting {
public:
    explicit Meeting(std::size_t size) : size_(size) {}
    Meeting(const Meeting&) = delete;
    Meeting& operator=(const Meeting&) = delete;

    // Precondition: step throws nothing.
    template <class Step>
    void arrive_and_wait(const Step& step)
    {
        std::unique_lock lock(m_);
        const std::size_t phase = phase_;
        if (++arrived_ < size_) {
            all_.wait(lock, [&] { return phase_ != phase; });
            return;
        }
        step();
        arrived_ = 0;
        ++phase_;
        lock.unlock();
        all_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable all_;
    const std::size_t size_;
    std::size_t arrived_ = 0;  // in this phase; guarded by m_
    std::size_t phase_ = 0;    // meetings completed; guarded by m_
};

// Runs work(t, size, meeting) on up to threads threads at once, the calling one among them, t from 0
// to size - 1, size being how many could be had (1 when the pool gives none); meeting is theirs. An
// exception from work is thrown here once all have ended. Precondition: work throws only after its
// last meeting.
template <class Work>
void team(unsigned threads, const Work& work)
{
    std::mutex m;
    std::condition_variable set;
    bool go = false;       // size and the meeting are set: the helpers may begin; guarded by m
    std::size_t size = 1;  // written before go, read after it
    std::optional<Meeting> meeting;
    std::mutex failed_m;
    std::exception_ptr failed;  // the first failure; guarded by failed_m
    const auto run = [&](std::size_t t) {
        try {
            work(t, size, *meeting);
        } catch (...) {
            const std::lock_guard lock(failed_m);
            if (!failed)
                failed = std::current_exception();
        }
    };
    {
        Tasks helpers;
        std::size_t started = 0;
        for (unsigned t = 1; t < threads; ++t, ++started) {
            const bool ok = helpers.start([&, t] {
                {
                    std::unique_lock lock(m);
                    set.wait(lock, [&] { return go; });
                }
                run(t);
            });
            if (!ok)
                break;  // fewer threads, the same work
        }
        {
            const std::lock_guard lock(m);
            size = started + 1;
            meeting.emplace(size);
            go = true;
        }
        set.notify_all();
        run(0);
    }
    if (failed)
        std::rethrow_exception(failed);
}

// Calls f(i) for every i from 0 to n - 1, once each, on up to threads threads at once, the calling
// one among them, each taking the next index when it is done with one. What f throws is thrown here
// once all have ended; the indexes not yet taken then are left.
template <class F>
void parallel_for(std::size_t n, unsigned threads, const F& f)
{
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    std::mutex failed_m;
    std::exception_ptr failed;  // the first failure; guarded by failed_m
    const auto run = [&] {
        for (std::size_t i; !stop.load(std::memory_order_relaxed) && (i = next.fetch_add(1)) < n;) {
            try {
                f(i);
            } catch (...) {
                stop = true;
                const std::lock_guard lock(failed_m);
                if (!failed)
                    failed = std::current_exception();
            }
        }
    };
    {
        Tasks helpers;
        for (std::size_t t = 1; t < threads && t < n; ++t)
            if (!helpers.start(run))
                break;  // fewer threads, the same work
        run();
    }
    if (failed)
        std::rethrow_exception(failed);
}

}  // namespace exec
