// The status pass against scripted queries: each entry costs the time its script says, on a clock of
// each thread's own, so that the pass sees fast and slow queries whatever the machine is doing.
#include "status_pass.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/snapshot_writer.h"
#include "support/temp_dir.h"
#include "uring.h"

using namespace platform;
using namespace platform::detail;
using namespace std::chrono_literals;

namespace {

constexpr std::chrono::nanoseconds fast = 1us, slow = 2ms;  // a local disk, a share

// The time a thread has spent in scripted queries: the clock of the pass's steps; the part of it that
// kept the processor busy, as the system counts it; and how often a query slept.
thread_local std::chrono::nanoseconds spent{0}, burnt{0};
thread_local std::uint64_t slept = 0;
std::chrono::steady_clock::time_point scripted_now() { return std::chrono::steady_clock::time_point(spent); }
ThreadUse scripted_work() { return {burnt, slept}; }

// A directory of n entries whose queries cost what cost says for each entry's index; it counts every
// query of every entry and how many run at once.
struct Share {
    std::function<std::chrono::nanoseconds(std::size_t)> cost;
    std::size_t n;
    std::unique_ptr<std::atomic<int>[]> queried { new std::atomic<int>[n] {} };
    std::atomic<int> in_flight{0}, most_in_flight{0};
    // The slow queries after the first (which the reading thread makes alone) wait until so many run
    // side by side, as a share's answers come; once that was reached, or after a while in vain, none
    // waits again.
    int wait_for_company = 0;
    std::atomic<bool> company_reached{false}, waited_in_vain{false};
    std::size_t company_from = 1;  // the first entry that keeps company
    bool burns = false;            // the queries keep the processor busy all their time, waiting for nothing
    bool counted = true;           // the system counts the processor time they burn
    // The most queries in flight at once while one of them was an entry from late_from on.
    std::size_t late_from = 0;
    std::atomic<int> most_in_flight_late{0};
    // The most slow entries after the first two that one thread asked in one go, one after another.
    std::atomic<int> most_slow_in_a_row{0};

    static void raise(std::atomic<int>& most, int now)
    {
        for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
        }
    }
    // A query of entry index has begun.
    void asked(std::size_t index)
    {
        const int now = ++in_flight;
        raise(most_in_flight, now);
        if (index >= late_from)
            raise(most_in_flight_late, now);
    }
    void query(Block& block, std::size_t from, std::size_t to, std::size_t first)
    {
        asked(first);
        int slow_ones = 0;
        for (std::size_t i = first; i < first + (to - from); ++i)
            slow_ones += i >= 2 && cost(i) >= slow ? 1 : 0;
        raise(most_slow_in_a_row, slow_ones);
        for (std::size_t i = from; i < to; ++i) {
            const std::size_t index = first + (i - from);
            const std::chrono::nanoseconds c = cost(index);
            spent += c;
            // A query keeps the processor busy for its own system call at least, all of its time when it
            // burns; a clock that counts only at its ticks sees none of it.
            if (counted)
                burnt += burns ? c : std::min(c, fast);
            if (c >= slow && !burns)
                ++slept;
            if (c >= slow) {
                if (index >= company_from)
                    keep_company();
                std::this_thread::yield();  // other workers get their turn in between
            }
            ++queried[index];
            block.records[i].size = index;
        }
        --in_flight;
    }
    void keep_company()
    {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!company_reached && !waited_in_vain) {
            if (in_flight >= wait_for_company)
                company_reached = true;
            else if (std::chrono::steady_clock::now() > deadline)
                waited_in_vain = true;
            std::this_thread::yield();
        }
    }
};

struct Outcome {
    std::size_t workers_left;
    std::vector<std::size_t> wrong;  // entries not queried exactly once, or not given their own status
};

// A ring on the share: each query it is asked is answered once the query's cost has passed on the
// ring thread's clock, the cheapest first, as a share answers what it has at hand before the rest.
RingOpener scripted_rings(Share& share)
{
    return [&share](unsigned depth) -> std::optional<Ring> {
        struct Waiting {
            Block* block;
            std::uint32_t slot;
            std::size_t index;
            std::uint32_t tag;
            std::chrono::nanoseconds due;  // on the ring thread's clock
        };
        struct State {
            std::vector<Waiting> asked, come;
        };
        const auto state = std::make_shared<State>();
        Ring ring;
        ring.depth = depth;
        ring.ask = [&share, state](Block& block, const char*, std::uint32_t slot, std::size_t index,
                                   std::uint32_t tag) {
            share.asked(index);
            state->asked.push_back({&block, slot, index, tag, spent + share.cost(index)});
        };
        ring.wait = [state] {
            if (state->asked.empty())
                return true;
            const auto first = std::min_element(state->asked.begin(), state->asked.end(),
                                                [](const Waiting& a, const Waiting& b) { return a.due < b.due; });
            spent = std::max(spent, first->due);
            const auto come = std::stable_partition(state->asked.begin(), state->asked.end(),
                                                    [](const Waiting& a) { return a.due > spent; });
            state->come.assign(come, state->asked.end());
            state->asked.erase(come, state->asked.end());
            return true;
        };
        ring.take_answers = [&share, state](const std::function<void(std::uint32_t)>& done) {
            for (const Waiting& a : state->come) {
                ++share.queried[a.index];
                a.block->records[a.slot].size = a.index;
                --share.in_flight;
                done(a.tag);
            }
            state->come.clear();
        };
        return ring;
    };
}

// Lists the share's entries, named by name(i), through a pass on so many processors, with the
// share's rings or without.
Outcome list(Share& share, unsigned processors, bool rings = false,
             const std::function<std::string(std::size_t)>& name = nullptr)
{
    Snapshot snap;
    StatusPass pass([&share](Block& block, const char*, std::size_t from, std::size_t to,
                             std::size_t first) { share.query(block, from, to, first); },
                    scripted_now, processors, scripted_work, rings ? scripted_rings(share) : nullptr);
    for (std::size_t i = 0; i < share.n; ++i)
        pass.added(append(snap, name ? name(i) : std::string("e").append(std::to_string(i))));
    pass.finish();
    Outcome run{pass.running(), {}};
    for (std::size_t i = 0; i < share.n; ++i)
        if (share.queried[i] != 1 || snap.listed(i).size != i)
            run.wrong.push_back(i);
    return run;
}

}  // namespace

TEST(StatusPass, EveryEntryQueriedOnceAndEveryWorkerEnded)
{
    const struct {
        const char* what;
        std::size_t n;
        std::function<std::chrono::nanoseconds(std::size_t)> cost;
    } shares[] = {
        {"fast, then slow, then fast", 10'000, [](std::size_t i) { return i >= 3'000 && i < 6'000 ? slow : fast; }},
        // A share that turned slow after the first entries, fast again, then slow and fast by turns:
        // workers started while it was slow retire while others give back the rest of a slow piece.
        {"slow, fast, slow, alternating", 10'124,
         [](std::size_t i) {
             if (i < 3'000 || (i >= 10'000 && i < 10'032))
                 return slow;
             return i < 10'000 || i % 2 == 0 ? fast : slow;
         }},
        {"a slow tail, handed on at the end", 9'000, [](std::size_t i) { return i >= 8'500 ? slow : fast; }},
        {"slow only at the last entry", 5'000, [](std::size_t i) { return i == 4'999 ? slow : fast; }},
        {"slow throughout", 300, [](std::size_t) { return slow; }},
        {"one entry", 1, [](std::size_t) { return fast; }},
        {"none", 0, [](std::size_t) { return fast; }},
    };
    for (const auto& s : shares) {
        for (unsigned processors : {1u, 2u, 16u}) {
            for (int round = 0; round < 3; ++round) {
                Share share{s.cost, s.n};
                const Outcome run = list(share, processors);
                const std::string where = std::string(s.what) + ", " + std::to_string(processors) + " processors";
                EXPECT_EQ(run.workers_left, 0u) << where;
                EXPECT_TRUE(run.wrong.empty()) << where << ": " << run.wrong.size() << " entries wrong, the first "
                                               << (run.wrong.empty() ? 0 : run.wrong.front());
            }
        }
    }
}

TEST(StatusPass, SlowQueriesWaitSideBySideFastOnesKeepToTheProcessors)
{
    // Slow: a worker for every entry waiting, so that many wait on the share at once.
    Share slow_share{[](std::size_t) { return slow; }, 200};
    slow_share.wait_for_company = 16;
    EXPECT_TRUE(list(slow_share, 2).wrong.empty());
    EXPECT_FALSE(slow_share.waited_in_vain) << "at most " << slow_share.most_in_flight << " slow queries at once";

    // Fast: no more than the processors, the reading (or finishing) thread among them.
    Share fast_share{[](std::size_t) { return fast; }, 50'000};
    EXPECT_TRUE(list(fast_share, 4).wrong.empty());
    EXPECT_LE(fast_share.most_in_flight, 5);

    // Slow because they keep the processor busy (costly system calls): no share to wait on side by
    // side, so no more workers than processors either; also where the system counts no processor
    // time for so short a step (a clock that moves at its ticks), for the queries never sleep.
    for (const bool counted : {true, false}) {
        for (const unsigned processors : {1u, 2u, 4u}) {
            Share busy{[](std::size_t) { return slow; }, 2'000};
            busy.burns = true;
            busy.counted = counted;
            const std::string where = std::to_string(processors) + " processors" + (counted ? "" : ", not counted");
            EXPECT_TRUE(list(busy, processors).wrong.empty()) << where;
            EXPECT_LE(busy.most_in_flight, static_cast<int>(processors) + 1) << where;
        }
    }
}

TEST(StatusPass, FastAnswersAmongSlowOnesLeaveTheQueriesSideBySide)
{
    // A share's root: its first entry slow, then one that comes at once (the ".." of a mount's root,
    // which the disk below answers, or a name the share had at hand), then slow ones to the end; or a
    // run of fast answers between slow ones. The later entries still wait side by side, on rings or
    // on workers, never one after another; one fast answer alone changes nothing.
    const struct {
        const char* what;
        std::string second;  // the name of entry 1
        std::size_t fast_from, fast_to, late_from;
        // Slow queries on workers wait for so many to keep them company (on rings they come many at a
        // time anyway); 0 where workers that took fast pieces meet the slow ones.
        int company;
    } shapes[] = {
        // Eight, not more: a loaded machine (the sanitizers, eight tests at once) was seen to start no
        // more than fifteen workers in time; the fault this catches leaves one in flight.
        {"one fast answer, the root's \"..\"", "..", 1, 2, 1'000, 8},
        {"one fast answer", "e1", 1, 2, 1'000, 8},
        {"a run of fast answers", "e1", 1'000, 2'000, 2'000, 0},
    };
    for (const auto& shape : shapes) {
        for (const bool rings : {true, false}) {
            Share share{[&shape](std::size_t i) { return i >= shape.fast_from && i < shape.fast_to ? fast : slow; },
                        3'000};
            share.late_from = share.company_from = shape.late_from;
            share.wait_for_company = shape.company;
            const Outcome run = list(share, 2, rings, [&shape](std::size_t i) {
                return i == 1 ? shape.second : std::string("e").append(std::to_string(i));
            });
            const std::string where = std::string(shape.what) + (rings ? ", rings" : ", workers");
            EXPECT_TRUE(run.wrong.empty()) << where;
            EXPECT_EQ(run.workers_left, 0u) << where;
            if (rings || shape.company > 0) {
                EXPECT_GE(share.most_in_flight_late, 8) << where << ": the later entries one after another";
            }
            if (shape.fast_to == 2) {
                EXPECT_LE(share.most_slow_in_a_row, 1) << where << ": taken for fast";
            }
        }
    }
}

TEST(StatusPass, GivenUpWhileWorkersStartMoreEveryWorkerEndsFirst)
{
    // The reading thread gives up part-way (its memory ran out) while workers that found the share
    // turned slow hand back what they took and start more of themselves: every worker must have ended
    // before the pass and the snapshot go.
    for (int round = 0; round < 20; ++round) {
        Share share{[](std::size_t i) { return i < 500 ? fast : slow; }, 3'000};
        std::atomic<int> after_end{0};
        {
            Snapshot snap;
            try {
                StatusPass pass([&share](Block& block, const char*, std::size_t from, std::size_t to,
                                         std::size_t first) { share.query(block, from, to, first); },
                                scripted_now, 16, scripted_work);
                for (std::size_t i = 0; i < share.n; ++i) {
                    if (i == 2'000)
                        throw std::bad_alloc();
                    pass.added(append(snap, std::string("e").append(std::to_string(i))));
                }
            } catch (const std::bad_alloc&) {
                after_end = share.in_flight.load();
            }
        }
        EXPECT_EQ(after_end, 0) << "queries still running once the pass was gone, round " << round;
        for (std::size_t i = 2'000; i < share.n; ++i)
            ASSERT_EQ(share.queried[i], 0) << i;
    }
}

TEST(StatusPass, MemoryThatRunsOutInAWorkerIsThrownByFinish)
{
    // A query that cannot get memory, on a worker or on the reading thread: finish() throws it once
    // every worker has ended.
    for (const std::size_t at : {0ul, 1ul, 4'500ul, 9'999ul}) {
        for (const bool slow_share : {false, true}) {
            Share share{[slow_share](std::size_t) { return slow_share ? slow : fast; }, 10'000};
            Snapshot snap;
            StatusPass pass(
                [&share, at](Block& block, const char*, std::size_t from, std::size_t to, std::size_t first) {
                    if (at >= first && at < first + (to - from))
                        throw std::bad_alloc();
                    share.query(block, from, to, first);
                },
                scripted_now, 8, scripted_work);
            bool thrown = false;
            try {
                for (std::size_t i = 0; i < share.n; ++i)
                    pass.added(append(snap, std::string("e").append(std::to_string(i))));
                pass.finish();
            } catch (const std::bad_alloc&) {
                thrown = true;
            }
            EXPECT_TRUE(thrown) << at << (slow_share ? " slow" : " fast");
            EXPECT_EQ(pass.running(), 0u) << at;
            EXPECT_EQ(share.in_flight, 0) << at;
        }
    }
}

namespace {

// The level a depth gauge settles at, fed by a share that answers at most capacity queries at once,
// each in latency: with more in flight the rest queue, so the answers come at min(level, capacity)
// per latency. Each answer is given with in_flight queries running.
unsigned settled_depth(unsigned capacity, std::chrono::nanoseconds latency, std::size_t in_flight_less = 0)
{
    WaitingDepth depth;
    WaitingDepth::Time now{};
    for (int answers = 0; answers < 100'000; ++answers) {
        const unsigned level = depth.workers();
        now += latency / std::min(level, capacity);
        depth.answered(now, level - std::min<std::size_t>(in_flight_less, level));
    }
    return depth.workers();
}

}  // namespace

TEST(WaitingDepth, GrowsWhileTheShareAnswersFasterForIt)
{
    constexpr unsigned first = tuning::first_waiting_workers, most = tuning::max_waiting_workers;
    const struct {
        const char* what;
        unsigned capacity;
        unsigned settles_at;
    } shares[] = {
        {"answers any number at once", 1'000'000, most},
        {"answers as many as the most", most, most},
        // Twice the first level answers only an eighth more than the first: not worth its workers.
        {"busy a little beyond the first level", first * 9 / 8, first},
        // A third more is: the level after it is tried, and the one before kept.
        {"busy a third beyond the first level", first * 4 / 3, first * 2},
        {"busy from fewer than the first level", first / 4, first},
        {"busy between two levels, nearer the upper", first * 2 - first / 8, first * 2},
    };
    for (const auto& s : shares) {
        for (const std::chrono::nanoseconds latency : {std::chrono::nanoseconds(1ms), std::chrono::nanoseconds(20ms)})
            EXPECT_EQ(settled_depth(s.capacity, latency), s.settles_at) << s.what << ", " << latency.count() << " ns";
    }
    // Answers while fewer are in flight than the level (the reading has not kept up) judge nothing.
    EXPECT_EQ(settled_depth(1'000'000, 1ms, 1), first);
}

TEST(StatusPass, SlowQueriesGoBeyondTheFirstDepthOnlyWhileAnswersComeFaster)
{
    // Workers beyond the first depth are started only once the gauge has judged it, on the pass's own
    // clock: here each thread's scripted time, so the deeper levels are a matter of chance, but never
    // more than the most, every entry once, and all of them ended.
    Share share{[](std::size_t) { return slow; }, 6'000};
    share.wait_for_company = static_cast<int>(tuning::first_waiting_workers);
    const Outcome run = list(share, 2);
    EXPECT_TRUE(run.wrong.empty()) << run.wrong.size() << " entries wrong";
    EXPECT_EQ(run.workers_left, 0u);
    EXPECT_FALSE(share.waited_in_vain) << "at most " << share.most_in_flight << " slow queries at once";
    EXPECT_LE(share.most_in_flight, static_cast<int>(tuning::max_waiting_workers) + 1);
}

namespace {

// A folder with every kind of entry a status tells apart: files of many sizes (more of them than a
// ring holds, and than the Samba probe's first entries), folders, a link, a dangling link, and a name
// read from it that is gone when its status is asked for.
struct Folder {
    support::TempDir dir;
    std::vector<std::string> names;
    int fd = -1;

    explicit Folder(std::size_t files)
    {
        for (std::size_t i = 0; i < files; ++i) {
            names.push_back(std::string("f").append(std::to_string(i)));
            std::ofstream(dir.path / names.back()) << std::string(i % 97, 'x');
        }
        for (const char* d : {"d0", "d1"}) {
            std::filesystem::create_directory(dir.path / d);
            names.emplace_back(d);
        }
        std::filesystem::create_symlink("f1", dir.path / "link");
        std::filesystem::create_symlink("nowhere", dir.path / "dangling");
        names.insert(names.end(), {"link", "dangling", "missing"});
        fd = ::open(dir.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    ~Folder() { ::close(fd); }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
};

bool same(const Entry& a, const Entry& b)
{
    return a.name == b.name && a.attrs == b.attrs && a.error == b.error && a.size == b.size && a.mtime == b.mtime;
}

// The folder's entries as a pass finds them when every query counts as slow: through the rings, when
// the system gives them.
void list_slow(const Folder& folder, Snapshot& snap)
{
    StatusPass pass(folder.fd, false, 0);
    for (const std::string& name : folder.names)
        pass.added(append(snap, name));
    pass.finish();
    EXPECT_EQ(pass.running(), 0u);
}

// The folder's entries queried one after another on this thread.
void list_plain(const Folder& folder, Snapshot& snap)
{
    std::vector<Block*> blocks;
    for (const std::string& name : folder.names)
        if (Block& b = append(snap, name); blocks.empty() || blocks.back() != &b)
            blocks.push_back(&b);
    SambaProbe samba;
    std::size_t first = 0;
    for (Block* b : blocks) {
        query_status(folder.fd, *b, b->names, 0, b->count, dos_source(folder.fd), &samba, first);
        first += b->count;
    }
}

// Puts a ring's setup in place of the system's while a test runs, counting the rings asked for and
// those given.
std::atomic<int> rings_asked{0}, rings_given{0}, setups_returned{0};
int refusal = 0;  // the errno of every setup; 0 lets the system answer
int counted_setup(unsigned entries, struct io_uring_params* params)
{
    ++rings_asked;
    if (refusal != 0) {
        ++setups_returned;
        errno = refusal;
        return -1;
    }
    const int fd = static_cast<int>(::syscall(__NR_io_uring_setup, entries, params));
    rings_given += fd >= 0 ? 1 : 0;
    ++setups_returned;
    return fd;
}
struct CountedSetup {
    explicit CountedSetup(int refused)
    {
        rings_asked = rings_given = setups_returned = 0;
        refusal = refused;
        uring_setup = counted_setup;
    }
    ~CountedSetup() { uring_setup = before; }
    int (*before)(unsigned, struct io_uring_params*) = uring_setup;
};

}  // namespace

TEST(StatusPass, SlowQueriesGiveThePlainQueriesRecordsWithRingsOrWithout)
{
    // Through rings, or through workers where the system gives none (no io_uring, disabled for the
    // program, refused): the same records as one query after another, for every kind of entry.
    Folder folder(3'000);
    ASSERT_GE(folder.fd, 0);
    Snapshot plain;
    list_plain(folder, plain);
    ASSERT_EQ(plain.listed(folder.names.size() - 1).error, ENOENT);
    ASSERT_EQ(plain.listed(folder.names.size() - 2).error, 0) << "a dangling link has its own status";
    ASSERT_EQ(plain.largest_file_size(), 96u);
    for (const int refused : {0, ENOSYS, EPERM, EINVAL}) {
        const CountedSetup setup(refused);
        Snapshot ringed;
        list_slow(folder, ringed);
        EXPECT_GT(rings_asked, 0) << std::strerror(refused);
        if (refused == 0 && rings_given == 0)
            ADD_FAILURE() << "the system gave no ring: the rings are not tried here";
        for (std::size_t i = 0; i < folder.names.size(); ++i)
            ASSERT_TRUE(same(ringed.listed(i), plain.listed(i))) << folder.names[i] << ", " << std::strerror(refused);
        EXPECT_EQ(ringed.largest_file_size(), plain.largest_file_size()) << std::strerror(refused);
    }
}

TEST(StatusPass, GivenUpWithQueriesInFlightOnRingsEveryRingEndsFirst)
{
    // The reading is given up, or its memory runs out, while the rings have queries in flight: each
    // is answered, into a buffer still there, before the pass and the snapshot go.
    Folder folder(3'000);
    ASSERT_GE(folder.fd, 0);
    for (int round = 0; round < 10; ++round) {
        const CountedSetup setup(0);
        Snapshot snap;
        StatusPass pass(folder.fd, false, 0);
        for (std::size_t i = 0; i < 2'000; ++i)
            pass.added(append(snap, folder.names[i]));
        // A ring thread has started before the pass is given up: it may take a moment after the
        // entries were handed on.
        while (setups_returned == 0)
            std::this_thread::yield();
        if (round % 2 == 0) {
            pass.give_up();
            pass.finish();
            EXPECT_EQ(pass.running(), 0u);
        }
        EXPECT_GT(rings_given, 0) << round;
    }
}
