/* The limit for listing a directory on this machine: one thread reads the names with getdents64
 * while N threads query their statuses with fstatat as soon as they are read, each writing one short
 * line per entry (size and name) from a buffer of its own. Nothing is sorted, colored or put in
 * order: no lister that shows every entry's status can do less.
 *
 * floor_parallel [-j THREADS] [-b BATCH] DIR
 *   THREADS  status threads (default: the processors this process may use)
 *   BATCH    entries a thread takes at a time (default 64; 1 on a slow share) */
#define _GNU_SOURCE
#include <fcntl.h>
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

/* Reserved once and never moved, so that the threads read names while more are added. */
#define MAX_ENTRIES (64u << 20)
#define NAME_BYTES (16ull << 30)
static char **names;
static char *arena;
static atomic_size_t published; /* entries whose names are complete */
static atomic_int reading = 1;
static atomic_size_t next_entry; /* the first entry no thread has taken */
static int dir_fd;
static size_t batch = 64;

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

static void *status_thread(void *arg)
{
    (void)arg;
    char *out = malloc(1 << 16);
    size_t used = 0;
    for (;;) {
        size_t from = atomic_fetch_add(&next_entry, batch);
        size_t to = from + batch;
        for (;;) { /* wait until the batch is read, or reading is over */
            size_t have = atomic_load(&published);
            if (have >= to)
                break;
            if (!atomic_load(&reading)) {
                have = atomic_load(&published);
                if (to > have)
                    to = have;
                break;
            }
            sched_yield();
        }
        if (from >= to)
            break;
        for (size_t i = from; i < to; ++i) {
            struct stat st;
            if (fstatat(dir_fd, names[i], &st, 0) != 0)
                continue;
            if (used > (1 << 16) - 300) {
                put_all(out, used);
                used = 0;
            }
            used += (size_t)sprintf(out + used, "%10llu  %s\n", (unsigned long long)st.st_size, names[i]);
        }
    }
    put_all(out, used);
    free(out);
    return NULL;
}

int main(int argc, char **argv)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    int threads = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    int opt;
    while ((opt = getopt(argc, argv, "j:b:")) != -1) {
        if (opt == 'j')
            threads = atoi(optarg);
        else if (opt == 'b')
            batch = (size_t)atol(optarg);
        else
            return 2;
    }
    if (optind + 1 != argc || threads < 1 || batch < 1)
        return 2;
    dir_fd = open(argv[optind], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0)
        return 1;
    names = mmap(NULL, MAX_ENTRIES * sizeof *names, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                 -1, 0);
    arena = mmap(NULL, NAME_BYTES, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (names == MAP_FAILED || arena == MAP_FAILED)
        return 1;
    pthread_t *tid = calloc((size_t)threads, sizeof *tid);
    for (int t = 0; t < threads; ++t)
        if (pthread_create(&tid[t], NULL, status_thread, NULL) != 0)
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
    for (int t = 0; t < threads; ++t)
        pthread_join(tid[t], NULL);
    return 0;
}
