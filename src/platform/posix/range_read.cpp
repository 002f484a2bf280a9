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
#include <system_error>

#include "platform/tuning.h"

namespace platform::detail {

namespace {

constexpr std::size_t buffer_words = tuning::range_buffer_bytes / sizeof(std::uint64_t);

// ext4's positions in an indexed directory: the name's major hash less its lowest bit in the upper
// 32 bits, its minor hash in the lower. Ranges are cut on the major hash.
constexpr std::uint64_t major_hashes = std::uint64_t{1} << 31;

bool hash_indexed(int dir_fd)
{
    struct statfs fs {};
    if (::fstatfs(dir_fd, &fs) != 0 || static_cast<unsigned long>(fs.f_type) != EXT4_SUPER_MAGIC)
        return false;
    int flags = 0;  // the kernel takes an int, whatever the name of the request says
    return ::ioctl(dir_fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_INDEX_FL) != 0;
}

const struct dirent64* record_at(const std::uint64_t* words, std::size_t at)
{
    return reinterpret_cast<const struct dirent64*>(reinterpret_cast<const char*>(words) + at);
}

}  // namespace

bool large_enough_for_ranges(int dir_fd)
{
    struct stat st {};
    return ::fstat(dir_fd, &st) == 0 && st.st_size >= static_cast<off_t>(tuning::range_read_from);
}

RangeRead::RangeRead(int dir_fd, unsigned readers)
{
    assert(readers >= 2);
    if (!hash_indexed(dir_fd))
        return;
    ranges_.resize(readers);
    for (std::size_t r = 0; r < readers; ++r) {
        ranges_[r].start = (major_hashes * r / readers) << 32;
        ranges_[r].end = r + 1 == readers ? UINT64_MAX : (major_hashes * (r + 1) / readers) << 32;
    }
    buffers_.resize(tuning::range_buffers_per_reader * readers);
    for (Buffer& b : buffers_) {
        b.words = std::make_unique_for_overwrite<std::uint64_t[]>(buffer_words);
        free_.push_back(&b);
    }
    // Each reader has a descriptor of its own, for each has a position of its own; "." from the
    // open directory is that directory, whatever its name has come to mean meanwhile.
    for (std::size_t r = 0; r < readers; ++r) {
        fds_.emplace_back(::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
        if (!fds_.back())
            return;
    }
    running_ = readers;
    try {
        for (std::size_t r = 0; r < readers; ++r)
            threads_.emplace_back([this, r](std::stop_token stop) {
                // A thread may not throw: what it throws goes to the reading thread, through next().
                std::exception_ptr failure;
                try {
                    read_range(r, fds_[r].get(), stop);
                } catch (...) {
                    failure = std::current_exception();
                }
                std::lock_guard lock(m_);
                if (failure && !failed_)
                    failed_ = failure;
                --running_;
                filled_.notify_one();
            });
    } catch (const std::system_error&) {
        // A range without its reader would be lost: the ones started are stopped, and the
        // directory is read by one thread after all.
        for (std::jthread& t : threads_)
            t.request_stop();
        freed_.notify_all();
        threads_.clear();
    }
}

RangeRead::~RangeRead()
{
    for (std::jthread& t : threads_)
        t.request_stop();
    freed_.notify_all();
}

RangeRead::Buffer* RangeRead::take_free(std::stop_token stop)
{
    std::unique_lock lock(m_);
    if (!freed_.wait(lock, stop, [this] { return !free_.empty(); }))
        return nullptr;
    Buffer* b = free_.front();
    free_.pop_front();
    return b;
}

void RangeRead::read_range(std::size_t r, int fd, std::stop_token stop)
{
    Range& range = ranges_[r];
    // A position that cannot be sought (positions that are no hashes) has no entries to read: the
    // reader of the first range then reads them all.
    bool more = r == 0 || ::lseek(fd, static_cast<off_t>(range.start), SEEK_SET) >= 0;
    // The position of the next record: the one before gives it. The first record after a seek is the
    // first whose position is at or past the start; where it ends is told by next().
    std::uint64_t position = 0;
    bool first = r > 0;
    while (more) {
        Buffer* b = take_free(stop);
        if (b == nullptr)
            break;
        const ssize_t n = ::getdents64(fd, b->words.get(), buffer_words * sizeof(std::uint64_t));
        if (n <= 0) {  // the end, or a read error, which ends the range as it would end the directory
            give(b, false);
            break;
        }
        b->at = 0;
        b->filled = static_cast<std::size_t>(n);
        for (std::size_t at = 0; at < b->filled;) {
            const struct dirent64* e = record_at(b->words.get(), at);
            if (first) {
                range.first = e->d_name;
                range.has_first = true;
                b->at = at + e->d_reclen;
                first = false;
            } else if (position >= range.end) {
                b->filled = at;
                more = false;
                break;
            }
            position = static_cast<std::uint64_t>(e->d_off);
            at += e->d_reclen;
        }
        give(b, b->at < b->filled);
    }
}

void RangeRead::give(Buffer* b, bool full)
{
    std::lock_guard lock(m_);
    if (full) {
        full_.push_back(b);
        filled_.notify_one();
    } else {
        free_.push_back(b);
        freed_.notify_one();
    }
}

const char* RangeRead::next()
{
    assert(started());
    for (;;) {
        if (current_ != nullptr) {
            if (current_->at < current_->filled) {
                const struct dirent64* e = record_at(current_->words.get(), current_->at);
                current_->at += e->d_reclen;
                return e->d_name;
            }
            give(current_, false);
            current_ = nullptr;
        }
        std::unique_lock lock(m_);
        filled_.wait(lock, [this] { return !full_.empty() || running_ == 0 || failed_; });
        if (failed_)
            std::rethrow_exception(failed_);
        if (full_.empty())
            break;
        current_ = full_.front();
        full_.pop_front();
    }
    // Every range is read. The first entry a reader found is the first at or past its start; when it
    // lies past the end too, it is the next range's first as well, and is that range's.
    while (firsts_given_ + 1 < ranges_.size()) {
        const std::size_t r = ++firsts_given_;
        const Range& range = ranges_[r];
        const bool also_next =
            r + 1 < ranges_.size() && ranges_[r + 1].has_first && ranges_[r + 1].first == range.first;
        if (range.has_first && !also_next)
            return range.first.c_str();
    }
    return nullptr;
}

}  // namespace platform::detail
