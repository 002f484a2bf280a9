// The status queries of a directory's entries, made while the directory is still being read, each
// relative to the open directory. How many run at once follows how long they take.
#pragma once

#include "internal.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "dos_attrs.h"
#include "exec/exec.h"
#include "exec/piece_queue.h"
#include "platform/snapshot_writer.h"
#include "platform/tuning.h"

namespace platform::detail {

// What the calling thread has used so far: its processor time, and how often it slept in the system
// (waited for a disk, a network, another process: a voluntary switch).
struct ThreadUse {
    std::chrono::nanoseconds processor{0};
    std::uint64_t sleeps = 0;
};
// The system's count of them: the processor time (CLOCK_THREAD_CPUTIME_ID) and the sleeps (getrusage).
ThreadUse thread_use();

// How many slow queries wait side by side. A level is judged by the answers that come while that many
// are in flight, a round of them (one for each): twice as many are tried while their rate grows by a
// quarter or more; else the level before, which answered about as fast with fewer, is kept for the
// rest of the directory. A share's answers come no faster once it is busy, and on some (FUSE) its
// reading queues behind the questions.
class WaitingDepth {
public:
    using Time = std::chrono::steady_clock::time_point;
    unsigned workers() const { return level_; }
    // A slow query was answered at now, with in_flight queries running: true when the level changed.
    bool answered(Time now, std::size_t in_flight);

private:
    unsigned level_ = tuning::first_waiting_workers;
    unsigned counted_ = 0;    // answers at this level
    Time since_{};            // when the first of them came
    double rate_before_ = 0;  // answers a nanosecond at the level before; 0 at the first
    bool settled_ = false;
};

// Slow queries many at a time, in flight side by side on a ring (io_uring), which one thread drives;
// behind this seam so that tests can script when each one is answered.
struct Ring {
    unsigned depth = 0;  // queries in flight at most, told apart by the tags 0 to depth - 1
    // Asks for the status of entry slot of block, whose names are at names, the index-th of the
    // directory; sent at the next wait(). Precondition: tag is not in flight.
    std::function<void(Block& block, const char* names, std::uint32_t slot, std::size_t index, std::uint32_t tag)> ask;
    // Sends what was asked and, while queries are in flight, waits for an answer. False, with errno,
    // when the ring failed: what it was asked may still be answered into buffers it then keeps.
    std::function<bool()> wait;
    // Writes the record of every answer come, then calls done with its tag; throws what the first
    // record that could not be written threw, after all of them.
    std::function<void(const std::function<void(std::uint32_t tag)>& done)> take_answers;
};
// A ring of up to depth queries; nullopt when the system gives none (no io_uring, disabled, refused).
using RingOpener = std::function<std::optional<Ring>(unsigned depth)>;

// The first entry is asked for at once, on the reading thread, and its time decides how to go on.
// Fast queries are handed on a full block at a time, with a new worker for every full block that no
// idle one takes, up to one per usable processor beside the thread that reads and then finishes
// (half of them while the reading goes on, none while threads of their own read the names for entries
// the caller asks first; none on one processor); a directory smaller than a block starts none. Once the
// reading is over, what is left is shared out in smaller pieces. Slow ones (a network share, a cold
// disk) are handed on one entry at a time, to as many workers as there are entries waiting, up to as
// many as the share answers faster with (WaitingDepth): they wait side by side. The time is measured
// all along, so the way changes when the queries turn slow or fast. What counts is the time a query
// waits: one that is slow because it keeps the processor busy (a costly system call, or every system
// call on a machine that is slow at them) is no share's, and more workers than processors would only
// queue behind each other. Where the queries of a directory hardly ever sleep in the system, they wait
// for nothing, whatever a processor clock that counts only at its ticks says.
class StatusPass {
public:
    // Fills in the statuses of entries [from, to) of a block whose names are at names; first is the
    // index of entry from in the directory. Called on several threads at once, never twice for an entry.
    using Query =
        std::function<void(Block& block, const char* names, std::size_t from, std::size_t to, std::size_t first)>;
    using Clock = std::chrono::steady_clock::time_point (*)();
    // What the calling thread has used (thread_use()).
    using UseClock = ThreadUse (*)();

    // The system's queries of the directory open as dir_fd, timed by the steady clock.
    // With asked_first, slow queries wait few at a time until all_wanted(): a share answers the reading,
    // and the caller's own questions (query_now), only after the questions before them. Queries are
    // taken to be slow from slow_query_ns on; tests make every query slow. With far (the directory
    // took that long to open: a share), where its entries keep DOS bits is asked beside the reading,
    // on a thread of its own, for the question costs a round trip; else at once, in a microsecond.
    explicit StatusPass(int dir_fd, bool asked_first = false, long long slow_query_ns = tuning::slow_query_ns,
                        bool far = false);
    // The queries, the clocks, the number of usable processors and the rings given; tests script them.
    StatusPass(Query query, Clock clock, unsigned processors, UseClock use_clock = thread_use,
               RingOpener rings = nullptr);
    StatusPass(const StatusPass&) = delete;
    StatusPass& operator=(const StatusPass&) = delete;
    // Without finish() (the reading was given up): the workers stop at their next step, none starts
    // another, and all have ended when this returns.
    ~StatusPass();

    // After every entry the reader adds, and every full block it takes in whole, with the block it
    // went into.
    // Precondition: block is the snapshot's newest, and the caller reads the statuses of the entries
    // added only after finish() has returned.
    void added(Block& block);
    // After the reader's last entry: what it added is handed on, and the workers may take every
    // processor but the caller's, which goes on with the names meanwhile. Called by finish() if not
    // before. Precondition: no entry is added after it.
    void read_all();
    // With asked_first: the names are read by threads of their own, which need every processor for the
    // entries the caller asks first; fast queries wait for read_all() (slow ones still go as the
    // constructor says). Called before the first entry is added.
    void names_read_apart() { names_apart_ = asked_first_; }
    // The statuses written from now on are counted into counted (see Progress). Called before the
    // first entry is added.
    void count_into(std::atomic<std::uint64_t>* counted) { counted_ = counted; }
    // Queries what is left, beside the workers, and waits until every entry has its status and every
    // worker has ended; then throws what a query threw (on a worker or here), if one did: the first
    // failure stops the rest.
    void finish();
    // Workers started and not yet ended.
    std::size_t running();
    // The statuses are not needed any more: the workers end at their next step, and finish() returns
    // soon with some missing.
    void give_up();
    // With asked_first: the caller has what it asked first, the rest may be asked for as deep as the
    // share answers.
    void all_wanted();
    // The records of the entries asked, with their statuses asked for now, beside the pass: one after
    // the other while they come fast, side by side once one waits. The blocks are not written, and the
    // Samba probe does not count them. Precondition: the pass queries the open directory (the first
    // constructor).
    std::vector<Record> query_now(std::span<const Asked> asked);

private:
    // Entries [from, to) of a block, whose names are at names.
    struct Piece {
        Block* block;
        const char* names;
        std::uint32_t from, to;
        std::size_t first;  // the index of entry from in the directory
        friend void advance(Piece& p, std::size_t n)
        {
            p.from += static_cast<std::uint32_t>(n);
            p.first += n;
        }
    };
    bool slow() const { return latency_.load(std::memory_order_relaxed) >= slow_ns_; }
    // Whether slow queries can go through rings: the system's queries, whose DOS bits, if any, need
    // no question of their own (a Samba attribute on a local disk is asked for beside the ring); with
    // m_ held.
    bool ringable()
    {
        return open_ring_ && !rings_refused_ && (source() == DosSource::none || source() == DosSource::samba);
    }
    // Workers at most while queries are fast; with m_ held. The reading thread, and after it the one in
    // finish(), queries too: on one processor a worker would only take turns with it.
    unsigned fast_workers() const { return !reading_ ? fast_cap_ - 1 : names_apart_ ? 0 : fast_cap_ / 2; }
    // Workers, or queries on the rings while the directory is read, at most while queries are slow;
    // with m_ held.
    unsigned slow_workers() const
    {
        return asked_first_ ? tuning::waiting_workers_while_asked_first : depth_.workers();
    }
    void hand(std::size_t to);
    void grow();                                  // with m_ held
    std::optional<Piece> take();                  // with m_ held
    std::optional<Piece> take(std::size_t most);  // at most so many entries, slow or not; with m_ held
    // True when the last query was slow and the piece is done.
    bool query(Piece p);
    void work();
    // The loop of a worker, with m_ held.
    void serve(std::unique_lock<std::mutex>& lock);
    // A thread that drives a ring of slow queries, many entries at a time; a worker like the others
    // when the system has no ring to give.
    void ring_work();
    // A ring thread's ring and what it keeps of the queries in flight there.
    struct RingSeat {
        explicit RingSeat(Ring r);
        // When each entry on the ring was asked for, and whether its answer times the share: a "."
        // or ".." of a mount's root is answered by the disk below.
        struct Sent {
            std::chrono::steady_clock::time_point since;
            bool timed;
        };
        Ring ring;
        std::vector<Sent> sent;           // by tag
        std::vector<std::uint32_t> free;  // tags not in flight
        unsigned in_flight = 0;
    };
    // Asks the ring for what waits, as far as its tags and the room of all rings go; the entries
    // asked. With m_ held.
    unsigned fill(RingSeat& seat);
    // Counts in the answers come. Precondition: m_ is let go (lock does not own it); it is held
    // again at the end.
    void take_answers(RingSeat& seat, std::unique_lock<std::mutex>& lock);
    // Queries in flight on all rings at most, with m_ held: while the directory is read, as deep as
    // workers would wait (depth_), so that a share that computes its answers still has the processor
    // for the reading; all the rings hold after.
    std::size_t ring_room() const
    {
        return reading_ || asked_first_ ? slow_workers() : std::size_t{tuning::status_rings} * tuning::ring_depth;
    }
    // The latency of the last answers, ns each, counted in.
    void measured(long long ns, std::size_t answers);
    // Counts a worker out in the step that ends it, whichever way it ends, also when a query throws
    // while m_ is let go: destroyed before the lock is.
    struct Ending {
        StatusPass& pass;
        std::unique_lock<std::mutex>& lock;
        bool ringing = false;  // it drives a ring: counted out of ringing_ as well
        ~Ending();
    };
    // Queries p with m_ let go meanwhile, and counts a slow answer in depth_; false when a query threw,
    // which failed() then keeps.
    bool queried_unlocked(Piece p, std::unique_lock<std::mutex>& lock);
    void failed(std::exception_ptr e);  // a query threw e: the first is kept, the rest stop; with m_ held
    // Where the entries keep DOS bits: on a share asked of the system beside the directory's first
    // reading (the question costs a round trip of its own), and waited for by the first query.
    DosSource source();
    void learnt(DosSource source);

    // Set by the constructor, before any worker starts; read-only after.
    Query query_;
    int dir_fd_ = -1;  // the open directory, for query_now() and the rings; -1 when the queries are given
    long long slow_ns_ = tuning::slow_query_ns;  // a query this long is slow
    Clock clock_;
    UseClock use_clock_;
    RingOpener open_ring_;                           // empty: slow queries wait on workers
    unsigned fast_cap_;                              // workers at most while queries are fast: the usable processors
    std::atomic<std::uint64_t>* counted_ = nullptr;  // see count_into(); its own atomic guards it

    // Where this directory's entries keep DOS bits: written once under source_m_, before source_known_
    // is set (release); read after source_known_ was seen set (acquire). See source().
    DosSource source_ = DosSource::none;
    std::mutex source_m_;
    std::condition_variable source_learnt_;  // source_ is known
    std::atomic<bool> source_known_{true};
    SambaProbe samba_;  // whether Samba's attribute is worth asking for; its own atomics guard it

    // The reading thread's alone (added(), hand(), read_all()).
    Block* open_ = nullptr;        // the block being filled
    std::size_t open_handed_ = 0;  // its entries handed on (or queried) so far
    std::size_t open_first_ = 0;   // the index of its first entry in the directory

    // Estimates, read and written by every thread without the lock (relaxed): a lost update does no harm.
    std::atomic<long long> latency_{-1};  // recent nanoseconds a query; -1 before the first
    // Fast answers in a row while the queries are slow: only a run of them makes the queries fast, not
    // one that the share had at hand, nor the ".." of a mount's root, which the disk below answers.
    std::atomic<std::size_t> fast_run_{0};
    std::atomic<unsigned> started_{0};  // workers started so far
    // Queries in timed steps so far, and how often their threads slept in them.
    std::atomic<std::size_t> timed_queries_{0}, timed_sleeps_{0};

    // Guarded by m_.
    std::mutex m_;
    std::condition_variable more_;     // a piece is waiting, the reading is over, or the pass stops
    std::condition_variable ended_;    // a worker has ended
    WaitingDepth depth_;               // workers at most while queries are slow
    exec::PieceQueue<Piece> waiting_;  // handed, not yet taken
    unsigned idle_ = 0;                // workers waiting for a piece
    // Workers started and not yet ended. A worker lowers it itself in the same step in which it
    // decides to end (Ending), so that it is exact wherever it is read.
    std::size_t running_ = 0;
    // Threads driving rings, among running_; each counts itself out as it ends (Ending::ringing).
    unsigned ringing_ = 0;
    std::size_t ring_queries_ = 0;  // in flight on all rings
    bool rings_refused_ = false;    // the system gave no ring: slow queries wait on workers
    std::exception_ptr failed_;     // what the first worker that failed threw
    bool reading_ = true;           // entries may still be added
    bool asked_first_ = false;      // see the constructor; false from all_wanted() on
    bool names_apart_ = false;      // see names_read_apart(); set before any worker starts
    // Given up or failed: no worker starts, each ends at its next step. Set with m_ held, so that no
    // worker is being started meanwhile; read anywhere.
    std::atomic<bool> stopping_{false};

    exec::Tasks learning_;  // the question of the source; waited for before the rest goes
    // Declared last: on every way out the workers are stopped and waited for before the rest goes.
    exec::Tasks workers_;
};

// The status of one entry, the index-th of the directory, into r, and its owner and group into owner
// unless it is null; a link is followed, a dangling one gives its own status. The attribute bits come
// as query_status says; counted tells the Samba probe of the entry.
void query_entry(int dir_fd, Record& r, Owner* owner, const char* name, std::size_t index, DosSource source,
                 SambaProbe* samba, bool counted);
// The status of entries [from, to) of a block whose names are at names; a link is followed, a
// dangling one gives its own status. The attribute bits come from the disk's DOS bits where source has
// them (samba says which of those entries, first the index of entry from), else from the mode.
void query_status(int dir_fd, Block& block, const char* names, std::size_t from, std::size_t to,
                  DosSource source = DosSource::none, SambaProbe* samba = nullptr, std::size_t first = 0);

}  // namespace platform::detail
