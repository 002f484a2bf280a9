/* Fills a new directory with n entries for the benchmark: about 2 % subdirectories, the rest files
 * with a dozen extensions or none, of varied sizes (sparse) and modification times, ten minutes apart in
 * the order of their names. With a third word "dosattrib" every file also carries Samba's
 * user.DOSATTRIB (version 3, read-only and archive); with "spread" the modification times are spread
 * over the thirty years from 1995 in no order, as in a folder that has grown over the years. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc != 3 && !(argc == 4 && (strcmp(argv[3], "dosattrib") == 0 || strcmp(argv[3], "spread") == 0)))
        return 2;
    const int dos = argc == 4 && strcmp(argv[3], "dosattrib") == 0, spread = argc == 4 && !dos;
    /* "0x21", version and level 3, then from a four-byte boundary valid flags and the attribute. */
    static const unsigned char dosattrib[] = {'0', 'x', '2', '1', 0, 0, 3, 0, 3, 0, 0, 0,
                                              0xff, 0xff, 0xff, 0xff, 0x21, 0, 0, 0};
    const long n = atol(argv[2]);
    static const char *ext[] = {".txt", ".c",   ".h",   ".exe", ".gz",  ".tar.gz", ".html",
                                ".ini", ".log", ".dat", ".cpp", ".bak", ""};
    const int kinds = sizeof ext / sizeof ext[0];
    if (mkdir(argv[1], 0755) != 0)
        return 1;
    int dir = open(argv[1], O_RDONLY | O_DIRECTORY);
    for (long i = 0; i < n; ++i) {
        char name[64];
        if (i % 50 == 0) {
            snprintf(name, sizeof name, "Folder%07ld", i);
            if (mkdirat(dir, name, 0755) != 0)
                return 1;
            continue;
        }
        snprintf(name, sizeof name, "file_%07ld%s", i, ext[i % kinds]);
        int fd = openat(dir, name, O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0 || ftruncate(fd, (i * 7919) % 5000000) != 0)
            return 1;
        /* Spread: a multiplicative hash of i over 30 years of seconds from 1995-01-01. */
        const long long when = spread ? 788918400LL + (long long)(((unsigned long long)i * 2654435761u) % 946080000u)
                                      : 1600000000LL + i * 613;
        const struct timespec t[2] = {{when, 0}, {when, 0}};
        futimens(fd, t);
        if (dos && fsetxattr(fd, "user.DOSATTRIB", dosattrib, sizeof dosattrib, 0) != 0)
            return 1;
        close(fd);
    }
    return 0;
}
