// Runs a real program as a user would and records what it did; temporary folders for fixtures.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace e2e {

struct Result {
    std::string out;
    std::string err;
    int status = -1;  // exit status, or -1 when ended by a signal
    int signal = 0;   // the signal that ended it, or 0
    bool timed_out = false;
    std::chrono::milliseconds elapsed{0};
};

struct Options {
    std::filesystem::path cwd = ".";
    std::vector<std::string> env;              // extra NAME=value settings
    std::string stdout_path;                   // standard output goes to this file instead of a pipe
    bool stdout_closed_pipe = false;           // standard output is a pipe nobody reads
    bool as_nobody = false;                    // when run as root, drop to the unprivileged user first
    unsigned long address_space = 0;           // a limit on the program's address space in bytes; 0: none
    std::vector<int> ignored;                  // signals the program starts with ignored, as nohup leaves SIGHUP
    std::chrono::milliseconds timeout{60000};  // then the program is killed: a hang fails, it does not wait
};

Result run(const std::filesystem::path& exe, const std::vector<std::string>& args, const Options& opts = {});

// In a child process: sets LC_ALL=C, unsets NO_COLOR, XDG_CONFIG_HOME and HOME, adds the env settings
// and becomes exe with args; never returns.
[[noreturn]] void exec_program(const std::filesystem::path& exe, const std::vector<std::string>& args,
                               const std::vector<std::string>& env);

// The environment of a code page 850 locale, made for the tests, in which the programs write their
// texts in the bytes they were written in.
extern const std::vector<std::string> cp850_locale;

using support::TempDir;

void write_file(const std::filesystem::path& p, const std::string& content);
// A file of the given size that takes no disk space.
void sparse_file(const std::filesystem::path& p, unsigned long long size);

}  // namespace e2e
