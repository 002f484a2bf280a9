// The pool and the helpers on it: every piece of work done once, in its order where it has one, what
// a piece throws given back to the caller, and all of it on the caller's thread when the system has no
// thread to give.
#include "exec/exec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "exec/in_order.h"
#include "exec/team.h"

namespace {

// While one lives, the system gives no thread (the pool's idle ones still serve), as when it is out of them.
struct NoNewThreads {
    NoNewThreads()
    {
        exec::detail::start_thread = [](void*) { return false; };
    }
    ~NoNewThreads() { exec::detail::start_thread = before; }
    bool (*before)(void*) = exec::detail::start_thread;
};

// While one lives, the pool has no thread to give: none new, and its idle ones are kept busy waiting
// for its end.
class NoThreads {
public:
    NoThreads()
    {
        while (busy_.start([this] {
            std::unique_lock lock(m_);
            over_.wait(lock, [this] { return ended_; });
        })) {
        }
    }
    ~NoThreads()
    {
        {
            const std::lock_guard lock(m_);
            ended_ = true;
        }
        over_.notify_all();
        busy_.wait();
    }

private:
    NoNewThreads none_;
    std::mutex m_;
    std::condition_variable over_;
    bool ended_ = false;
    exec::Tasks busy_;
};

// What the helpers did: which threads took part, and the work in the order it was taken or put.
struct Seen {
    std::mutex m;
    std::set<std::thread::id> threads;
    std::vector<std::size_t> done;
    void did(std::size_t i)
    {
        const std::lock_guard lock(m);
        threads.insert(std::this_thread::get_id());
        done.push_back(i);
    }
};

// Pieces made on several threads, put in their order on the caller's.
std::vector<std::size_t> made_in_order(unsigned threads, std::size_t pieces, Seen& seen)
{
    std::vector<std::size_t> put;
    exec::in_order<std::string>(
        threads, pieces, 3,
        [&seen](std::size_t i, std::string& slot) {
            seen.did(i);
            slot = std::to_string(i);
        },
        [&put](std::size_t i, const std::string& slot) {
            EXPECT_EQ(slot, std::to_string(i));
            put.push_back(i);
        });
    return put;
}

}  // namespace

TEST(Exec, EveryPieceOnceAndInOrderWithThreadsOrWithout)
{
    constexpr std::size_t n = 500;
    std::vector<std::size_t> all(n);
    for (std::size_t i = 0; i < n; ++i)
        all[i] = i;
    for (const bool threads_to_be_had : {true, false}) {
        std::optional<NoThreads> none;
        if (!threads_to_be_had)
            none.emplace();
        const std::string where = threads_to_be_had ? "threads" : "no thread to be had";
        {
            Seen seen;
            EXPECT_EQ(made_in_order(8, n, seen), all) << where;
        }
        {
            Seen seen;
            exec::parallel_for(n, 64, [&seen](std::size_t i) { seen.did(i); });
            std::sort(seen.done.begin(), seen.done.end());
            EXPECT_EQ(seen.done, all) << where;
        }
        {
            // The team meets between two steps: nobody begins the second before all ended the first.
            Seen seen;
            std::atomic<std::size_t> first_steps{0}, size_seen{0};
            bool early = false;
            exec::team(8, [&](std::size_t t, std::size_t size, exec::Meeting& meeting) {
                size_seen = size;
                ++first_steps;
                meeting.arrive_and_wait([] {});
                if (first_steps != size)
                    early = true;
                seen.did(t);
            });
            EXPECT_FALSE(early) << where;
            EXPECT_EQ(seen.done.size(), size_seen.load()) << where;
            EXPECT_EQ(seen.threads.size(), size_seen.load()) << where;
        }
    }
}

TEST(Exec, WithoutAThreadTheCallerDoesTheWork)
{
    // A pool that has no idle thread and may start none: start() says so, and every helper works on
    // the caller's thread alone.
    const NoThreads none;
    EXPECT_FALSE(exec::start([] {}));
    Seen seen;
    made_in_order(8, 20, seen);
    exec::parallel_for(20, 8, [&seen](std::size_t i) { seen.did(i); });
    exec::team(8, [&seen](std::size_t t, std::size_t size, exec::Meeting&) {
        EXPECT_EQ(size, 1u);
        seen.did(t);
    });
    EXPECT_EQ(seen.threads, std::set<std::thread::id>{std::this_thread::get_id()});
    EXPECT_EQ(seen.done.size(), 41u);
}

TEST(Exec, WhatAPieceThrowsComesToTheCallerOnceTheThreadsHaveEnded)
{
    const struct {
        const char* what;
        std::size_t make_fails, put_fails;  // the piece that throws there; n for none
    } cases[] = {{"make", 7, 100}, {"put", 100, 7}, {"make, the first piece", 0, 100}};
    for (const auto& c : cases) {
        std::vector<std::size_t> put;
        std::atomic<int> making{0};
        std::string thrown;
        try {
            exec::in_order<int>(
                8, 100, 4,
                [&](std::size_t i, int&) {
                    ++making;
                    if (i == c.make_fails)
                        throw std::runtime_error("make");
                    --making;
                },
                [&](std::size_t i, const int&) {
                    if (i == c.put_fails)
                        throw std::runtime_error("put");
                    put.push_back(i);
                });
        } catch (const std::runtime_error& e) {
            thrown = e.what();
        }
        EXPECT_EQ(thrown, c.make_fails < 100 ? "make" : "put") << c.what;
        EXPECT_EQ(put.size(), std::min(c.make_fails, c.put_fails)) << c.what << ": the pieces before it are put";
        EXPECT_LE(making, 1) << c.what << ": a thread still making when it came back";
    }
    std::string thrown;
    try {
        exec::parallel_for(1'000, 8, [](std::size_t i) {
            if (i == 500)
                throw std::runtime_error("loop");
        });
    } catch (const std::runtime_error& e) {
        thrown = e.what();
    }
    EXPECT_EQ(thrown, "loop");
}
