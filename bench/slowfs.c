/* A slow share for the benchmark and the tests: a read-only FUSE file system that mirrors a
 * directory and waits a given time in every status query (the file system's own too), as a network file
 * system does. The kernel
 * caches nothing, so every lookup and every getattr reaches this program and waits.
 *
 * With burn the wait is spent computing, not sleeping: a file system that is slow on the processor.
 * With slow_match=TEXT only the paths that contain TEXT wait: a mix of slow and fast entries.
 * With fail_after=N a directory's reading fails with EIO after its first N entries, as a share that
 * goes away does.
 * With hold_match=TEXT the status queries of the paths that contain TEXT are held for as long as a
 * file named .hold is at the top of SOURCE: a share that answers some entries only much later.
 *
 * slowfs SOURCE MOUNTPOINT [-o delay_us=N] [-o fail_after=N] [-o slow_match=TEXT]
 *        [-o hold_match=TEXT] [-o burn] [FUSE options, e.g. -o max_threads=128 -f]
 * Build: cc -O2 -o slowfs slowfs.c $(pkg-config --cflags --libs fuse3)   (Debian: libfuse3-dev)
 * Unmount: fusermount3 -u MOUNTPOINT */
#define FUSE_USE_VERSION 35
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

static struct {
    char *source;
    unsigned delay_us;
    unsigned fail_after; /* 0: never */
    char *slow_match;    /* NULL: every path waits */
    char *hold_match;    /* NULL: none is held */
    int burn;            /* the wait keeps the processor busy */
} options = {NULL, 1000, 0, NULL, NULL, 0};
static int source_fd = -1; /* the mirrored directory */

static const struct fuse_opt option_table[] = {{"delay_us=%u", offsetof(typeof(options), delay_us), 0},
                                               {"fail_after=%u", offsetof(typeof(options), fail_after), 0},
                                               {"slow_match=%s", offsetof(typeof(options), slow_match), 0},
                                               {"hold_match=%s", offsetof(typeof(options), hold_match), 0},
                                               {"burn", offsetof(typeof(options), burn), 1},
                                               FUSE_OPT_END};

static void wait_a_while(void)
{
    if (options.burn) {
        struct timespec start, now;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
        do
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        while ((now.tv_sec - start.tv_sec) * 1000000L + (now.tv_nsec - start.tv_nsec) / 1000 < (long)options.delay_us);
        return;
    }
    struct timespec t = {options.delay_us / 1000000, (long)(options.delay_us % 1000000) * 1000};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

/* A path of the mount as a path relative to the source; "." for the root. */
static const char *relative(const char *path)
{
    while (*path == '/')
        ++path;
    return *path != '\0' ? path : ".";
}

static void *slow_init(struct fuse_conn_info *conn, struct fuse_config *cfg)
{
    cfg->entry_timeout = 0;
    cfg->attr_timeout = 0;
    cfg->negative_timeout = 0;
    conn->want &= ~FUSE_CAP_READDIRPLUS; /* statuses come one query at a time */
    /* A share answers lookups in one directory side by side; FUSE would otherwise take them in turn. */
    if (conn->capable & FUSE_CAP_PARALLEL_DIROPS)
        conn->want |= FUSE_CAP_PARALLEL_DIROPS;
    return NULL;
}

/* While the source has a .hold, looked for every millisecond. */
static void hold(void)
{
    while (faccessat(source_fd, ".hold", F_OK, 0) == 0) {
        struct timespec t = {0, 1000000};
        nanosleep(&t, NULL);
    }
}

static int slow_getattr(const char *path, struct stat *st, struct fuse_file_info *fi)
{
    (void)fi;
    if (options.hold_match != NULL && strstr(path, options.hold_match) != NULL)
        hold();
    if (options.slow_match == NULL || strstr(path, options.slow_match) != NULL)
        wait_a_while();
    return fstatat(source_fd, relative(path), st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : -errno;
}

/* The file system's own status waits as well, as a network share's statvfs request does. */
static int slow_statfs(const char *path, struct statvfs *st)
{
    (void)path;
    wait_a_while();
    return fstatvfs(source_fd, st) == 0 ? 0 : -errno;
}

static int slow_readlink(const char *path, char *buf, size_t size)
{
    ssize_t n = readlinkat(source_fd, relative(path), buf, size - 1);
    if (n < 0)
        return -errno;
    buf[n] = '\0';
    return 0;
}

static int slow_readdir(const char *path, void *buf, fuse_fill_dir_t fill, off_t offset, struct fuse_file_info *fi,
                        enum fuse_readdir_flags flags)
{
    (void)fi, (void)flags;
    /* Failing part-way needs the kernel to ask again at an offset: the entries are then numbered. */
    if (options.fail_after > 0 && offset >= (off_t)options.fail_after)
        return -EIO;
    int fd = openat(source_fd, relative(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    DIR *dir = fdopendir(fd);
    if (dir == NULL) {
        close(fd);
        return -ENOMEM;
    }
    off_t i = 0;
    for (struct dirent *e; (e = readdir(dir)) != NULL; ++i) {
        /* The entry's type goes with its name, as a network share's does: no wait for it. */
        struct stat type = {.st_ino = e->d_ino, .st_mode = DTTOIF(e->d_type)};
        if (options.fail_after == 0) {
            if (fill(buf, e->d_name, &type, 0, 0) != 0)
                break;
            continue;
        }
        if (i < offset)
            continue;
        if (i >= (off_t)options.fail_after || fill(buf, e->d_name, &type, i + 1, 0) != 0)
            break;
    }
    closedir(dir);
    return 0;
}

static int slow_open(const char *path, struct fuse_file_info *fi)
{
    if ((fi->flags & O_ACCMODE) != O_RDONLY)
        return -EROFS;
    int fd = openat(source_fd, relative(path), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    fi->fh = (uint64_t)fd;
    return 0;
}

static int slow_read(const char *path, char *buf, size_t size, off_t offset, struct fuse_file_info *fi)
{
    (void)path;
    ssize_t n = pread((int)fi->fh, buf, size, offset);
    return n < 0 ? -errno : (int)n;
}

static int slow_release(const char *path, struct fuse_file_info *fi)
{
    (void)path;
    close((int)fi->fh);
    return 0;
}

static const struct fuse_operations operations = {
    .init = slow_init,
    .getattr = slow_getattr,
    .statfs = slow_statfs,
    .readlink = slow_readlink,
    .readdir = slow_readdir,
    .open = slow_open,
    .read = slow_read,
    .release = slow_release,
};

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: slowfs SOURCE MOUNTPOINT [-o delay_us=N] [-o fail_after=N] [-o slow_match=TEXT] [-o hold_match=TEXT] [-o burn] [FUSE options]\n");
        return 2;
    }
    source_fd = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (source_fd < 0) {
        perror(argv[1]);
        return 1;
    }
    /* FUSE sees the program's name and what follows the source. */
    argv[1] = argv[0];
    struct fuse_args args = FUSE_ARGS_INIT(argc - 1, argv + 1);
    if (fuse_opt_parse(&args, &options, option_table, NULL) != 0)
        return 2;
    int status = fuse_main(args.argc, args.argv, &operations, NULL);
    fuse_opt_free_args(&args);
    return status;
}
