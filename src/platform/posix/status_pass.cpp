#include "status_pass.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "attrs.h"
#include "platform/tuning.h"

namespace platform::detail {

namespace {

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

void query_status(int dir_fd, Block& block)
{
    for (std::size_t i = 0; i < block.count; ++i) {
        Record& r = block.records[i];
        const char* name = block.c_name(i);
        struct stat st {};
        if (::fstatat(dir_fd, name, &st, AT_NO_AUTOMOUNT) != 0) {
            const int err = errno;
            if (::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) != 0) {
                r.error = static_cast<std::uint8_t>(err);
                continue;
            }
        }
        r.attrs = attrs_of(st.st_mode, block.name(i));
        r.size = static_cast<std::uint64_t>(st.st_size);
        r.mtime = static_cast<std::int64_t>(st.st_mtime);
    }
}

void StatusPass::hand(Block& block)
{
    std::unique_lock lock(m_);
    waiting_.push_back(&block);
    // A small directory needs no worker; a large one gets one more for every few blocks waiting.
    static const unsigned want = std::clamp(usable_processors(), 1u, tuning::max_status_workers);
    if (workers_.size() < want && waiting_.size() >= tuning::blocks_per_new_worker * (workers_.size() + 1)) {
        try {
            workers_.emplace_back([this](std::stop_token stop) { work(stop); });
        } catch (const std::system_error&) {  // no thread to be had: finish() does the rest
        }
    }
    more_.notify_one();
}

Block* StatusPass::take()
{
    if (waiting_.empty())
        return nullptr;
    Block* b = waiting_.front();
    waiting_.pop_front();
    return b;
}

void StatusPass::finish()
{
    {
        std::unique_lock lock(m_);
        reading_ = false;
    }
    more_.notify_all();
    // The caller's thread works through the waiting blocks beside the workers.
    for (;;) {
        std::unique_lock lock(m_);
        Block* b = take();
        lock.unlock();
        if (b == nullptr)
            break;
        query_status(fd_, *b);
    }
    for (std::jthread& w : workers_)
        w.join();
}

void StatusPass::work(std::stop_token stop)
{
    for (;;) {
        std::unique_lock lock(m_);
        if (!more_.wait(lock, stop, [this] { return !waiting_.empty() || !reading_; }))
            return;  // stopped: the listing is being given up
        Block* b = take();
        if (b == nullptr)
            return;  // reading is over and nothing is left
        lock.unlock();
        query_status(fd_, *b);
    }
}

}  // namespace platform::detail
