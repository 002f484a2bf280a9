#include "platform/status_pass.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/attrs.h"

namespace platform {

namespace {

constexpr std::size_t chunk = 2048;  // entries a worker takes at a time
constexpr unsigned max_workers = 8;

// The processors this process may run on, which may be fewer than the machine has.
unsigned usable_processors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    return std::thread::hardware_concurrency();
}

}  // namespace

void query_status(int dir_fd, Snapshot& snap, std::size_t from, std::size_t to)
{
    for (std::size_t i = from; i < to; ++i) {
        DirEntry& e = snap.entries[i];
        const char* name = snap.c_name(e);
        struct stat st {};
        if (::fstatat(dir_fd, name, &st, AT_NO_AUTOMOUNT) != 0) {
            const int err = errno;
            if (::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) != 0) {
                e.err = static_cast<std::uint8_t>(err);
                continue;
            }
        }
        e.attrs = attrs_of(st.st_mode, snap.name(e));
        e.size = static_cast<std::uint64_t>(st.st_size);
        e.mtime = static_cast<std::int64_t>(st.st_mtime);
    }
}

void StatusPass::publish(std::size_t n)
{
    std::unique_lock lock(m_);
    ready_ = n;
    // Workers start with the first full chunk: a small directory needs none.
    static const unsigned want = std::clamp(usable_processors(), 1u, max_workers);
    if (workers_.size() < want && ready_ - claimed_ >= chunk * (workers_.size() + 1)) {
        try {
            workers_.emplace_back(&StatusPass::work, this);
        } catch (const std::system_error&) {  // no thread to be had: finish() does the rest
        }
    }
    more_.notify_one();
}

void StatusPass::pause()
{
    std::unique_lock lock(m_);
    paused_ = true;
    idle_.wait(lock, [this] { return busy_ == 0; });
}

void StatusPass::resume()
{
    std::unique_lock lock(m_);
    paused_ = false;
    more_.notify_all();
}

void StatusPass::finish_reading()
{
    std::unique_lock lock(m_);
    reading_ = false;
    paused_ = false;
    more_.notify_all();
}

void StatusPass::finish()
{
    for (std::thread& w : workers_)
        if (w.joinable())
            w.join();
    // Without workers (a small directory, or no thread to be had) the rest is done here.
    std::unique_lock lock(m_);
    const std::size_t from = claimed_, to = ready_;
    claimed_ = ready_;
    lock.unlock();
    query_status(fd_, snap_, from, to);
}

void StatusPass::work()
{
    std::unique_lock lock(m_);
    for (;;) {
        more_.wait(lock, [this] { return !paused_ && (ready_ - claimed_ >= chunk || !reading_); });
        if (claimed_ == ready_)
            return;  // reading is over and nothing is left
        const std::size_t from = claimed_, to = std::min(ready_, from + chunk);
        claimed_ = to;
        ++busy_;
        lock.unlock();
        query_status(fd_, snap_, from, to);
        lock.lock();
        if (--busy_ == 0)
            idle_.notify_all();
    }
}

}  // namespace platform
