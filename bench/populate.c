/* Fills a new directory with n entries for the benchmark: about 2 % subdirectories, the rest files
 * with a dozen extensions or none, of varied sizes (sparse) and modification times. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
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
        const struct timespec t[2] = {{1600000000 + i * 613, 0}, {1600000000 + i * 613, 0}};
        futimens(fd, t);
        close(fd);
    }
    return 0;
}
