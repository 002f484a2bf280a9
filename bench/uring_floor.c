/* The limit for listing a directory on a slow share: one thread reads the names with getdents64
 * while R threads, each with an io_uring of its own, keep D statx queries of them in flight at once
 * (raw system calls, no liburing), each writing one short line per entry (size and name) from a buffer
 * of its own. Nothing is sorted, colored or put in order.
 *
 * The kernel runs blocking statx on worker threads of the ring's task, at most 4 per processor
 * unless raised: each ring's are raised to D, so that D really wait side by side.
 *
 * uring_floor [-r RINGS] [-d DEPTH] DIR
 *   RINGS  rings, one thread each (default 4)
 *   DEPTH  queries in flight on each ring (default 256) */
#define _GNU_SOURCE
#include <fcntl.h>
#include <linux/io_uring.h>
#include <pthread.h>
#include <sched.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

struct dirent64 {
    uint64_t d_ino;
    int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

/* Reserved once and never moved, so that the rings read names while more are added. */
#define MAX_ENTRIES (64u << 20)
#define NAME_BYTES (16ull << 30)
static char **names;
static char *arena;
static atomic_size_t published; /* entries whose names are complete */
static atomic_int reading = 1;
static atomic_size_t next_entry; /* the first entry no ring has taken */
static int dir_fd;
static unsigned depth = 256;

static void put_all(const char *buf, size_t n)
{
    while (n > 0) {
        ssize_t w = write(1, buf, n);
        if (w <= 0)
            _exit(1);
        buf += w;
        n -= (size_t)w;
    }
}

struct ring {
    int fd;
    unsigned *sq_head, *sq_tail, *sq_mask, *sq_array;
    unsigned *cq_head, *cq_tail, *cq_mask;
    struct io_uring_sqe *sqes;
    struct io_uring_cqe *cqes;
};

static int ring_open(struct ring *r, unsigned entries)
{
    struct io_uring_params p;
    memset(&p, 0, sizeof p);
    r->fd = (int)syscall(__NR_io_uring_setup, entries, &p);
    if (r->fd < 0)
        return -1;
    size_t sq_bytes = p.sq_off.array + p.sq_entries * sizeof(unsigned);
    size_t cq_bytes = p.cq_off.cqes + p.cq_entries * sizeof(struct io_uring_cqe);
    if (cq_bytes > sq_bytes)
        sq_bytes = cq_bytes; /* one mapping for both (IORING_FEAT_SINGLE_MMAP, 5.4 on) */
    char *sq = mmap(NULL, sq_bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, r->fd, IORING_OFF_SQ_RING);
    r->sqes = mmap(NULL, p.sq_entries * sizeof(struct io_uring_sqe), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE,
                   r->fd, IORING_OFF_SQES);
    if (sq == MAP_FAILED || r->sqes == MAP_FAILED)
        return -1;
    r->sq_head = (unsigned *)(sq + p.sq_off.head);
    r->sq_tail = (unsigned *)(sq + p.sq_off.tail);
    r->sq_mask = (unsigned *)(sq + p.sq_off.ring_mask);
    r->sq_array = (unsigned *)(sq + p.sq_off.array);
    r->cq_head = (unsigned *)(sq + p.cq_off.head);
    r->cq_tail = (unsigned *)(sq + p.cq_off.tail);
    r->cq_mask = (unsigned *)(sq + p.cq_off.ring_mask);
    r->cqes = (struct io_uring_cqe *)(sq + p.cq_off.cqes);
    unsigned workers[2] = {entries, 0}; /* bounded (statx's), unbounded left as it is */
    syscall(__NR_io_uring_register, r->fd, IORING_REGISTER_IOWQ_MAX_WORKERS, workers, 2);
    return 0;
}

/* One slot per query in flight: the statx buffer must live until its answer. */
struct slot {
    struct statx st;
    size_t entry;
};

/* The next entry to ask for, waiting until it is read; (size_t)-1 once every entry is taken. */
static size_t next_name(void)
{
    size_t i = atomic_fetch_add(&next_entry, 1);
    for (;;) {
        if (i < atomic_load(&published))
            return i;
        if (!atomic_load(&reading))
            return i < atomic_load(&published) ? i : (size_t)-1;
        sched_yield();
    }
}

static void *ring_thread(void *arg)
{
    (void)arg;
    struct ring r;
    if (ring_open(&r, depth) != 0)
        _exit(1);
    struct slot *slots = calloc(depth, sizeof *slots);
    unsigned *free_slots = malloc(depth * sizeof *free_slots), free_count = depth, in_flight = 0;
    for (unsigned s = 0; s < depth; ++s)
        free_slots[s] = s;
    char *out = malloc(1 << 16);
    size_t used = 0;
    int more = 1;
    for (;;) {
        unsigned queued = 0, tail = *r.sq_tail;
        while (more && free_count > 0) {
            size_t e = next_name();
            if (e == (size_t)-1) {
                more = 0;
                break;
            }
            unsigned s = free_slots[--free_count];
            slots[s].entry = e;
            struct io_uring_sqe *sqe = &r.sqes[tail & *r.sq_mask];
            memset(sqe, 0, sizeof *sqe);
            sqe->opcode = IORING_OP_STATX;
            sqe->fd = dir_fd;
            sqe->addr = (uint64_t)(uintptr_t)names[e];
            sqe->len = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME;
            sqe->statx_flags = AT_NO_AUTOMOUNT;
            sqe->off = (uint64_t)(uintptr_t)&slots[s].st;
            sqe->user_data = s;
            r.sq_array[tail & *r.sq_mask] = tail & *r.sq_mask;
            ++tail;
            ++queued;
        }
        atomic_store_explicit((_Atomic unsigned *)r.sq_tail, tail, memory_order_release);
        in_flight += queued;
        if (in_flight == 0)
            break;
        if (syscall(__NR_io_uring_enter, r.fd, queued, 1, IORING_ENTER_GETEVENTS, NULL, 0) < 0)
            _exit(1);
        unsigned head = *r.cq_head;
        unsigned ctail = atomic_load_explicit((_Atomic unsigned *)r.cq_tail, memory_order_acquire);
        for (; head != ctail; ++head) {
            const struct io_uring_cqe *cqe = &r.cqes[head & *r.cq_mask];
            unsigned s = (unsigned)cqe->user_data;
            if (cqe->res == 0) {
                if (used > (1 << 16) - 300) {
                    put_all(out, used);
                    used = 0;
                }
                used += (size_t)sprintf(out + used, "%10llu  %s\n", (unsigned long long)slots[s].st.stx_size,
                                        names[slots[s].entry]);
            }
            free_slots[free_count++] = s;
            --in_flight;
        }
        atomic_store_explicit((_Atomic unsigned *)r.cq_head, head, memory_order_release);
    }
    put_all(out, used);
    return NULL;
}

int main(int argc, char **argv)
{
    int rings = 4, opt;
    while ((opt = getopt(argc, argv, "r:d:")) != -1) {
        if (opt == 'r')
            rings = atoi(optarg);
        else if (opt == 'd')
            depth = (unsigned)atoi(optarg);
        else
            return 2;
    }
    if (optind + 1 != argc || rings < 1 || depth < 1 || depth > 4096)
        return 2;
    dir_fd = open(argv[optind], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0)
        return 1;
    names = mmap(NULL, MAX_ENTRIES * sizeof *names, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                 -1, 0);
    arena = mmap(NULL, NAME_BYTES, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (names == MAP_FAILED || arena == MAP_FAILED)
        return 1;
    pthread_t *tid = calloc((size_t)rings, sizeof *tid);
    for (int t = 0; t < rings; ++t)
        if (pthread_create(&tid[t], NULL, ring_thread, NULL) != 0)
            return 1;
    static char buf[1 << 16];
    size_t count = 0, arena_used = 0;
    for (;;) {
        long n = syscall(SYS_getdents64, dir_fd, buf, sizeof buf);
        if (n <= 0)
            break;
        for (long pos = 0; pos < n;) {
            struct dirent64 *d = (struct dirent64 *)(buf + pos);
            pos += d->d_reclen;
            size_t len = strlen(d->d_name) + 1;
            if (count == MAX_ENTRIES || arena_used + len > NAME_BYTES)
                return 1;
            names[count++] = memcpy(arena + arena_used, d->d_name, len);
            arena_used += len;
        }
        atomic_store(&published, count);
    }
    atomic_store(&reading, 0);
    for (int t = 0; t < rings; ++t)
        pthread_join(tid[t], NULL);
    return 0;
}
