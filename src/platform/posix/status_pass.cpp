#include "status_pass.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "attrs.h"
#include "exec/team.h"
#include "handles.h"
#include "platform/platform.h"
#include "platform/tuning.h"
#include "uring.h"

namespace platform::detail {

namespace {

// Written once before the first directory is opened, read by every query after: the threads that
// query start after it was written.
TimeKind listed_time = TimeKind::modified;

constexpr unsigned base_status = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_UID | STATX_GID;

unsigned wanted_status()
{
    switch (listed_time) {
    case TimeKind::changed:
        return base_status | STATX_CTIME;
    case TimeKind::accessed:
        return base_status | STATX_ATIME;
    case TimeKind::born:
        return base_status | STATX_BTIME;
    case TimeKind::modified:
        break;
    }
    return base_status | STATX_MTIME;
}

std::int64_t listed_time_of(const struct statx& st)
{
    switch (listed_time) {
    case TimeKind::changed:
        return st.stx_ctime.tv_sec;
    case TimeKind::accessed:
        return st.stx_atime.tv_sec;
    case TimeKind::born:  // not every file system keeps it
        return (st.stx_mask & STATX_BTIME) != 0 ? st.stx_btime.tv_sec : no_time;
    case TimeKind::modified:
        break;
    }
    return st.stx_mtime.tv_sec;
}

// The directory as this thread's queries ask it, when the thread has a descriptor of its own; -1 when
// not. Threads that share one contend for it in every query: the kernel counts a reference to it.
thread_local int own_directory = -1;

// A worker's own descriptor of the open directory while the worker runs.
class OwnDirectory {
public:
    explicit OwnDirectory(int dir_fd) : fd_(::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        own_directory = fd_.get();
    }
    OwnDirectory(const OwnDirectory&) = delete;
    OwnDirectory& operator=(const OwnDirectory&) = delete;
    ~OwnDirectory() { own_directory = -1; }

private:
    Fd fd_;  // invalid when none could be had: the shared one serves
};

// The record of an entry, and its owner where owner is given, from its status as a followed query
// gave it: err its errno, 0 when st holds the status. A link that leads nowhere gives its own. counted
// tells the Samba probe of the entry.
void fill_record(int dir_fd, Record& r, Owner* owner, const char* name, int err, struct statx& st, std::size_t index,
                 DosSource source, SambaProbe* samba, bool counted)
{
    const auto tell_probe = [&](bool had_it) {
        if (samba != nullptr && counted)
            samba->done(index, had_it);
    };
    if (err != 0 && ::statx(dir_fd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, wanted_status(), &st) != 0) {
        r.error = static_cast<std::uint8_t>(err);
        tell_probe(false);
        return;
    }
    r.attrs = attrs_of(st.stx_mode, std::string_view{name, r.name_size});
    std::optional<std::uint32_t> dos;
    int failed = 0;  // the disk keeps the entry's bits but failed to give them
    if (source == DosSource::samba) {
        if (samba != nullptr && samba->worth_asking(index))
            dos = query_dos(source, dir_fd, name, st.stx_mode, &failed);
        tell_probe(dos.has_value());
    } else if (source != DosSource::none) {
        dos = query_dos(source, dir_fd, name, st.stx_mode, &failed);
    }
    if (failed != 0) {  // flags made from the mode would pass for the disk's
        r.error = static_cast<std::uint8_t>(failed);
        return;
    }
    if (dos) {
        r.attrs = with_dos_bits(r.attrs, *dos);
        // Samba serves a dot name hidden whatever its attribute says ("hide dot files", its default).
        if (source == DosSource::samba && name[0] == '.')
            r.attrs |= attr_hidden;
    }
    r.dos = dos ? 1 : 0;
    if (st.stx_attributes & STATX_ATTR_IMMUTABLE)  // nobody may write it
        r.attrs |= attr_readonly;
    r.size = st.stx_size;
    r.mtime = listed_time_of(st);
    r.mode = st.stx_mode;
    if (owner != nullptr)
        *owner = {st.stx_uid, st.stx_gid};
}

// Defined with the rings' thread below.
std::optional<Ring> system_ring(unsigned depth, int dir_fd, DosSource source, SambaProbe* samba);

// The answers' buffers of rings that broke with queries in flight: the kernel may still write into
// them, so they stay until the process ends. Guarded by broken_rings_m.
std::mutex broken_rings_m;
std::vector<std::unique_ptr<struct statx[]>> broken_rings_answers;

// The statuses of asked into their records on one ring, as many in flight at once as it holds, the
// kernel's threads waiting for them; false when the system gives no ring (nothing was asked then).
// Precondition: each record holds its name's place.
bool query_on_ring(int dir_fd, std::span<const Asked> asked, std::span<Record> records, DosSource source,
                   SambaProbe* samba)
{
    std::optional<StatxRing> ring =
        StatxRing::open(static_cast<unsigned>(std::min<std::size_t>(asked.size(), tuning::ring_depth)));
    if (!ring)
        return false;
    // The kernel writes each answer here; should the ring break, they stay to it.
    auto answers = std::make_unique<struct statx[]>(asked.size());
    std::vector<bool> answered(asked.size());
    std::size_t next = 0, in_flight = 0, done = 0;
    const auto name = [&asked](std::size_t k) { return asked[k].block->c_name(asked[k].slot); };
    while (done < asked.size()) {
        for (; next < asked.size() && in_flight < ring->depth(); ++next, ++in_flight)
            ring->queue(dir_fd, name(next), wanted_status(), &answers[next], next);
        if (!ring->enter(1)) {
            {
                const std::lock_guard lock(broken_rings_m);
                broken_rings_answers.push_back(std::move(answers));
            }
            for (std::size_t k = 0; k < asked.size(); ++k)
                if (!answered[k])
                    query_entry(dir_fd, records[k], nullptr, name(k), asked[k].index, source, samba, false);
            return true;
        }
        ring->reap([&](std::uint64_t tag, int result) {
            fill_record(dir_fd, records[tag], nullptr, name(tag), result < 0 ? -result : 0, answers[tag],
                        asked[tag].index, source, samba, false);
            answered[tag] = true;
            --in_flight;
            ++done;
        });
    }
    return true;
}

}  // namespace

void query_entry(int dir_fd, Record& r, Owner* owner, const char* name, std::size_t index, DosSource source,
                 SambaProbe* samba, bool counted)
{
    struct statx st;  // not cleared: a query that succeeds writes all of it, and a failed one is not read
    const int err = ::statx(dir_fd, name, AT_NO_AUTOMOUNT, wanted_status(), &st) == 0 ? 0 : errno;
    fill_record(dir_fd, r, owner, name, err, st, index, source, samba, counted);
}

void query_status(int dir_fd, Block& block, const char* names, std::size_t from, std::size_t to, DosSource source,
                  SambaProbe* samba, std::size_t first)
{
    for (std::size_t i = from; i < to; ++i) {
        // The reading thread wrote the next records and names, so they lie in its core's cache: asked
        // for now, they come while this query is in the system.
        if (i + 2 < to)
            __builtin_prefetch(&block.records[i + 2]);
        if (i + 1 < to)
            __builtin_prefetch(names + block.records[i + 1].name_at);
        Record& r = block.records[i];
        query_entry(dir_fd, r, &block.owners[i], names + r.name_at, first + (i - from), source, samba, true);
        count_status_in(block, i);
    }
}

bool WaitingDepth::answered(Time now, std::size_t in_flight)
{
    // Answers while fewer wait say nothing of this level: the reading has not kept up, or the last
    // entries are being asked for.
    if (settled_ || in_flight < level_)
        return false;
    // The first half round answers questions asked before the level was reached: the window opens
    // after them.
    if (++counted_ <= level_ / 2) {
        since_ = now;
        return false;
    }
    if (counted_ <= level_ / 2 + level_)
        return false;
    const double rate = static_cast<double>(level_) /
                        static_cast<double>(std::max<long long>(
                            1, std::chrono::duration_cast<std::chrono::nanoseconds>(now - since_).count()));
    counted_ = 0;
    if (rate_before_ > 0 && rate * 4 < rate_before_ * 5) {
        level_ /= 2;
        settled_ = true;
        return true;
    }
    if (level_ >= tuning::max_waiting_workers) {
        settled_ = true;
        return false;
    }
    rate_before_ = rate;
    level_ *= 2;
    return true;
}

StatusPass::StatusPass(int dir_fd, bool asked_first, long long slow_query_ns, bool far)
    : StatusPass(nullptr, std::chrono::steady_clock::now, processors())
{
    asked_first_ = asked_first;
    dir_fd_ = dir_fd;
    slow_ns_ = slow_query_ns;
    source_known_ = false;
    if (!far || !learning_.start([this, dir_fd] { learnt(dos_source(dir_fd, true)); }))
        learnt(dos_source(dir_fd, far));
    query_ = [this, dir_fd](Block& block, const char* names, std::size_t from, std::size_t to, std::size_t first) {
        query_status(own_directory >= 0 ? own_directory : dir_fd, block, names, from, to, source(), &samba_, first);
    };
    open_ring_ = [this, dir_fd](unsigned depth) { return system_ring(depth, dir_fd, source(), &samba_); };
}

DosSource StatusPass::source()
{
    if (!source_known_.load(std::memory_order_acquire)) {
        std::unique_lock lock(source_m_);
        source_learnt_.wait(lock, [this] { return source_known_.load(std::memory_order_acquire); });
    }
    return source_;
}

void StatusPass::learnt(DosSource source)
{
    const std::lock_guard lock(source_m_);
    source_ = source;
    source_known_.store(true, std::memory_order_release);
    source_learnt_.notify_all();
}

ThreadUse thread_use()
{
    ThreadUse use;
    struct timespec ts {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    use.processor = std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
    struct rusage r {};
    ::getrusage(RUSAGE_THREAD, &r);
    use.sleeps = static_cast<std::uint64_t>(r.ru_nvcsw);
    return use;
}

StatusPass::StatusPass(Query query, Clock clock, unsigned processors, UseClock use_clock, RingOpener rings)
    : query_(std::move(query)),
      clock_(clock),
      use_clock_(use_clock),
      open_ring_(std::move(rings)),
      fast_cap_(std::max(processors, 1u))
{
}

StatusPass::~StatusPass()
{
    {
        // Under the lock, so that no worker is starting another meanwhile: grow() sees stopping_.
        const std::lock_guard lock(m_);
        stopping_ = true;
        more_.notify_all();
    }
    samba_.give_up();
    // Waited for here, with the lock free for them to count themselves out.
    workers_.wait();
}

void StatusPass::give_up()
{
    {
        const std::lock_guard lock(m_);
        stopping_ = true;
        more_.notify_all();  // the idle ones end at once, the busy ones after their step
    }
    samba_.give_up();
}

void StatusPass::all_wanted()
{
    const std::lock_guard lock(m_);
    asked_first_ = false;
    grow();
    more_.notify_all();  // the rings take more at once
}

std::vector<Record> StatusPass::query_now(std::span<const Asked> asked)
{
    assert(dir_fd_ >= 0);
    std::vector<Record> records(asked.size());
    for (std::size_t k = 0; k < asked.size(); ++k) {
        const Block& block = *asked[k].block;
        const std::size_t slot = asked[k].slot;
        assert(slot < block.count);
        // Only what the reader wrote is copied: a worker may be writing the rest meanwhile.
        records[k] = {block.records[slot].name_at, block.records[slot].name_size, 0, 0, 0, 0, 0, 0, 0};
    }
    const DosSource source = this->source();
    const auto ask = [&](std::size_t k) {
        query_entry(dir_fd_, records[k], nullptr, asked[k].block->c_name(asked[k].slot), asked[k].index, source,
                    &samba_, false);
    };
    if (asked.empty())
        return records;
    // The first tells how the others go, unless the pass knows already that queries wait.
    const auto start = std::chrono::steady_clock::now();
    ask(0);
    const bool waits = slow() || std::chrono::steady_clock::now() - start >= std::chrono::nanoseconds(slow_ns_);
    const std::size_t rest = asked.size() - 1;
    // Waiting ones all at once: on a ring where a status says all, or Samba's attribute is asked
    // beside it as the pass's rings ask it; else on a few threads, never one an entry (a page of a
    // thousand rows would take a thousand).
    if (waits && rest > 0 && (source == DosSource::none || source == DosSource::samba) &&
        query_on_ring(dir_fd_, asked.subspan(1), std::span(records).subspan(1), source, &samba_))
        return records;
    exec::parallel_for(rest, waits ? static_cast<unsigned>(std::min<std::size_t>(rest, tuning::asked_now_threads)) : 1u,
                       [&](std::size_t k) { ask(k + 1); });
    return records;
}

std::size_t StatusPass::running()
{
    std::lock_guard lock(m_);
    return running_;
}

void StatusPass::added(Block& block)
{
    if (&block != open_) {  // the one before is full, and was handed whole at its last entry
        open_first_ += open_ != nullptr ? open_->count : 0;
        open_ = &block;
        open_handed_ = 0;
    }
    if (latency_.load(std::memory_order_relaxed) < 0) {
        // The first entry alone: its time decides how the rest of a block taken in whole goes. Where
        // the entries keep DOS bits is known first: waiting for that question is no query's time.
        static_cast<void>(source());
        query({&block, block.names, static_cast<std::uint32_t>(open_handed_),
               static_cast<std::uint32_t>(open_handed_ + 1), open_first_ + open_handed_});
        ++open_handed_;
    }
    // Small pieces while the workers are starting, so that each soon has one; whole blocks after.
    if (block.full() || (slow() && block.count - open_handed_ >= tuning::slow_piece) ||
        (started_.load(std::memory_order_relaxed) < fast_cap_ / 2 && block.count - open_handed_ >= tuning::fast_piece))
        hand(block.count);
}

void StatusPass::hand(std::size_t to)
{
    if (to == open_handed_)
        return;
    std::lock_guard lock(m_);
    waiting_.push_back({open_, open_->names, static_cast<std::uint32_t>(open_handed_), static_cast<std::uint32_t>(to),
                        open_first_ + open_handed_});
    open_handed_ = to;
    grow();
    more_.notify_one();
}

void StatusPass::grow()
{
    // Slow: a worker for every entry waiting that no idle one will take, a few at a time: the others
    // wait for the lock while a thread starts, and every answer starts the next few. Fast: one for every block, up to
    // half the processors while the directory is read, so that the reading thread, on which all else waits, keeps a
    // core of its own; all of them after.
    std::size_t wanted = 0;
    bool ring = false;
    if (slow() && ringable()) {
        // A ring takes what waits, many at a time: one more starts with each piece, up to a few.
        ring = ringing_ < tuning::status_rings && waiting_.units() > 0;
        wanted = ring ? 1 : 0;
    } else if (slow()) {
        if (running_ < slow_workers() && waiting_.units() > idle_)
            wanted = std::min<std::size_t>(
                {slow_workers() - running_, waiting_.units() - idle_, tuning::slow_workers_started_at_once});
    } else if (const std::size_t blocks = waiting_.units() / Block::capacity;
               running_ < fast_workers() && blocks > idle_) {
        wanted = std::min<std::size_t>(fast_workers() - running_, blocks - idle_);
    }
    for (; wanted > 0 && !stopping_.load(std::memory_order_relaxed); --wanted) {
        // Counted before the new worker can take the lock to end.
        ++running_;
        ringing_ += ring ? 1 : 0;
        const bool started = ring ? workers_.start([this] { ring_work(); }) : workers_.start([this] { work(); });
        if (!started) {  // no thread to be had: the others and finish() do the rest
            --running_;
            ringing_ -= ring ? 1 : 0;
            return;
        }
        started_.fetch_add(1, std::memory_order_relaxed);
    }
}

std::optional<StatusPass::Piece> StatusPass::take(std::size_t most) { return waiting_.take(most); }

std::optional<StatusPass::Piece> StatusPass::take()
{
    if (slow())
        return take(1);
    if (!reading_)  // the last pieces are shared out, so that all end at about the same time
        return take(std::max(tuning::timed_step, waiting_.units() / (2 * (running_ + 1))));
    return take(std::numeric_limits<std::size_t>::max());
}

bool StatusPass::query(Piece p)
{
    using clock = std::chrono::steady_clock;
    // Counted once for the piece, on every way out: a count a step would make the workers of a fast
    // disk queue for one cache line.
    struct Counted {
        std::atomic<std::uint64_t>* into;
        const Piece& p;
        const std::uint32_t from = p.from;
        ~Counted()
        {
            if (into != nullptr)
                into->fetch_add(p.from - from, std::memory_order_relaxed);
        }
    } counted{counted_, p};
    // Whether the last step of the piece was slow, or it is the first: only then is the processor
    // time read (a system call), to tell waiting from working.
    bool timing_processor = true;
    while (p.from < p.to && !stopping_.load(std::memory_order_relaxed)) {
        const std::uint32_t to = std::min<std::uint32_t>(p.to, p.from + tuning::timed_step);
        // Each half of the step is timed, and the step counts by the faster: a worker that loses its
        // processor for a while slows one half, a share both.
        const std::uint32_t half = p.from + (to - p.from + 1) / 2;
        const bool timed_processor = timing_processor;
        const ThreadUse used_before = timed_processor ? use_clock_() : ThreadUse{};
        const clock::time_point start = clock_();
        query_(*p.block, p.names, p.from, half, p.first);
        const clock::time_point middle = clock_();
        query_(*p.block, p.names, half, to, p.first + (half - p.from));
        const clock::time_point end = clock_();
        const auto per_query = [](clock::duration d, std::uint32_t n) {
            return n == 0 ? std::numeric_limits<long long>::max()
                          : std::chrono::duration_cast<std::chrono::nanoseconds>(d).count() / n;
        };
        long long ns = std::min(per_query(middle - start, half - p.from), per_query(end - middle, to - half));
        timing_processor = ns >= slow_ns_;
        if (timed_processor) {
            // What the step waited, not what it worked; nothing where the queries of this directory
            // hardly ever sleep (fewer than one in four of those timed so far): they wait for no disk
            // and no share, whatever a processor clock that counts only at its ticks says.
            const ThreadUse used = use_clock_();
            const auto worked = used.processor - used_before.processor;
            const std::size_t queries =
                timed_queries_.fetch_add(to - p.from, std::memory_order_relaxed) + (to - p.from);
            const std::size_t sleeps =
                timed_sleeps_.fetch_add(used.sleeps - used_before.sleeps, std::memory_order_relaxed) +
                (used.sleeps - used_before.sleeps);
            ns = 4 * sleeps < queries
                     ? 0
                     : std::min(ns, per_query(std::max(clock::duration{}, std::chrono::duration_cast<clock::duration>(
                                                                              (end - start) - worked)),
                                              to - p.from));
        }
        // A step of only "." and ".." says little of the share (a mount's ".." is the disk's below),
        // but the first step decides: the reading thread makes it alone, and must not wait on a
        // second entry's status before the workers may start.
        bool only_dots = latency_.load(std::memory_order_relaxed) >= 0;
        for (std::uint32_t i = p.from; i < to && only_dots; ++i)
            only_dots = p.block->is_dot(i);
        if (!only_dots)
            measured(ns, to - p.from);
        p.first += to - p.from;
        p.from = to;
        if (!slow())
            continue;
        if (p.from == p.to)
            return true;
        // The rest goes back to the front, to be shared out one entry at a time. This thread looks at
        // the queue again, or ends only while another worker runs (see work()), so it is never left
        // there without one.
        std::lock_guard lock(m_);
        waiting_.push_front(p);
        grow();
        more_.notify_all();
        break;
    }
    return false;
}

void StatusPass::read_all()
{
    assert(open_ == nullptr || open_handed_ <= open_->count);
    if (open_ != nullptr)
        hand(open_->count);
    const std::lock_guard lock(m_);
    reading_ = false;
    grow();
    more_.notify_all();
}

void StatusPass::finish()
{
    read_all();
    std::unique_lock lock(m_);
    // The work is over when nothing waits and no worker runs: only a running worker (or this thread)
    // hands a piece back. Until then this thread works through the waiting pieces beside the workers.
    for (;;) {
        const std::optional<Piece> p = stopping_ ? std::nullopt : take();
        if (p) {
            grow();
            queried_unlocked(*p, lock);
        } else if (running_ > 0) {
            ended_.wait(lock);
        } else {
            break;
        }
    }
    // No worker runs, so none can start another.
    const std::exception_ptr failed = failed_;
    lock.unlock();
    workers_.wait();
    if (failed)
        std::rethrow_exception(failed);
}

bool StatusPass::queried_unlocked(Piece p, std::unique_lock<std::mutex>& lock)
{
    lock.unlock();
    bool slow_and_done = false;
    try {
        slow_and_done = query(p);
    } catch (...) {
        lock.lock();
        failed(std::current_exception());
        return false;
    }
    lock.lock();
    // Counted here, in the step that takes the next piece, so that a slow answer costs no lock of its
    // own: hundreds of workers would queue for it.
    if (slow_and_done) {
        depth_.answered(clock_(), running_ - idle_);
        grow();
    }
    return true;
}

void StatusPass::failed(std::exception_ptr e)
{
    if (!failed_)
        failed_ = std::move(e);
    stopping_ = true;  // the statuses are not needed any more
    more_.notify_all();
    samba_.give_up();
}

void StatusPass::measured(long long ns, std::size_t answers)
{
    // A faster step counts at once, a slower one little by little; but slow queries turn fast only
    // on a run of fast answers. Lost updates between workers do no harm: it is an estimate.
    const long long before = latency_.load(std::memory_order_relaxed);
    if (before >= slow_ns_ && ns < slow_ns_) {
        if (fast_run_.fetch_add(answers, std::memory_order_relaxed) + answers < tuning::fast_answers_in_a_row)
            return;
        fast_run_.store(0, std::memory_order_relaxed);
    }
    if (ns >= slow_ns_)
        fast_run_.store(0, std::memory_order_relaxed);
    latency_.store(before < 0 || ns < before ? ns : (7 * before + ns) / 8, std::memory_order_relaxed);
}

StatusPass::Ending::~Ending()
{
    if (!lock.owns_lock())
        lock.lock();
    --pass.running_;
    if (ringing)
        --pass.ringing_;
    pass.ended_.notify_all();
}

void StatusPass::work()
{
    // Fast queries keep the processors busy, all on the same directory. Slow ones wait side by side,
    // and a share may answer an open as slowly as a query.
    std::optional<OwnDirectory> own;
    if (dir_fd_ >= 0 && !slow())
        own.emplace(dir_fd_);
    std::unique_lock lock(m_);
    const Ending ending{*this, lock};
    serve(lock);
}

void StatusPass::serve(std::unique_lock<std::mutex>& lock)
{
    while (!stopping_) {  // stopped: the listing is being given up
        // Workers started while queries were slow are more than fast ones need: they would only take
        // the processors from each other and from the reading. What one that ends leaves waiting, another
        // worker or finish() takes.
        // Likewise once slow queries were found to answer as fast with fewer, or go through rings.
        if (running_ > (slow() ? slow_workers() : fast_workers()) || (slow() && ringing_ > 0))
            return;
        if (const std::optional<Piece> p = take()) {
            // A thread may not throw: what a query throws (memory that ran out) finish() throws. It
            // is kept before this worker is counted out, so that finish() cannot miss it.
            if (!queried_unlocked(*p, lock))
                return;
            continue;
        }
        if (!reading_)
            return;  // nothing waits and nothing more comes; a busy worker takes up what it hands back
        ++idle_;
        more_.wait(lock, [this] { return !waiting_.empty() || !reading_ || stopping_; });
        --idle_;
    }
}

void StatusPass::ring_work()
{
    std::unique_lock lock(m_);
    Ending ending{*this, lock, true};
    lock.unlock();
    std::optional<RingSeat> seat;
    try {
        if (std::optional<Ring> ring = open_ring_(tuning::ring_depth))
            seat.emplace(std::move(*ring));
    } catch (const std::bad_alloc&) {  // no room for the ring's buffers: workers wait instead
        seat.reset();
    }
    lock.lock();
    if (!seat) {
        rings_refused_ = true;
        --ringing_;
        ending.ringing = false;
        serve(lock);
        return;
    }
    for (;;) {
        // Only while queries are slow: fast ones are the workers' again, which take them a block at a time.
        const bool taking = !stopping_ && slow();
        const unsigned queued = taking ? fill(*seat) : 0;
        if (seat->in_flight + queued == 0) {
            if (!taking || !reading_)
                return;  // what is left is the workers' and finish()'s
            // Also while the other rings hold all the room: their answers make more.
            ++idle_;
            more_.wait(lock,
                       [this] { return (!waiting_.empty() && ring_queries_ < ring_room()) || !reading_ || stopping_; });
            --idle_;
            continue;
        }
        lock.unlock();
        if (!seat->ring.wait()) {
            const int error = errno;
            lock.lock();
            failed(std::make_exception_ptr(std::system_error(error, std::generic_category(), "io_uring_enter")));
            return;
        }
        seat->in_flight += queued;
        take_answers(*seat, lock);
    }
}

StatusPass::RingSeat::RingSeat(Ring r) : ring(std::move(r)), sent(ring.depth)
{
    free.reserve(ring.depth);
    for (std::uint32_t s = ring.depth; s-- > 0;)
        free.push_back(s);
}

unsigned StatusPass::fill(RingSeat& seat)
{
    unsigned queued = 0;
    while (!seat.free.empty() && ring_queries_ < ring_room()) {
        const std::optional<Piece> p = take(std::min<std::size_t>(seat.free.size(), ring_room() - ring_queries_));
        if (!p)
            break;
        const auto now = clock_();
        for (std::uint32_t i = p->from; i < p->to; ++i) {
            const std::uint32_t s = seat.free.back();
            seat.free.pop_back();
            seat.sent[s] = {now, !p->block->is_dot(i)};
            seat.ring.ask(*p->block, p->names, i, p->first + (i - p->from), s);
            ++queued;
        }
        ring_queries_ += p->to - p->from;
    }
    return queued;
}

void StatusPass::take_answers(RingSeat& seat, std::unique_lock<std::mutex>& lock)
{
    const auto now = clock_();
    long long waited = 0;
    unsigned answers = 0, timed = 0;
    std::exception_ptr failure;
    try {
        seat.ring.take_answers([&](std::uint32_t s) {
            --seat.in_flight;
            ++answers;
            if (seat.sent[s].timed) {
                waited += std::chrono::duration_cast<std::chrono::nanoseconds>(now - seat.sent[s].since).count();
                ++timed;
            }
            seat.free.push_back(s);
        });
    } catch (...) {
        failure = std::current_exception();
    }
    if (timed > 0)
        measured(waited / timed, timed);
    if (counted_ != nullptr)
        counted_->fetch_add(answers, std::memory_order_relaxed);
    lock.lock();
    if (failure)
        failed(failure);
    for (unsigned a = 0; a < answers; ++a)
        depth_.answered(now, ring_queries_--);
    if (answers > 0 && ringing_ > 1)
        more_.notify_all();  // a ring that waited for room
}

namespace {

// The system's ring of statx queries of the directory open as dir_fd, whose answers are written as
// query_entry writes them.
std::optional<Ring> system_ring(unsigned depth, int dir_fd, DosSource source, SambaProbe* samba)
{
    std::optional<StatxRing> opened = StatxRing::open(depth);
    if (!opened)
        return std::nullopt;
    // An entry asked for: its statx buffer lives until the ring has answered.
    struct Flying {
        Block* block;
        const char* names;
        std::uint32_t slot;
        std::size_t index;
        int result;  // what the ring answered, while the entry waits for the Samba probe
        struct statx st;
    };
    struct State {
        StatxRing ring;
        std::unique_ptr<Flying[]> flying;
        std::vector<std::uint32_t> later;  // answered, waiting for the Samba probe
        unsigned in_flight = 0;            // asked and not yet answered by the ring
    };
    const auto state = std::make_shared<State>(State{std::move(*opened), nullptr, {}, 0});
    state->flying.reset(new Flying[state->ring.depth()]);
    state->later.reserve(state->ring.depth());
    Ring ring;
    ring.depth = state->ring.depth();
    ring.ask = [state, dir_fd](Block& block, const char* names, std::uint32_t slot, std::size_t index,
                               std::uint32_t tag) {
        Flying& a = state->flying[tag];
        a.block = &block;
        a.names = names;
        a.slot = slot;
        a.index = index;
        state->ring.queue(dir_fd, names + block.records[slot].name_at, wanted_status(), &a.st, tag);
        ++state->in_flight;
    };
    ring.wait = [state] {
        if (state->ring.enter(state->in_flight > 0 ? 1 : 0))
            return true;
        // The ring is broken, and what it was asked may still be answered into the buffers: they
        // are left to it.
        static_cast<void>(state->flying.release());
        return false;
    };
    ring.take_answers = [state, dir_fd, source, samba](const std::function<void(std::uint32_t)>& done) {
        std::exception_ptr failure;
        const auto answer = [&](std::uint32_t s) {
            Flying& a = state->flying[s];
            Record& r = a.block->records[a.slot];
            try {
                fill_record(dir_fd, r, &a.block->owners[a.slot], a.names + r.name_at, -a.result, a.st, a.index, source,
                            samba, true);
                count_status_in(*a.block, a.slot);
            } catch (...) {
                if (!failure)
                    failure = std::current_exception();
            }
            done(s);
        };
        state->ring.reap([&](std::uint64_t tag, int result) {
            const auto s = static_cast<std::uint32_t>(tag);
            --state->in_flight;
            state->flying[s].result = result;
            // A later entry's Samba attribute waits for the first entries' answers, which may be in
            // flight on this ring: it is looked at when they are in, or when none is in flight here.
            if (source == DosSource::samba && state->flying[s].index >= SambaProbe::first_entries &&
                samba->decided.load() < SambaProbe::first_entries)
                state->later.push_back(s);
            else
                answer(s);
        });
        if (!state->later.empty() && (state->in_flight == 0 || samba->decided.load() >= SambaProbe::first_entries)) {
            for (const std::uint32_t s : state->later)
                answer(s);
            state->later.clear();
        }
        if (failure)
            std::rethrow_exception(failure);
    };
    return ring;
}

}  // namespace

}  // namespace platform::detail

namespace platform {

void set_listed_time(TimeKind kind) { detail::listed_time = kind; }

}  // namespace platform
