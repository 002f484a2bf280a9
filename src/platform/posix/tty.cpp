#include "tty.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <csignal>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "handles.h"
#include "platform/platform.h"
#include "platform/tuning.h"
#include "tone.h"

namespace platform {

namespace {

constexpr int esc = 27;
constexpr int sequence_ms = tuning::key_sequence_ms;

// The signal handlers restore the terminal before the process goes away or stops.
int tty_fd = -1;                     // the terminal being waited on, -1 when none
struct termios saved_mode;           // its mode before the wait, restored on every way out
struct termios raw_mode;             // its mode during the wait
struct sigaction old_actions[NSIG];  // the actions the wait replaced, by signal
bool caught[NSIG];                   // the wait put its own handler on this signal
std::string_view restore_bytes;      // written to standard output when a signal ends or stops the wait
std::string_view again_bytes;        // written to standard output when the wait goes on after a stop

// Writes a handler's few bytes to standard output when it takes them soon: a terminal whose output
// is stopped (Ctrl+S) or not read would hold the handler, and the process, in the write for ever.
void write_if_taken(std::string_view bytes)
{
    pollfd p{STDOUT_FILENO, POLLOUT, 0};
    if (bytes.empty() || ::poll(&p, 1, tuning::handler_write_ms) != 1 || (p.revents & POLLOUT) == 0)
        return;
    [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
}

// What a signal handler does before the process goes: the terminal as it was, its colors given back.
void restore_terminal()
{
    ::tcsetattr(tty_fd, TCSANOW, &saved_mode);
    write_if_taken(restore_bytes);
}

// Every signal whose default action ends the process (the real-time ones besides); each must find the
// terminal restored first.
constexpr int fatal_signals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

template <class F>
void for_each_fatal(F f)
{
    for (int sig : fatal_signals)
        f(sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
        f(sig);
}

void on_fatal(int sig)
{
    restore_terminal();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

// Set while on_stop runs: the terminal is given raw mode back by on_stop itself once its stop is
// over, never by on_cont meanwhile, so that a second stop that comes between finds it as it was.
volatile sig_atomic_t stopping = 0;

void on_stop(int)
{
    const int saved_errno = errno;
    stopping = 1;
    restore_terminal();
    ::signal(SIGTSTP, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(SIGTSTP);
    // Continued. A stop that comes from now on waits until this handler returns, and runs it anew.
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
    ::signal(SIGTSTP, on_stop);
    // Wait in raw mode again, the prompt drawn anew below what the shell wrote meanwhile.
    ::tcsetattr(tty_fd, TCSANOW, &raw_mode);
    write_if_taken(again_bytes);
    stopping = 0;
    errno = saved_errno;
}

void on_cont(int)
{
    const int saved_errno = errno;
    if (stopping == 0)
        ::tcsetattr(tty_fd, TCSANOW, &raw_mode);
    errno = saved_errno;
}

// A signal that the process was started with ignored stays ignored: nohup means it. True when the
// handler is in place; old, when given, receives the action it replaced.
bool catch_signal(int sig, void (*handler)(int), struct sigaction* old = nullptr)
{
    struct sigaction sa {};
    if (::sigaction(sig, nullptr, &sa) != 0 || sa.sa_handler == SIG_IGN)
        return false;
    sa = {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    return ::sigaction(sig, &sa, old) == 0;
}

// While one lives, the signals given do not interrupt this thread: they wait until it goes.
class HeldSignals {
public:
    template <class Each>
    explicit HeldSignals(Each each)
    {
        sigset_t set;
        sigemptyset(&set);
        each([&set](int sig) { sigaddset(&set, sig); });
        ::pthread_sigmask(SIG_BLOCK, &set, &old_);
    }
    ~HeldSignals() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

private:
    sigset_t old_;
};

// What a signal that ends the run writes first, whatever it is and whenever it comes.
std::string_view interrupt_bytes;
bool interrupts_caught = false;

void on_interrupt(int sig)
{
    write_if_taken(interrupt_bytes);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

void release_signal(int sig)
{
    if (caught[sig])
        ::sigaction(sig, &old_actions[sig], nullptr);
}

// What next_byte gives when no byte came within its time.
constexpr int timed_out = -3;

// One byte; timed_out when none arrives within timeout_ms (negative: wait for ever), no_key when the
// read fails, terminal_gone when the terminal has hung up.
int next_byte(int fd, int timeout_ms)
{
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, timeout_ms);
        if (r < 0 && errno == EINTR)
            continue;
        if (r == 0)
            return timed_out;
        if (r < 0)
            return -1;
        unsigned char c;
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n == 1)
            return c;
        return n == 0 || errno == EIO ? terminal_gone : no_key;  // a hang-up ends the input
    }
}

// The sequences of the keys the pager tells apart, after their ESC, as xterm, the Linux console and
// the VT220 send them.
constexpr struct {
    std::string_view sequence;
    int key;
} named_keys[] = {
    {"[5~", key_page_up}, {"[6~", key_page_down}, {"[H", key_home}, {"[1~", key_home}, {"[7~", key_home},
    {"OH", key_home},     {"[F", key_end},        {"[4~", key_end}, {"[8~", key_end},  {"OF", key_end},
};

// After an ESC: consumes the rest of a key's sequence. The key it names, 0 for another, or nullopt
// when there was none (ESC alone).
std::optional<int> consume_sequence(int fd)
{
    const int first = next_byte(fd, sequence_ms);
    if (first < 0)
        return std::nullopt;
    std::string sequence(1, static_cast<char>(first));
    if (first == '[') {  // CSI: parameters and intermediates up to a final byte
        for (int c = next_byte(fd, sequence_ms); c >= 0; c = next_byte(fd, sequence_ms)) {
            sequence += static_cast<char>(c);
            if (c >= 0x40 && c <= 0x7E)
                break;
        }
    } else if (first == 'O') {  // SS3: one more byte
        if (const int c = next_byte(fd, sequence_ms); c >= 0)
            sequence += static_cast<char>(c);
    }
    for (const auto& k : named_keys)
        if (k.sequence == sequence)
            return k.key;
    return 0;  // anything else, Alt together with a key among them
}

// The terminal in raw mode for as long as this lives, with the signals that could end or stop the
// process meanwhile caught so that they restore it first.
class RawMode {
public:
    RawMode(int fd, bool typed_ahead)
    {
        raw_mode = saved_mode;
        // The signal keys keep their meaning: Ctrl+C ends the run, Ctrl+Z suspends it.
        raw_mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
        raw_mode.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR);
        raw_mode.c_cc[VMIN] = 1;
        raw_mode.c_cc[VTIME] = 0;
        tty_fd = fd;
        const auto wait_catches = [](int sig, void (*handler)(int)) {
            caught[sig] = catch_signal(sig, handler, &old_actions[sig]);
        };
        for_each_fatal([&](int sig) { wait_catches(sig, on_fatal); });
        wait_catches(SIGTSTP, on_stop);
        wait_catches(SIGCONT, on_cont);

        // TCSAFLUSH: what was typed before the prompt was on the screen does not answer it.
        ::tcsetattr(fd, typed_ahead ? TCSANOW : TCSAFLUSH, &raw_mode);
    }
    RawMode(const RawMode&) = delete;
    RawMode& operator=(const RawMode&) = delete;
    ~RawMode()
    {
        // A handler of the wait that ran once the mode was back (on_cont, on_stop) would make the
        // terminal raw again, for the next prompt to take as the mode to restore. So signals wait
        // while the actions go back, then the mode; afterwards they meet the old actions.
        const HeldSignals held{[](auto add) {
            for_each_fatal(add);
            add(SIGTSTP);
            add(SIGCONT);
        }};
        for_each_fatal(release_signal);
        release_signal(SIGTSTP);
        release_signal(SIGCONT);
        ::tcsetattr(tty_fd, TCSANOW, &saved_mode);
        tty_fd = -1;
    }
};

}  // namespace

void write_on_interrupt(std::string_view bytes)
{
    // Held meanwhile: a handler on this thread never sees the bytes half replaced.
    const HeldSignals held{[](auto add) { for_each_fatal(add); }};
    interrupt_bytes = bytes;
    if (interrupts_caught || bytes.empty())
        return;
    interrupts_caught = true;
    // Only where the default action is in place: a handler of the sanitizers' (a crash's report) stays.
    for_each_fatal([](int sig) {
        struct sigaction sa {};
        if (::sigaction(sig, nullptr, &sa) == 0 && (sa.sa_flags & SA_SIGINFO) == 0 && sa.sa_handler == SIG_DFL)
            catch_signal(sig, on_interrupt);
    });
}

int read_key(std::string_view restore, std::string_view again, bool typed_ahead)
{
    const detail::Fd fd{::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)};
    if (!fd || ::tcgetattr(fd.get(), &saved_mode) != 0)
        return -1;
    restore_bytes = restore;
    again_bytes = again;
    const RawMode raw{fd.get(), typed_ahead};
    // The size is looked at beside the key, a few times a second: a resize then ends the wait with no
    // signal handler, whose run a wait may not see in time.
    const auto size_of = [&fd] {
        struct winsize ws {};
        return ::ioctl(fd.get(), TIOCGWINSZ, &ws) == 0 ? std::pair{ws.ws_col, ws.ws_row}
                                                       : std::pair<unsigned short, unsigned short>{0, 0};
    };
    const auto size = size_of();
    int key = timed_out;
    while ((key = next_byte(fd.get(), tuning::resize_look_ms)) == timed_out)
        if (size_of() != size)
            return key_resize;
    if (key == esc)
        if (const std::optional<int> named = consume_sequence(fd.get()))
            key = *named;
    return key;
}

namespace detail {

struct KeyWatchState {
    Fd tty;
    Fd woken, wake;  // a pipe: a byte in it ends every wait of next()
    int interrupt_byte = -1;
    std::optional<RawMode> raw;
};

}  // namespace detail

KeyWatch::KeyWatch(std::string_view restore)
{
    auto state = std::make_unique<detail::KeyWatchState>();
    state->tty = detail::Fd{::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)};
    int ends[2];
    if (!state->tty || ::tcgetattr(state->tty.get(), &saved_mode) != 0 || ::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    state->woken = detail::Fd{ends[0]};
    state->wake = detail::Fd{ends[1]};
    if (saved_mode.c_lflag & ISIG && saved_mode.c_cc[VINTR] != _POSIX_VDISABLE)
        state->interrupt_byte = saved_mode.c_cc[VINTR];
    restore_bytes = restore;
    again_bytes = {};
    // Keys typed since the run began count: ESC at any moment of the wait ends it.
    state->raw.emplace(state->tty.get(), true);
    state_ = std::move(state);
}

void KeyWatch::take_interrupt_key()
{
    assert(state_);
    if (state_->interrupt_byte < 0)
        return;
    // A handler that makes the terminal raw again after a stop takes this mode too.
    raw_mode.c_cc[VINTR] = _POSIX_VDISABLE;
    ::tcsetattr(tty_fd, TCSANOW, &raw_mode);
}

KeyWatch::~KeyWatch() = default;

int KeyWatch::next(int timeout_ms)
{
    assert(state_);
    pollfd p[2] = {{state_->tty.get(), POLLIN, 0}, {state_->woken.get(), POLLIN, 0}};
    int r = 0;
    while ((r = ::poll(p, 2, timeout_ms)) < 0 && errno == EINTR) {
    }
    if (r == 0 || (p[1].revents & POLLIN) != 0)
        return no_key_yet;
    int key = next_byte(state_->tty.get(), 0);
    if (key == timed_out)
        return no_key_yet;
    if (key == state_->interrupt_byte)
        return key_interrupt;
    if (key == esc)
        if (const std::optional<int> named = consume_sequence(state_->tty.get()))
            key = *named;
    return key;
}

void KeyWatch::wake()
{
    assert(state_);
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(state_->wake.get(), &byte, 1);
}

namespace {

// Before an end at once: only the mode, for the watcher has taken its own line away, and a thread
// held in a query must not keep the terminal raw until the kernel lets the process go.
void give_back_at_once()
{
    if (tty_fd >= 0)
        ::tcsetattr(tty_fd, TCSANOW, &saved_mode);
    detail::close_sound();
}

}  // namespace

void exit_now(int status)
{
    give_back_at_once();
    ::_exit(status);
}

void end_interrupted()
{
    give_back_at_once();
    // The default action, taken on this thread: the whole process ends as the key would have ended it.
    ::signal(SIGINT, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(SIGINT);
    ::_exit(128 + SIGINT);
}

namespace detail {

void wait_writable(int fd)
{
    pollfd p{fd, POLLOUT, 0};
    while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
}

}  // namespace detail

}  // namespace platform
