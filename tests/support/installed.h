// A built program installed by a test in a folder of its own, with the configuration of the tests.
#pragma once

#include <filesystem>
#include <string>

#include "support/escapes.h"
#include "support/run_program.h"

namespace e2e {

using esc::clear, esc::f07, esc::f11, esc::f12, esc::reset;
inline const std::string dir_color = "\x1b[1;33;93;44m", exe_color = "\x1b[1;32;92;40m", nul_color = "\x1b[1;30;90;40m",
                         txt_color = "\x1b[0;37;40m", dat_color = "\x1b[1;31;91;40m";
// The colors above, in the words of each edition.
inline const std::string config =
    "VzFar\n'bright yellow on blue'\n*.EXE#\nbright green\n*.#\ngray\n*.TXT#\nwhite\n"
    "*.DAT#\nbright red\n";
inline const std::string german_config =
    "VzFar\n'hellgelb auf blau'\n*.EXE#\nhellgruen\n*.#\ngrau\n*.TXT#\nweiss\n"
    "*.DAT#\nhellrot\n";

// A copy of a program in a folder of its own, with or without a configuration file beside it.
struct Installed {
    TempDir root;
    std::filesystem::path exe;

    explicit Installed(const char* built = KW_BIN, const char* name = "kw", const std::string* ini = &config,
                       const char* ini_name = "kw.ini")
    {
        std::filesystem::create_directory(root.path / "bin");
        exe = root.path / "bin" / name;
        std::filesystem::copy_file(built, exe);
        if (ini != nullptr)
            write_file(root.path / "bin" / ini_name, *ini);
    }
    // Runs it with the console's output whatever standard output is (--color=always), as the tests
    // that compare its bytes expect; with plain, as a user runs it.
    Result operator()(std::vector<std::string> args, Options opts = {}, bool plain = false) const
    {
        if (!plain)
            args.insert(args.begin(), "--color=always");
        opts.env.insert(opts.env.begin(), cp850_locale.begin(), cp850_locale.end());  // the test's own come after
        return run(exe, args, opts);
    }
};

}  // namespace e2e
