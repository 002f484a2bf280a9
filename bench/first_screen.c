/* Times how long a command in a pseudo-terminal takes to show its first screen: from its start until
 * a given text has appeared in what it writes (a pager's prompt). Each run is ended there; the median
 * of the runs is printed in milliseconds. With --quit, ESC is typed once the text is there, and what
 * is timed is how long the command then takes to end.
 *
 * first_screen [--quit] RUNS ROWS COLS TEXT COMMAND [ARGUMENT ...]
 * For a pipe into less: first_screen 9 25 80 FIRST sh -c 'ls -l DIR | less -R -PsFIRST' */
#define _GNU_SOURCE
#include <errno.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static int by_value(const void *a, const void *b)
{
    double x = *(const double *)a, y = *(const double *)b;
    return (x > y) - (x < y);
}

/* One run: the milliseconds until text came, or -1 when the command ended without it. */
static double one_run(int rows, int cols, const char *text, char **command, int quit)
{
    struct winsize size = {.ws_row = (unsigned short)rows, .ws_col = (unsigned short)cols};
    int master;
    const double start = now_ms();
    pid_t pid = forkpty(&master, NULL, NULL, &size);
    if (pid < 0) {
        perror("forkpty");
        exit(1);
    }
    if (pid == 0) {
        setenv("TERM", "xterm", 1);
        execvp(command[0], command);
        _exit(127);
    }
    /* The text may come split over reads: the tail of the last read is kept before the next. */
    const size_t keep = strlen(text);
    char buffer[65536 + 256];
    size_t held = 0;
    double took = -1;
    for (;;) {
        ssize_t n = read(master, buffer + held, 65536);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        held += (size_t)n;
        if (memmem(buffer, held, text, keep) != NULL) {
            took = now_ms() - start;
            break;
        }

        if (held > keep) {
            memmove(buffer, buffer + held - keep, keep);
            held = keep;
        }
    }
    if (quit && took >= 0) {
        /* The key is typed once the command reads keys (raw mode), as a person would after seeing it. */
        struct termios mode;
        while (tcgetattr(master, &mode) == 0 && (mode.c_lflag & ICANON) != 0)
            usleep(100);
        const double typed = now_ms();
        if (write(master, "\x1b", 1) != 1)
            return -1;
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        took = now_ms() - typed;
        close(master);
        return took;
    }
    /* Ended at its prompt; the whole process group, so that a pipe's programs go too. */
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    close(master);
    waitpid(pid, NULL, 0);
    return took;
}

int main(int argc, char **argv)
{
    const int quit = argc > 1 && strcmp(argv[1], "--quit") == 0;
    argc -= quit;
    argv += quit;
    if (argc < 6) {
        fprintf(stderr, "usage: first_screen [--quit] RUNS ROWS COLS TEXT COMMAND [ARGUMENT ...]\n");
        return 2;
    }
    const int runs = atoi(argv[1]), rows = atoi(argv[2]), cols = atoi(argv[3]);
    double *times = calloc((size_t)runs, sizeof *times);
    for (int r = 0; r < runs; ++r) {
        times[r] = one_run(rows, cols, argv[4], argv + 5, quit);
        if (times[r] < 0) {
            fprintf(stderr, "first_screen: %s ended before showing %s\n", argv[5], argv[4]);
            return 1;
        }
    }
    qsort(times, (size_t)runs, sizeof *times, by_value);
    printf("%.1f\n", times[runs / 2]);
    return 0;
}
