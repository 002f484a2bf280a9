/*
 * Starts a program in a forked child and collects what it writes and how it ends. run() makes a
 * pipe for each output stream, forks, reads both pipes in one poll loop until they close or the
 * deadline passes, then reaps the child and turns its wait status into a Result. In the child,
 * child() sets up descriptors, folder, user, signals and limits, and exec_program() fixes the
 * environment and replaces the process. A failed setup step that is checked there reaches the test
 * as exit status 126, a failed exec as 127.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace e2e {

const std::vector<std::string> cp850_locale{"LOCPATH=" KW_LOCPATH, "LC_ALL=de_DE.IBM850"};

namespace fs = std::filesystem;

namespace {

constexpr uid_t nobody = 65534;

// One step at a time, so that a folder deeper than PATH_MAX can be reached.
bool change_directory(const fs::path& dir)
{
    // relative_path() drops the root, so an absolute path has to start from / here: /a/b becomes
    // the steps /, a, b.
    if (dir.is_absolute() && ::chdir("/") != 0)
        return false;
    for (const fs::path& step : dir.relative_path())
        if (!step.empty() && ::chdir(step.c_str()) != 0)
            return false;
    return true;
}

[[noreturn]] void child(const fs::path& exe, const std::vector<std::string>& args, const Options& opts, int out_w,
                        int err_w)
{
    // Opened before the change of folder, so a relative stdout_path counts from the test's folder,
    // while a relative exe is looked up from opts.cwd.
    if (!opts.stdout_path.empty()) {
        const int fd = ::open(opts.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0)
            _exit(126);
        ::dup2(fd, STDOUT_FILENO);
    } else {
        ::dup2(out_w, STDOUT_FILENO);
    }
    ::dup2(err_w, STDERR_FILENO);
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, STDIN_FILENO);
    ::setsid();  // no controlling terminal: nothing can wait for a key
    if (!change_directory(opts.cwd))
        _exit(126);
    // The group goes first: once the user is changed, the process may no longer change its group.
    if (opts.as_nobody && ::geteuid() == 0 && (::setgid(nobody) != 0 || ::setuid(nobody) != 0))
        _exit(126);
    ::signal(SIGPIPE, SIG_DFL);
    for (int sig : opts.ignored)
        ::signal(sig, SIG_IGN);
    // Soft and hard limit are equal, so an unprivileged program cannot raise it again.
    if (opts.address_space != 0) {
        const rlimit limit{opts.address_space, opts.address_space};
        ::setrlimit(RLIMIT_AS, &limit);
    }
    exec_program(exe, args, opts.env);
}

}  // namespace

void exec_program(const fs::path& exe, const std::vector<std::string>& args, const std::vector<std::string>& env)
{
    // The same start for every test, whatever the environment it runs in: the C locale, colors on.
    // The programs' runs add cp850_locale; a test that wants otherwise says so in env.
    ::setenv("LC_ALL", "C", 1);
    ::unsetenv("NO_COLOR");
    ::unsetenv("XDG_CONFIG_HOME");  // no configuration of the user's own
    ::unsetenv("HOME");
    // putenv() keeps the pointer, so env must live until the exec. A later entry replaces an
    // earlier one of the same name, which lets a test's LC_ALL win over that of cp850_locale.
    for (const std::string& e : env)
        ::putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> argv;
    std::string exe_s = exe.string();
    argv.push_back(exe_s.data());
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(exe_s.c_str(), argv.data());
    // Reached when execv() failed. _exit() skips the exit handlers and stream buffers copied from
    // the test process.
    _exit(127);
}

Result run(const fs::path& exe, const std::vector<std::string>& args, const Options& opts)
{
    int out_p[2], err_p[2];
    // Close-on-exec leaves the program just its dup2() copies. If it inherited the read end of its
    // own output pipe, stdout_closed_pipe would raise no SIGPIPE.
    if (::pipe2(out_p, O_CLOEXEC) != 0 || ::pipe2(err_p, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork");
    if (pid == 0)
        child(exe, args, opts, out_p[1], err_p[1]);
    ::close(out_p[1]);
    ::close(err_p[1]);
    if (opts.stdout_closed_pipe) {
        ::close(out_p[0]);
        // poll() skips a negative descriptor, so the entry can stay and the indexes still match
        // sinks.
        out_p[0] = -1;
    }

    Result r;
    struct pollfd fds[2] = {{out_p[0], POLLIN, 0}, {err_p[0], POLLIN, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    int open_count = opts.stdout_closed_pipe ? 1 : 2;
    const auto deadline = start + opts.timeout;
    while (open_count > 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            r.timed_out = true;
            ::kill(pid, SIGKILL);
            break;
        }
        if (::poll(fds, 2, static_cast<int>(left.count())) <= 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            // A hang-up without data counts as ready too; the read below then returns 0 and closes
            // that pipe.
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buf[65536];
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<std::size_t>(n));
            } else {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    for (const pollfd& p : fds)
        if (p.fd >= 0)
            ::close(p.fd);
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    r.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    if (WIFEXITED(wstatus))
        r.status = WEXITSTATUS(wstatus);
    else if (WIFSIGNALED(wstatus))
        r.signal = WTERMSIG(wstatus);
    return r;
}

void write_file(const fs::path& p, const std::string& content)
{
    std::ofstream f(p, std::ios::binary);
    f << content;
}

void sparse_file(const fs::path& p, unsigned long long size)
{
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(size)) != 0)
        throw std::runtime_error("sparse file");
    ::close(fd);
}

}  // namespace e2e
