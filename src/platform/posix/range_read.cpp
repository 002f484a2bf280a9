#include "range_read.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>

#include "platform/tuning.h"

namespace platform::detail {

namespace {

constexpr std::size_t buffer_words = tuning::range_buffer_bytes / sizeof(std::uint64_t);

// ext4's positions in an indexed directory: the name's major hash less its lowest bit in the upper
// 32 bits, its minor hash in the lower. Ranges are cut on the major hash.
constexpr std::uint64_t major_hashes = std::uint64_t{1} << 31;

bool system_hash_indexed(int dir_fd)
{
    struct statfs fs {};
    if (::fstatfs(dir_fd, &fs) != 0 || static_cast<unsigned long>(fs.f_type) != EXT4_SUPER_MAGIC)
        return false;
    int flags = 0;  // the kernel takes an int, whatever the name of the request says
    return ::ioctl(dir_fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_INDEX_FL) != 0;
}

off_t system_seek(int fd, off_t position) { return ::lseek(fd, position, SEEK_SET); }

const struct dirent64* record_at(const std::uint64_t* words, std::size_t at)
{
    return reinterpret_cast<const struct dirent64*>(reinterpret_cast<const char*>(words) + at);
}

}  // namespace

bool (*hash_indexed)(int dir_fd) = system_hash_indexed;
off_t (*seek_records)(int fd, off_t position) = system_seek;

unsigned range_readers(int dir_fd, unsigned processors)
{
    struct stat st {};
    if (processors < 2 || ::fstat(dir_fd, &st) != 0 || st.st_size < static_cast<off_t>(tuning::range_read_from))
        return 0;
    // Half the processors at least, for the statuses are queried beside; up to all but the one that
    // takes the readers' blocks in, as the directory grows.
    const auto by_size = static_cast<std::size_t>(st.st_size) / tuning::range_bytes_per_reader;
    const unsigned most = processors - 1;
    const auto readers = static_cast<unsigned>(std::clamp<std::size_t>(by_size, processors / 2, most));
    return std::clamp(readers, 2u, tuning::max_range_readers);
}

RangeRead::RangeRead(int dir_fd, unsigned readers, Snapshot& snap) : snap_(snap)
{
    assert(readers >= 2);
    if (!hash_indexed(dir_fd))
        return;
    ranges_.resize(readers);
    for (std::size_t r = 0; r < readers; ++r) {
        ranges_[r].start = (major_hashes * r / readers) << 32;
        ranges_[r].end = r + 1 == readers ? UINT64_MAX : (major_hashes * (r + 1) / readers) << 32;
    }
    // Each reader has a descriptor of its own, for each has a position of its own; "." from the
    // open directory is that directory, whatever its name has come to mean meanwhile.
    for (std::size_t r = 0; r < readers; ++r) {
        fds_.emplace_back(::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
        if (!fds_.back())
            return;
    }
    fillers_ = fillers(snap, readers);
    running_ = readers;
    std::size_t started = 0;
    while (started < readers && readers_.start([this, started] { reader(started); }))
        ++started;
    const std::lock_guard lock(m_);
    if (started < readers) {
        // A range without its reader would be lost: the ones started end before they read, and the
        // directory is read by one thread after all.
        running_ -= readers - started;
        stop();
        return;
    }
    going_ = true;
    go_.notify_all();
}

RangeRead::~RangeRead()
{
    {
        const std::lock_guard lock(m_);
        stop();
    }
    readers_.wait();
}

void RangeRead::stop()
{
    stop_ = true;
    go_.notify_all();
    known_.notify_all();
}

void RangeRead::reader(std::size_t r)
{
    {
        std::unique_lock lock(m_);
        go_.wait(lock, [this] { return going_ || stopped(); });
    }
    // A task may not throw: what it throws goes to the reading thread, through read().
    std::exception_ptr failure;
    try {
        if (!stopped())
            read_range(r, fds_[r].get());
    } catch (...) {
        failure = std::current_exception();
    }
    // However it ended, the range before no longer waits for this one's start.
    announce(r, UINT64_MAX);
    const std::lock_guard lock(m_);
    if (failure && !failed_)
        failed_ = failure;
    --running_;
    filled_.notify_one();
}

void RangeRead::announce(std::size_t r, std::uint64_t known_from)
{
    std::lock_guard lock(m_);
    Range& range = ranges_[r];
    if (range.known_from)
        return;
    range.known_from = known_from;
    known_.notify_all();
}

std::optional<std::uint64_t> RangeRead::next_known_from(std::size_t r)
{
    std::unique_lock lock(m_);
    const Range& next = ranges_[r + 1];
    known_.wait(lock, [this, &next] { return next.known_from.has_value() || stopped(); });
    if (!next.known_from)
        return std::nullopt;
    return next.known_from;
}

void RangeRead::hand(std::unique_ptr<Block> full)
{
    std::lock_guard lock(m_);
    full_.push_back(std::move(full));
    filled_.notify_one();
}

void RangeRead::read_range(std::size_t r, int fd)
{
    Range& range = ranges_[r];
    Filler& filler = fillers_[r];
    // A position that cannot be sought (positions that are no hashes) has no entries to read: the
    // readers of the ranges before then read them all.
    if (r > 0 && seek_records(fd, static_cast<off_t>(range.start)) < 0)
        return;
    const auto words = std::make_unique_for_overwrite<std::uint64_t[]>(buffer_words);
    // The position of the next record: the one before gives it. The first reader starts where "."
    // lies, at position 0; the first record after a seek is the first at or past the start, its
    // position unknown, and is left out: the reader before reads it, and every record after it at
    // the position it gives (left_at), which may be its own.
    std::uint64_t position = 0;
    bool first = r > 0;
    std::optional<std::uint64_t> left_at;
    // Past the end of the range: the records up to the next range's known_from are kept back.
    std::optional<std::uint64_t> beyond_to;
    for (bool more = true; more && !stopped();) {
        const ssize_t n = read_records_again(fd, words.get(), buffer_words * sizeof(std::uint64_t));
        if (n <= 0) {
            if (n < 0) {
                const std::lock_guard lock(m_);
                if (error_ == 0)
                    error_ = errno;
            }
            break;
        }
        for (std::size_t at = 0; at < static_cast<std::size_t>(n);) {
            const struct dirent64* e = record_at(words.get(), at);
            const auto next = [&] {
                position = static_cast<std::uint64_t>(e->d_off);
                at += e->d_reclen;
            };
            if (first) {
                first = false;
                left_at = static_cast<std::uint64_t>(e->d_off);
                next();
                continue;
            }
            if (left_at) {
                if (position == *left_at) {  // left to the reader before, as the first is
                    next();
                    continue;
                }
                announce(r, position);
                left_at.reset();
            }
            if (r + 1 < ranges_.size() && position >= range.end) {
                if (!beyond_to) {
                    beyond_to = next_known_from(r);
                    if (!beyond_to)
                        beyond_to = 0;  // stopped: nothing more is kept
                }
                if (position >= *beyond_to) {
                    more = false;
                    break;
                }
                range.beyond.push_back({position, kind_of_type(e->d_type), e->d_name});
            } else if (std::unique_ptr<Block> full = filler.add(e->d_name, kind_of_type(e->d_type))) {
                hand(std::move(full));
            }
            next();
        }
    }
}

void RangeRead::read(const std::function<void(Block&)>& added)
{
    assert(started());
    std::vector<std::unique_ptr<Block>> taken;
    for (;;) {
        {
            std::unique_lock lock(m_);
            filled_.wait(lock, [this] { return !full_.empty() || running_ == 0 || failed_; });
            if (failed_)
                std::rethrow_exception(failed_);
            if (full_.empty())
                break;
            // Every block that waits, at one taking of the lock: the readers are not held up meanwhile.
            taken.swap(full_);
        }
        for (std::unique_ptr<Block>& b : taken)
            added(adopt(snap_, std::move(b)));
        taken.clear();
    }
    // Every range is read: what is left are the readers' last blocks, not full, and the records the
    // ranges read past their ends.
    for (Filler& f : fillers_)
        if (f.block) {
            for (std::size_t i = 0; i < f.block->count; ++i)
                added(append(snap_, f.block->name(i), f.block->kinds[i]));
            f.block.reset();
        }
    // What a range read past its end counts up to the smallest known_from of the ranges after it:
    // so each position belongs to one range alone, however the readers' first records came to
    // differ while names came and went.
    std::uint64_t bound = UINT64_MAX;
    for (std::size_t r = ranges_.size(); r-- > 0;) {
        for (const Beyond& e : ranges_[r].beyond)
            if (e.position < bound)
                added(append(snap_, e.name, e.kind));
        bound = std::min(bound, *ranges_[r].known_from);
    }
}

}  // namespace platform::detail
