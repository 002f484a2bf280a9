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

void query_status(int dir_fd, Block& block, DosSource source, SambaProbe* samba, std::size_t first)
{
    for (std::size_t i = 0; i < block.count; ++i) {
        Record& r = block.records[i];
        const char* name = block.c_name(i);
        const bool samba_here = source == DosSource::samba && samba != nullptr && samba->worth_asking(first + i);
        struct statx st {};
        constexpr unsigned want = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME;
        if (::statx(dir_fd, name, AT_NO_AUTOMOUNT, want, &st) != 0) {
            const int err = errno;
            if (::statx(dir_fd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, want, &st) != 0) {
                r.error = static_cast<std::uint8_t>(err);
                if (samba != nullptr)
                    samba->done(first + i, false);
                continue;
            }
        }
        r.attrs = attrs_of(st.stx_mode, block.name(i));
        std::optional<std::uint32_t> dos;
        if (source == DosSource::samba) {
            if (samba_here)
                dos = query_dos(source, dir_fd, name, st.stx_mode);
            if (samba != nullptr)
                samba->done(first + i, dos.has_value());
        } else if (source != DosSource::none) {
            dos = query_dos(source, dir_fd, name, st.stx_mode);
        }
        if (dos)
            r.attrs = with_dos_bits(r.attrs, *dos);
        if (st.stx_attributes & STATX_ATTR_IMMUTABLE)  // nobody may write it
            r.attrs |= attr_readonly;
        r.size = st.stx_size;
        r.mtime = st.stx_mtime.tv_sec;
    }
}

void StatusPass::hand(Block& block)
{
    std::unique_lock lock(m_);
    waiting_.push_back({&block, handed_});
    handed_ += block.count;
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

std::optional<StatusPass::Handed> StatusPass::take()
{
    if (waiting_.empty())
        return std::nullopt;
    const Handed h = waiting_.front();
    waiting_.pop_front();
    return h;
}

void StatusPass::query(const Handed& h) { query_status(fd_, *h.block, source_, &samba_, h.first); }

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
        const std::optional<Handed> h = take();
        lock.unlock();
        if (!h)
            break;
        query(*h);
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
        const std::optional<Handed> h = take();
        if (!h)
            return;  // reading is over and nothing is left
        lock.unlock();
        query(*h);
    }
}

}  // namespace platform::detail
