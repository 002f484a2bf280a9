/* Times short commands in turn, one run of each after the other, many times over, so that the
 * machine's changing load falls on all of them alike; prints each command's median wall time, then the
 * command, then its slowest run: a policy that goes wrong now and then shows there, not in the median.
 * Every round takes the commands in a new order: what a command leaves behind (a share's server
 * threads, processors in deep sleep after a quiet one) would otherwise always favour the same next one.
 *
 * alternate RUNS 'command one' 'command two' ...   (words split at blanks; output to /dev/null) */
#define _GNU_SOURCE
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

static int by_value(const void *a, const void *b)
{
    double x = *(const double *)a, y = *(const double *)b;
    return (x > y) - (x < y);
}

static double now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

int main(int argc, char **argv)
{
    if (argc < 3)
        return 2;
    int runs = atoi(argv[1]), n = argc - 2;
    char ***words = calloc((size_t)n, sizeof *words);
    double *times = calloc((size_t)n * (size_t)runs, sizeof *times);
    for (int c = 0; c < n; ++c) {
        words[c] = calloc(64, sizeof **words);
        int w = 0;
        for (char *t = strtok(strdup(argv[c + 2]), " "); t != NULL && w < 63; t = strtok(NULL, " "))
            words[c][w++] = t;
    }
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    int *order = calloc((size_t)n, sizeof *order);
    for (int c = 0; c < n; ++c)
        order[c] = c;
    unsigned seed = 1; /* the same orders in every run of the benchmark */
    for (int r = -3; r < runs; ++r) { /* three rounds to warm up */
        for (int k = n - 1; k > 0; --k) {
            int j = rand_r(&seed) % (k + 1), t = order[k];
            order[k] = order[j];
            order[j] = t;
        }
        for (int i = 0; i < n; ++i) {
            int c = order[i];
            double start = now_ms();
            pid_t pid;
            int status;
            if (posix_spawnp(&pid, words[c][0], &quiet, NULL, words[c], environ) != 0 || waitpid(pid, &status, 0) < 0)
                return 1;
            if (r >= 0)
                times[c * runs + r] = now_ms() - start;
        }
    }
    for (int c = 0; c < n; ++c) {
        qsort(times + c * runs, (size_t)runs, sizeof *times, by_value);
        printf("%.3f\t%s\t%.3f\n", times[c * runs + runs / 2], argv[c + 2], times[c * runs + runs - 1]);
    }
    return 0;
}
