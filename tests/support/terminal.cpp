/*
 * Runs a program on the slave side of a pseudo-terminal and lets a test type to it, wait for it
 * and look at its screen. The constructor forks a session leader, which normally forks the program
 * as a job of its own; a pipe brings back the program's pid, a second one its stops, and a pidfd
 * tells that the leader has ended. Output comes in only through pump(), which keeps the raw bytes
 * in output_ and feeds the same bytes to the emulator. So row() and fg_index() show the screen as
 * of the last wait, not as of now.
 */
#include "support/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace e2e {

namespace {

// Writes a short message to a pipe, in one piece as a pipe takes it; false when it could not.
bool write_all(int fd, const void* data, std::size_t size)
{
    ssize_t n;
    // A pipe takes a message this short whole or not at all, so only an interrupted call is
    // repeated.
    while ((n = ::write(fd, data, size)) < 0 && errno == EINTR) {
    }
    return n == static_cast<ssize_t>(size);
}

// Runs in a forked child and leaves by exec or _exit(), so the exit handlers and buffers copied
// from the test process are not run or flushed a second time.
[[noreturn]] void start(const std::filesystem::path& exe, const std::vector<std::string>& args,
                        const TerminalOptions& opts)
{
    if (::chdir(opts.cwd.c_str()) != 0)
        _exit(126);
    // Replaces descriptor 0 of the program only; the session leader keeps the terminal on its own,
    // where tcsetpgrp() needs it.
    if (opts.stdin_null) {
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, STDIN_FILENO);
    }
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    // Ignored signals stay ignored across exec, so whatever the test process ignores is undone
    // first; opts.ignored comes after and wins.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGPIPE, SIGTTOU})
        ::signal(sig, SIG_DFL);
    for (int sig : opts.ignored)
        ::signal(sig, SIG_IGN);
    std::vector<std::string> env = cp850_locale;  // the test's own settings come after
    env.insert(env.end(), opts.env.begin(), opts.env.end());
    exec_program(exe, args, env);
}

// The session leader: runs the program as a foreground job of its own, as a shell with job control
// does, so that a stop signal really stops it; writes a byte to stops whenever it stops; then reports
// its end as its own exit status.
[[noreturn]] void job_control(const std::filesystem::path& exe, const std::vector<std::string>& args,
                              const TerminalOptions& opts, int report, int stops)
{
    // Holds the program back until its group is in the foreground. Started sooner, it could be
    // stopped for touching the terminal from the background.
    int go[2];
    if (::pipe(go) != 0)
        _exit(125);
    const pid_t program = ::fork();
    if (program < 0)
        _exit(125);
    // Parent and child both call setpgid(), so the group exists whichever of them runs first.
    if (program == 0) {
        ::close(go[1]);
        ::setpgid(0, 0);
        char c;
        while (::read(go[0], &c, 1) < 0 && errno == EINTR) {
        }
        start(exe, args, opts);
    }
    ::setpgid(program, program);
    ::signal(SIGTTOU, SIG_IGN);
    ::signal(SIGHUP, SIG_IGN);  // outlives a hang-up, to report how the program ended
    ::tcsetpgrp(STDIN_FILENO, program);
    // Sent after tcsetpgrp(), so once the constructor has the pid, a typed Ctrl+C goes to the
    // program's group.
    const bool reported = write_all(report, &program, sizeof program);
    ::close(report);
    if (!reported || !write_all(go[1], "g", 1)) {  // leave no program behind that nobody waits for
        ::kill(program, SIGKILL);
        // The kill has to come before this exit, which closes the pipe: end of file would release
        // the program just as the byte does.
        _exit(123);
    }
    for (;;) {
        int status = 0;
        if (::waitpid(program, &status, WUNTRACED) < 0)
            _exit(124);
        if (WIFSTOPPED(status))
            write_all(stops, "T", 1);
        if (WIFEXITED(status))
            _exit(WEXITSTATUS(status));
        // SIGINT (2), for example, is passed on as exit status 130.
        if (WIFSIGNALED(status))
            _exit(128 + WTERMSIG(status));
    }
}

}  // namespace

Terminal::Terminal(const std::filesystem::path& exe, const std::vector<std::string>& args, int rows, int cols,
                   const TerminalOptions& opts)
    : rows_(rows), cols_(cols)
{
    struct winsize ws {};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    int slave = -1;
    // Opened at its full size, so the program's first size query already finds it. The mode saved
    // next, before any program runs, is what wait_restored() compares with.
    if (::openpty(&master_, &slave, nullptr, nullptr, &ws) != 0)
        throw std::runtime_error("openpty");
    ::tcgetattr(slave, &initial_);
    // Queued in the terminal's input before there is a program to read them.
    for (std::string_view keys = opts.typed_ahead; !keys.empty();) {
        const ssize_t n = ::write(master_, keys.data(), keys.size());
        if (n <= 0)
            throw std::runtime_error("cannot type ahead");
        keys.remove_prefix(static_cast<std::size_t>(n));
    }
    int report[2], stops[2];
    if (::pipe(report) != 0 || ::pipe2(stops, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");

    child_ = ::fork();
    if (child_ < 0)
        throw std::runtime_error("fork");
    if (child_ == 0) {
        ::close(master_);
        ::close(report[0]);
        ::setsid();
        // Only a session leader that has no terminal can take one, which setsid() has just made of
        // this process.
        if (!opts.no_controlling_tty)
            ::ioctl(slave, TIOCSCTTY, 0);
        ::dup2(slave, STDIN_FILENO);
        ::dup2(slave, STDOUT_FILENO);
        ::dup2(slave, STDERR_FILENO);
        // The slave may itself be one of descriptors 0 to 2 if the test process had them closed;
        // then it must stay open.
        if (slave > STDERR_FILENO)
            ::close(slave);
        if (opts.no_controlling_tty) {
            if (!write_all(report[1], &child_, sizeof child_))  // 0: the program is this process
                _exit(123);
            start(exe, args, opts);
        }
        job_control(exe, args, opts, report[1], stops[1]);
    }
    ::close(slave);
    ::close(report[1]);
    ::close(stops[1]);
    stops_ = stops[0];
    // The session leader's end, waited for by poll() beside the terminal's output.
    exited_ = static_cast<int>(::syscall(SYS_pidfd_open, child_, 0));
    if (exited_ < 0)
        throw std::runtime_error("pidfd_open");
    pid_t program = 0;
    // This process has closed its write end, so a leader that exits without reporting, say after a
    // failed fork, gives end of file here rather than an endless wait.
    if (::read(report[0], &program, sizeof program) != sizeof program)
        throw std::runtime_error("no program started");
    ::close(report[0]);
    program_ = program == 0 ? child_ : program;

    vt_ = vterm_new(rows, cols);
    vterm_set_utf8(vt_, opts.utf8 ? 1 : 0);
    vterm_state_set_bold_highbright(vterm_obtain_state(vt_), opts.bold_is_bright ? 1 : 0);
    VTermScreen* screen = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen, 1);
}

Terminal::~Terminal()
{
    // Once status_ is set, child_ has been reaped and its number may belong to another process.
    // Until then both are killed, since the program would outlive its leader.
    if (status_ < 0 && child_ > 0) {
        ::kill(program_, SIGKILL);
        ::kill(child_, SIGKILL);
        ::waitpid(child_, nullptr, 0);
    }
    if (master_ >= 0)
        ::close(master_);
    for (const int fd : {stops_, exited_})
        if (fd >= 0)
            ::close(fd);
    if (vt_ != nullptr)
        vterm_free(vt_);
}

// The terminal's current mode decides what becomes of the keys: "\x03" is a SIGINT for the
// foreground job while signal keys are on, and plain input otherwise.
void Terminal::type(std::string_view keys)
{
    while (!keys.empty()) {
        const ssize_t n = ::write(master_, keys.data(), keys.size());
        if (n <= 0)
            throw std::runtime_error("cannot type");
        keys.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Feeds what arrives within timeout to the emulator; false when nothing came or the terminal hung up.
bool Terminal::pump(std::chrono::milliseconds timeout)
{
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0)
        return false;
    char buf[4096];
    const ssize_t n = ::read(master_, buf, sizeof buf);
    if (n <= 0) {  // every process has closed the terminal
        hung_up_ = true;
        return false;
    }
    output_.append(buf, static_cast<std::size_t>(n));
    vterm_input_write(vt_, buf, static_cast<std::size_t>(n));
    return true;
}

// Counts from the start of output_, which is never cleared: to wait for a second prompt, ask for a
// count of 2. Matches do not overlap, and text must not be empty, as the search moves on by its
// length.
bool Terminal::wait_for(std::string_view text, int count, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int seen = 0;
        for (auto at = output_.find(text); at != std::string::npos; at = output_.find(text, at + text.size()))
            ++seen;
        if (seen >= count)
            return true;
        // Held at 0 because poll() takes a negative timeout as no limit.
        const auto left = std::max(
            0ms, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
        // Past the deadline, what has arrived meanwhile is still read.
        if (hung_up_ || (!pump(left) && left.count() == 0))
            return false;
    }
}

bool Terminal::wait_restored(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!same_mode(mode(), initial_)) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // No event announces a change of mode, so it is checked again at least every 5 ms, or
        // sooner when output comes; reading also keeps the program from blocking on a full
        // terminal.
        pump(5ms);
    }
    while (pump(0ms)) {
    }
    return true;
}

bool Terminal::wait_raw(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while ((mode().c_lflag & ICANON) != 0) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        pump(5ms);
    }
    return true;
}

// Waits until one of fd and the terminal's output is ready, reading that output meanwhile; false on
// timeout.
bool Terminal::wait_beside_output(int fd, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // A timeout of 0 ends here, before fd is looked at.
        if (left.count() <= 0)
            return false;
        // poll() skips a descriptor of -1. A hung-up master would be ready every time and keep the
        // loop spinning.
        pollfd p[2] = {{fd, POLLIN, 0}, {hung_up_ ? -1 : master_, POLLIN, 0}};
        if (::poll(p, 2, static_cast<int>(left.count())) < 0 && errno != EINTR)
            return false;
        if (p[1].revents != 0)
            pump(0ms);
        if (p[0].revents != 0)
            return true;
    }
}

int Terminal::wait_exit(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    if (status_ < 0 && wait_beside_output(exited_, deadline)) {
        int ws = 0;
        // Under job control the leader has already turned a signal into an exit status; the 128 +
        // signal case here is for a program that is child_ itself. The result is kept, as a child
        // can be reaped only once.
        if (::waitpid(child_, &ws, 0) == child_)
            status_ = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    }
    // Once every process has closed the terminal, all the program wrote has been read.
    while (status_ >= 0 && !hung_up_ && std::chrono::steady_clock::now() < deadline)
        pump(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
    return status_;
}

bool Terminal::wait_stopped(std::chrono::milliseconds timeout)
{
    if (!wait_beside_output(stops_, std::chrono::steady_clock::now() + timeout))
        return false;
    char c;
    // When the leader has ended, the pipe is at end of file and the read gives 0, so an exit is
    // not taken for a stop. Stops from before the call wait in the pipe and count.
    return ::read(stops_, &c, 1) == 1;
}

// Byte offsets in the result match screen columns only while the text before them is ASCII.
std::string Terminal::row(int r) const
{
    VTermScreen* screen = vterm_obtain_screen(vt_);
    std::string text;
    for (int c = 0; c < cols_; ++c) {
        VTermScreenCell cell;
        vterm_screen_get_cell(screen, VTermPos{r, c}, &cell);
        if (cell.width == 0)  // the second column of a wide character
            continue;
        const uint32_t ch = cell.chars[0] == 0 ? ' ' : cell.chars[0];
        // UTF-8 by hand: U+00E4 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x24 = 0xA4.
        if (ch < 0x80) {
            text += static_cast<char>(ch);
        } else if (ch < 0x800) {
            text += static_cast<char>(0xC0 | ch >> 6);
            text += static_cast<char>(0x80 | (ch & 0x3F));
        } else if (ch < 0x10000) {
            text += static_cast<char>(0xE0 | ch >> 12);
            text += static_cast<char>(0x80 | (ch >> 6 & 0x3F));
            text += static_cast<char>(0x80 | (ch & 0x3F));
        } else {
            text += static_cast<char>(0xF0 | ch >> 18);
            text += static_cast<char>(0x80 | (ch >> 12 & 0x3F));
            text += static_cast<char>(0x80 | (ch >> 6 & 0x3F));
            text += static_cast<char>(0x80 | (ch & 0x3F));
        }
    }
    // In a blank row nothing is found, and npos + 1 wraps to 0, which erases it all.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

int Terminal::fg_index(int r, int c) const
{
    VTermScreenCell cell;
    vterm_screen_get_cell(vterm_obtain_screen(vt_), VTermPos{r, c}, &cell);
    // A direct RGB color has no index and gives -1 as well.
    if (VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) || !VTERM_COLOR_IS_INDEXED(&cell.fg))
        return -1;
    return cell.fg.indexed.idx;
}

void Terminal::hang_up()
{
    ::close(master_);
    // Keeps the destructor from closing the descriptor again; hung_up_ keeps the waits off it, and
    // wait_exit() still works through the pidfd.
    master_ = -1;
    hung_up_ = true;
}

void Terminal::resize(int rows, int cols)
{
    struct winsize ws {};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ::ioctl(master_, TIOCSWINSZ, &ws);
    // The emulator and cols_ change together, since row() reads cols_ cells from it.
    vterm_set_size(vt_, rows, cols);
    rows_ = rows;
    cols_ = cols;
}

struct termios Terminal::mode() const
{
    struct termios t {};
    ::tcgetattr(master_, &t);  // a pseudo-terminal's master reports the mode of its slave
    return t;
}

bool same_mode(const struct termios& a, const struct termios& b)
{
    // Field by field, as the structure also holds members that are not compared, such as the line
    // speeds.
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

}  // namespace e2e
