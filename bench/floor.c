/* The floor for listing a directory: getdents64, one fstatat per entry, one line per entry written
 * with few large writes. Nothing is sorted, colored or formatted beyond a size and a name. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdint.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

/* Main walks the records that getdents64 packs into one static buffer and hands each line to put
   in pieces; put gathers them in out, which drain empties when the next piece would not fit and
   once at the end. */
struct dirent64 {
    uint64_t d_ino;
    int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

static char out[1 << 16];
static size_t used;

static void drain(void)
{
    size_t done = 0;
    while (done < used) {
        ssize_t n = write(1, out + done, used - done);
        if (n <= 0)
            _exit(1);
        done += (size_t)n;
    }
    used = 0;
}

static void put(const char *s, size_t n)
{
    /* A piece is never split, so none may be longer than out. */
    if (used + n > sizeof out)
        drain();
    memcpy(out + used, s, n);
    used += n;
}

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    int fd = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 1;
    static char buf[1 << 16];
    for (;;) {
        long n = syscall(SYS_getdents64, fd, buf, sizeof buf);
        if (n <= 0)
            break;
        for (long pos = 0; pos < n;) {
            struct dirent64 *d = (struct dirent64 *)(buf + pos);
            /* Moved on before the query, so that continue goes to the next record. */
            pos += d->d_reclen;
            struct stat st;
            /* Flag 0 follows symbolic links, so a dangling one gets no line. */
            if (fstatat(fd, d->d_name, &st, 0) != 0)
                continue;
            char num[24];
            int len = 0;
            unsigned long long v = (unsigned long long)st.st_size;
            /* Digits fill num from its end, and size 0 still gives one: 305 puts 5, 0, 3 at 23,
               22, 21. */
            do {
                num[sizeof num - 1 - len++] = (char)('0' + v % 10);
                v /= 10;
            } while (v);
            char line[40];
            memset(line, ' ', 10);
            /* Right-aligned in ten columns: 305 starts at line + 7, while more than ten digits
               widen the line. */
            memcpy(line + (len < 10 ? 10 - len : 0), num + sizeof num - len, (size_t)len);
            put(line, len < 10 ? 10 : (size_t)len);
            put("  ", 2);
            put(d->d_name, strlen(d->d_name));
            put("\n", 1);
        }
    }
    drain();
    return 0;
}
