// While a listing on a terminal waits on the system before its first line (a share that answers
// slowly, or not at all), the screen says what it waits for and the user can leave: ESC and q end the
// run at once, Ctrl+C as the signal does, whatever the query the main thread is held in.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "exec/exec.h"
#include "lang/catalog.h"
#include "listing/listing.h"
#include "platform/platform.h"

namespace listing {

// A line on the last row once the first line has not come so long after the start, drawn anew at
// most so often: what a person takes for a frozen screen, and as often as counts can be read.
inline constexpr std::chrono::milliseconds waiting_line_after{500};
inline constexpr std::chrono::milliseconds waiting_line_every{100};

namespace detail {

// What the watcher works with; the tests script it.
struct WatchIo {
    using Clock = std::chrono::steady_clock;
    std::function<Clock::time_point()> now;
    std::function<bool(Clock::time_point)> sleep_until;  // false, at once, when the watch is ended
    // Starts reading the terminal's keys, Ctrl+C among them; false when there is none to read, or the
    // watch is ended.
    std::function<bool()> watch_keys;
    std::function<int(int timeout_ms)> next_key;  // as platform::KeyWatch::next
    std::function<void()> draw;                   // the line with the counts of now, drawn over the last
    std::function<void()> erase;                  // the line taken away
};

// How a watch ended.
enum class WatchEnd {
    ended,        // the listing is ready to write
    quit,         // ESC or q
    interrupted,  // the interrupt key
    no_keys,      // the terminal gives no keys: the listing waits on without the line
};

// From waiting_line_after on, draws the line and reads the keys until ended is set (and next_key is
// woken); the line is taken away on every way out. The terminal is not touched before: a listing
// that comes at once costs nothing more, and leaves the keys typed ahead to the shell.
WatchEnd watch(const WatchIo& io, const std::atomic<bool>& ended);

// The line's text for a folder with so many names and statuses, as wide as cols - 1 columns at most
// (the last column would make some terminals scroll): the folder shortened from its start, behind
// "...", where the line is too long, and left out where even that does not fit. width gives the
// columns a folder's text takes as it is shown. The folder's text comes back apart, to be written as
// a name is.
struct WaitingLine {
    std::string before;       // the edition's words before the folder
    std::string_view folder;  // the part of the folder shown
    std::string after;        // the rest: the counts in the edition's words
};
WaitingLine waiting_line(const lang::Catalog& cat, std::string_view folder, std::uint64_t names, std::uint64_t statuses,
                         int cols, const std::function<std::size_t(std::string_view)>& width);

}  // namespace detail

// For as long as one lives, a listing on a terminal that has not written its first line is watched
// (see above); elsewhere it does nothing. Lives on the main thread, which writes nothing to standard
// output until end().
class Waiting {
public:
    Waiting(const Listing& job, const platform::Progress& progress);
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;
    ~Waiting() { end(); }

    // The line taken away and the terminal as it was: the listing may write. Again does nothing.
    void end();

private:
    void run();

    // Set by the constructor, before the watcher starts; read-only after.
    const Listing& job_;
    const platform::Progress& progress_;
    std::string erase_;    // the bytes that take the line away
    std::string restore_;  // what a signal that ends the run meanwhile writes: erase_, the colors back
    int row_ = 0;          // the row the line is drawn on; 0: inline, where the cursor is

    std::mutex m_;
    std::condition_variable woken_;  // ended_ was set
    // The terminal's keys: made by the watcher with m_ held, unless ended_ is set; ended by end() once
    // the watcher has ended. Between, both threads use them (next() and wake() may meet).
    std::optional<platform::KeyWatch> keys_;
    std::atomic<bool> ended_{false};  // set by end() with m_ held; read by the watcher anywhere
    bool running_ = false;            // the watcher runs on a thread of its own; the main thread's
    exec::Tasks watcher_;             // declared last: waited for before the rest goes
};

}  // namespace listing
