// A scripted platform for the unit tests: a given screen, keys, files and directory snapshot;
// output, tones and the exit status are recorded.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace fake {

// Thrown by exit_process, so that a test sees where the process would have ended.
struct Exit {
    int status;
    bool aborted = false;
};

// A tone (hz > 0) or a pause (hz == 0).
struct Sound {
    int hz;
    int ms;
    bool operator==(const Sound&) const = default;
};

struct State {
    std::string out;               // everything written to standard output
    std::string err;               // everything written to standard error
    int write_error = 0;           // the errno every write to standard output fails with; 0: none
    std::size_t out_at_sound = 0;  // how much output had been written when the first sound began
    platform::ScreenSize screen{80, 25};
    bool terminal = true;        // standard output is a terminal
    bool drive_letters = false;  // paths are named as on Windows
    unsigned processors = 1;
    std::deque<platform::ScreenSize> resizes;               // the sizes the screen has at the next measurements
    bool utf8 = false;                                      // the locale's character set is UTF-8
    std::map<std::string, std::string> env;                 // the environment
    std::optional<std::uint64_t> free_bytes = 20065119488;  // on every file system
    // The files that file_entry() finds, by path; what link_target() says of these names; the time
    // set_listed_time() chose.
    std::map<std::string, platform::Entry> file_entries;
    std::map<std::string, std::string> links;
    platform::TimeKind listed_time = platform::TimeKind::modified;
    std::deque<int> keys;  // the keys to be read, in order; -1 when they run out
    int keys_read = 0;
    std::function<void()> at_key;  // called at every key read, before it is given
    std::string restore_at_key;    // what read_key was given to write if a signal ended the wait
    std::string again_at_key;      // what read_key was given to write when continued after a stop
    std::string interrupt_bytes;   // what write_on_interrupt was last given
    std::vector<Sound> sounds;
    std::string exe = "/tools/kw";
    std::string cwd = "/";
    std::map<std::string, std::string> files;             // path -> content
    std::vector<std::string> directories;                 // the texts that name a directory that exists
    std::optional<platform::Snapshot> snapshot;           // what open_dir delivers; nullopt: cannot be opened
    std::map<std::string, platform::Snapshot> snapshots;  // what open_dir delivers for these paths first
    bool out_of_memory = false;                           // open_dir runs out of memory
    std::vector<std::string> opened;                      // the texts open_dir was asked for
};

// The state of the current test; reset() starts afresh.
State& state();
void reset();

// A unit test on a fresh fake platform: nothing written or sounded, no keys, an empty snapshot.
struct Fresh : ::testing::Test {
    void SetUp() override { reset(); }
};

// Runs f, which must end the process; returns the exit status.
template <class F>
int exit_status(F f)
{
    try {
        f();
    } catch (const Exit& e) {
        return e.status;
    }
    return -1;
}

}  // namespace fake
