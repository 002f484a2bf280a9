/*
 * Runs statx queries on an io_uring through raw system calls. open() sets up the ring, asks the
 * kernel whether it knows the operation and maps the shared memory; queue() fills submission
 * entries beyond the published tail, and enter() publishes them and has the kernel take them. The
 * answers are read by reap() in the header. A status buffer is handed over as an address, so it
 * has to outlive its query.
 */
#include "uring.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace platform::detail {

namespace {

int setup_ring(unsigned entries, struct io_uring_params* params)
{
    return static_cast<int>(::syscall(__NR_io_uring_setup, entries, params));
}

}  // namespace

int (*uring_setup)(unsigned entries, struct io_uring_params* params) = setup_ring;

RingMap::RingMap(int fd, std::size_t bytes, std::uint64_t offset) : bytes_(bytes)
{
    void* at =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, static_cast<off_t>(offset));
    at_ = at == MAP_FAILED ? nullptr : at;
}

RingMap::RingMap(RingMap&& other) noexcept
    : at_(std::exchange(other.at_, nullptr)), bytes_(std::exchange(other.bytes_, 0))
{
}

RingMap& RingMap::operator=(RingMap&& other) noexcept
{
    // The old mapping passes to other and is unmapped when other is destroyed: at once for the
    // temporaries that open() assigns.
    std::swap(at_, other.at_);
    std::swap(bytes_, other.bytes_);
    return *this;
}

RingMap::~RingMap()
{
    if (at_ != nullptr)
        ::munmap(at_, bytes_);
}

std::optional<StatxRing> StatxRing::open(unsigned depth)
{
    struct io_uring_params p {};
    StatxRing r;
    r.fd_.reset(uring_setup(depth, &p));
    // One mapping for both rings (IORING_FEAT_SINGLE_MMAP, Linux 5.4): an older kernel has no statx on
    // a ring either.
    if (!r.fd_ || (p.features & IORING_FEAT_SINGLE_MMAP) == 0)
        return std::nullopt;
    // A kernel that has rings but not statx on them says so when asked.
    constexpr unsigned ops = IORING_OP_STATX + 1;
    // The probe's header is followed by one entry for each operation asked about, so the buffer
    // holds both; it starts zeroed, as the kernel requires.
    alignas(struct io_uring_probe) unsigned char
        probe_bytes[sizeof(struct io_uring_probe) + ops * sizeof(struct io_uring_probe_op)]{};
    auto* probe = reinterpret_cast<struct io_uring_probe*>(probe_bytes);
    if (::syscall(__NR_io_uring_register, r.fd_.get(), IORING_REGISTER_PROBE, probe, ops) != 0 ||
        probe->last_op < IORING_OP_STATX || (probe->ops[IORING_OP_STATX].flags & IO_URING_OP_SUPPORTED) == 0)
        return std::nullopt;
    // Both rings lie in one mapping, which must reach the farther end. With 64 submission and 128
    // completion entries of 16 bytes, the first ends 256 bytes past its array offset, the second
    // 2048 past its cqes offset.
    const std::size_t ring_bytes = std::max<std::size_t>(p.sq_off.array + p.sq_entries * sizeof(unsigned),
                                                         p.cq_off.cqes + p.cq_entries * sizeof(struct io_uring_cqe));
    r.rings_ = RingMap(r.fd_.get(), ring_bytes, IORING_OFF_SQ_RING);
    r.sqes_map_ = RingMap(r.fd_.get(), p.sq_entries * sizeof(struct io_uring_sqe), IORING_OFF_SQES);
    if (!r.rings_ || !r.sqes_map_)
        return std::nullopt;
    char* at = r.rings_.at();
    r.sq_tail_ = reinterpret_cast<unsigned*>(at + p.sq_off.tail);
    r.sq_mask_ = *reinterpret_cast<unsigned*>(at + p.sq_off.ring_mask);
    r.sq_array_ = reinterpret_cast<unsigned*>(at + p.sq_off.array);
    r.cq_head_ = reinterpret_cast<unsigned*>(at + p.cq_off.head);
    r.cq_tail_ = reinterpret_cast<unsigned*>(at + p.cq_off.tail);
    r.cq_mask_ = *reinterpret_cast<unsigned*>(at + p.cq_off.ring_mask);
    r.cqes_ = reinterpret_cast<struct io_uring_cqe*>(at + p.cq_off.cqes);
    r.sqes_ = reinterpret_cast<struct io_uring_sqe*>(r.sqes_map_.at());
    // The kernel rounds the entries up to a power of two: a depth of 100 gives 128 of them, and
    // depth_ stays 100.
    r.depth_ = std::min(depth, p.sq_entries);
    // The kernel waits for blocking statx on at most four threads per processor unless told: as many
    // as the ring holds wait side by side. Unbounded work is left as it is. Without it (before Linux
    // 5.15) the ring still answers, fewer at once.
    unsigned workers[2] = {r.depth_, 0};
    ::syscall(__NR_io_uring_register, r.fd_.get(), IORING_REGISTER_IOWQ_MAX_WORKERS, workers, 2);
    return r;
}

void StatxRing::queue(int dir_fd, const char* name, unsigned mask, struct statx* st, std::uint64_t tag)
{
    // The tail counts on unmasked and wraps as unsigned; only the slot is masked. With a mask of
    // 127, tail 130 uses slot 2.
    const unsigned tail = *sq_tail_ + queued_;
    struct io_uring_sqe& e = sqes_[tail & sq_mask_];
    std::memset(&e, 0, sizeof e);
    e.opcode = IORING_OP_STATX;
    e.fd = dir_fd;
    e.addr = reinterpret_cast<std::uintptr_t>(name);
    e.len = mask;
    e.statx_flags = AT_NO_AUTOMOUNT;
    e.off = reinterpret_cast<std::uintptr_t>(st);
    e.user_data = tag;
    sq_array_[tail & sq_mask_] = tail & sq_mask_;
    ++queued_;
}

bool StatxRing::enter(unsigned wait_for)
{
    // The release store makes the entries' contents visible before the tail that announces them.
    __atomic_store_n(sq_tail_, *sq_tail_ + queued_, __ATOMIC_RELEASE);
    unsigned to_submit = queued_;
    // The published tail now includes these entries; queue() would otherwise count them twice.
    queued_ = 0;
    for (;;) {
        const long n = ::syscall(__NR_io_uring_enter, fd_.get(), to_submit, wait_for,
                                 wait_for > 0 ? IORING_ENTER_GETEVENTS : 0u, nullptr, 0);
        if (n >= 0) {
            // The kernel may take fewer than offered: if it takes 6 of 10, the next call offers
            // the remaining 4.
            to_submit -= std::min<unsigned>(to_submit, static_cast<unsigned>(n));
            if (to_submit == 0)
                return true;
        } else if (errno != EINTR && errno != EAGAIN && errno != EBUSY) {
            return false;
        }
    }
}

}  // namespace platform::detail
