// A real program in a pseudo-terminal of a given size, as a person at a terminal runs it: keys are
// typed into it, and what it writes is rendered by a terminal emulator (libvterm).
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/run_program.h"

struct VTerm;

namespace e2e {

using namespace std::chrono_literals;

struct TerminalOptions {
    std::filesystem::path cwd = ".";
    std::vector<std::string> env;
    bool stdin_null = false;          // standard input is /dev/null, not the terminal
    bool utf8 = false;                // the terminal decodes UTF-8
    bool bold_is_bright = true;       // bold text in colors 0-7 is shown in colors 8-15
    std::vector<int> ignored;         // signals the program starts with ignored
    bool no_controlling_tty = false;  // the terminal is standard output only, not the controlling terminal
    std::string typed_ahead;          // keys typed before the program starts
};

class Terminal {
public:
    Terminal(const std::filesystem::path& exe, const std::vector<std::string>& args, int rows, int cols,
             const TerminalOptions& opts = {});
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    void type(std::string_view keys);
    // Reads output until text has appeared count times in all output so far; false on timeout. With
    // a timeout of 0, what has arrived by now counts.
    bool wait_for(std::string_view text, int count = 1, std::chrono::milliseconds timeout = 10s);
    // Waits until the program reads keys, with the terminal in raw mode; false on timeout. The
    // prompt is written before the terminal is switched, so a key typed as soon as the prompt is
    // seen could still meet the terminal as it was.
    bool wait_raw(std::chrono::milliseconds timeout = 10s);
    // Waits until the terminal has its mode from before the program started again, and reads what
    // was written by then; false on timeout.
    bool wait_restored(std::chrono::milliseconds timeout = 10s);
    // Waits for the program to end and reads all it wrote: its exit status, or 128 + the signal that
    // ended it; -1 on timeout.
    int wait_exit(std::chrono::milliseconds timeout = 10s);
    // Waits until the program has stopped (a stop signal), once for every stop; false on timeout.
    // Only where the program has a controlling terminal, in a job of its own.
    bool wait_stopped(std::chrono::milliseconds timeout = 10s);

    // The text of one screen row as UTF-8, without trailing blanks.
    std::string row(int r) const;
    // The foreground color index (0-15) of a cell as the terminal shows it; -1 for the default color.
    int fg_index(int r, int c) const;
    // The terminal window gets a new size, as when its user resizes it.
    void resize(int rows, int cols);
    // The terminal goes away, as when its window is closed.
    void hang_up();
    const std::string& output() const { return output_; }
    // The terminal's current mode.
    struct termios mode() const;
    // The mode the terminal had before the program started.
    const struct termios& initial_mode() const { return initial_; }
    pid_t pid() const { return program_; }

private:
    bool pump(std::chrono::milliseconds timeout);
    bool wait_beside_output(int fd, std::chrono::steady_clock::time_point deadline);

    int master_ = -1;
    pid_t child_ = -1;    // the session leader that keeps the terminal and reports the program's end
    pid_t program_ = -1;  // the program itself, in a foreground job of its own
    int rows_, cols_;
    VTerm* vt_ = nullptr;
    std::string output_;
    struct termios initial_ {};
    int status_ = -1;
    int stops_ = -1;   // a byte for every stop of the program
    int exited_ = -1;  // the session leader's pidfd: readable once it has ended
    bool hung_up_ = false;
};

// Two modes are the same for every flag and control character.
bool same_mode(const struct termios& a, const struct termios& b);

}  // namespace e2e
