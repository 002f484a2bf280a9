/* The limit for listing a large ext4 directory on this machine: the directory is cut into ranges of
 * its name hashes, and each of N threads reads one range with getdents64 on a descriptor of its own,
 * queries the status of each name as it reads it (fstatat) and writes one short line per entry (size
 * and name) from a buffer of its own. Nothing is sorted, colored or put in order, and an entry at the
 * edge of a range may be given twice: no lister that shows every entry's status can do less.
 *
 * floor_ranges [-j THREADS] DIR
 *   THREADS  readers (default: the processors this process may use) */
#define _GNU_SOURCE
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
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

/* ext4's positions in an indexed directory: the major hash less its lowest bit in the upper 32 bits. */
#define MAJOR_HASHES (UINT64_C(1) << 31)
#define OUT_BYTES (64 * 1024)

static const char *dir_path;
static int threads;
static pthread_mutex_t out_lock = PTHREAD_MUTEX_INITIALIZER;

static void flush(char *out, size_t *used)
{
    pthread_mutex_lock(&out_lock);
    fwrite(out, 1, *used, stdout);
    pthread_mutex_unlock(&out_lock);
    *used = 0;
}

static void *read_range(void *arg)
{
    const uint64_t r = (uint64_t)(uintptr_t)arg;
    const uint64_t start = (MAJOR_HASHES * r / (uint64_t)threads) << 32;
    const uint64_t end = r + 1 == (uint64_t)threads ? UINT64_MAX : (MAJOR_HASHES * (r + 1) / (uint64_t)threads) << 32;
    int fd = open(dir_path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return NULL;
    lseek(fd, (off_t)start, SEEK_SET);
    static __thread uint64_t words[32 * 1024 / 8];
    char *out = malloc(OUT_BYTES + 512);
    size_t used = 0;
    uint64_t position = start;
    for (int more = 1; more;) {
        long n = syscall(SYS_getdents64, fd, words, sizeof words);
        if (n <= 0)
            break;
        for (long at = 0; at < n;) {
            const struct dirent64 *e = (const struct dirent64 *)((const char *)words + at);
            if (position >= end) {
                more = 0;
                break;
            }
            struct stat st;
            if (fstatat(fd, e->d_name, &st, 0) == 0)
                used += (size_t)sprintf(out + used, "%lld %s\n", (long long)st.st_size, e->d_name);
            if (used > OUT_BYTES)
                flush(out, &used);
            position = (uint64_t)e->d_off;
            at += e->d_reclen;
        }
    }
    flush(out, &used);
    free(out);
    close(fd);
    return NULL;
}

int main(int argc, char **argv)
{
    cpu_set_t set;
    threads = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    int a = 1;
    if (argc > 2 && strcmp(argv[1], "-j") == 0) {
        threads = atoi(argv[2]);
        a = 3;
    }
    if (a >= argc || threads < 1) {
        fprintf(stderr, "usage: floor_ranges [-j THREADS] DIR\n");
        return 2;
    }
    dir_path = argv[a];
    pthread_t *t = calloc((size_t)threads, sizeof *t);
    for (int i = 0; i < threads; ++i)
        pthread_create(&t[i], NULL, read_range, (void *)(uintptr_t)i);
    for (int i = 0; i < threads; ++i)
        pthread_join(t[i], NULL);
    return 0;
}
