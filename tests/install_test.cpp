// Installing both programs as users install them, and reading their manual pages.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <iterator>

#include "support/installed.h"
#include "support/lines.h"

namespace fs = std::filesystem;
using namespace e2e;

namespace {

// One installation into a fresh prefix for all tests here.
const fs::path& prefix()
{
    // Both statics are set up on the first call only, and dir must come before installed, whose
    // initializer installs into it. The folder lasts until the test program ends, so tests sharing
    // it must not change it.
    static TempDir dir;
    static const bool installed = [] {
        const Result r = run(CMAKE_COMMAND, {"--install", KW_BUILD_DIR, "--prefix", dir.path.string()});
        return r.status == 0;
    }();
    // Checked on every call, so a failed installation shows in each test that uses the prefix, not
    // just in the first.
    EXPECT_TRUE(installed);
    return dir.path;
}

}  // namespace

TEST(Install, LayoutAndLinks)
{
    const fs::path& p = prefix();
    for (const char* f : {"kw", "kv", "kw.ini", "kv.ini"})
        EXPECT_TRUE(fs::is_regular_file(p / "lib/kw" / f)) << f;
    for (const char* f : {"kw", "kv"}) {
        EXPECT_TRUE(fs::is_symlink(p / "bin" / f)) << f;
        // Resolving both sides shows that the link leads to the very file in lib/kw, not merely
        // that some link exists.
        EXPECT_EQ(fs::canonical(p / "bin" / f), fs::canonical(p / "lib/kw" / f));
    }
    for (const char* f : {"kw.1", "kv.1"})
        EXPECT_TRUE(fs::is_regular_file(p / "share/man/man1" / f)) << f;
    for (const char* f : {"bash-completion/completions/kw", "bash-completion/completions/kv", "zsh/site-functions/_kw",
                          "fish/vendor_completions.d/kw.fish", "fish/vendor_completions.d/kv.fish"})
        EXPECT_TRUE(fs::is_regular_file(p / "share" / f)) << f;
    // bash, as it loads the file for the command: an option word completed, "-?" taken as a text.
    const Result r =
        run("/bin/bash", {"-c",
                          "source \"$0\"; COMP_WORDS=(kv --ver); COMP_CWORD=1; _kw; echo \"${COMPREPLY[*]}\"; "
                          "COMP_WORDS=(kw '-?'); _kw; echo \"${COMPREPLY[*]}\"",
                          (p / "share/bash-completion/completions/kv").string()});
    // The path is passed as $0, so it needs no quoting inside the script. The file loaded for kv
    // defines _kw, which here serves both command words.
    EXPECT_EQ(r.out, "--version\n-?\n");
}

TEST(Install, LinkedProgramsReadTheirShippedConfiguration)
{
    const fs::path& p = prefix();
    const TempDir d;
    write_file(d.path / "tool.exe", "");
    const std::string sample_dir = "\x1b[1;33;93;44m";  // 'bright yellow on blue' in both sample files
    for (const char* program : {"kw", "kv"}) {
        const Result r = run(p / "bin" / program, {"--color=always"}, {.cwd = d.path});
        EXPECT_EQ(r.status, 0) << program;
        // Started through the links in bin while the ini files lie in lib/kw, so the sample's
        // colors appear only if the program finds its way there. The empty tool.exe is listed with
        // size 0.
        EXPECT_EQ(r.out, clear + lines::dir(sample_dir, ".") + lines::dir(sample_dir, "..") +
                             lines::file("0", "tool.exe", "\x1b[1;32;92;40m") + reset)
            << program;
    }
}

TEST(Install, ManualPagesRenderWithoutWarnings)
{
    if (::access("/usr/bin/man", X_OK) != 0)
        GTEST_SKIP() << "man is not installed";
    const fs::path& p = prefix();
    for (const char* page : {"kw.1", "kv.1"}) {
        // A fixed width and locale keep the rendering the same on every machine. Warnings go to
        // the error output, which must therefore stay empty.
        const Result r = run("/bin/sh", {"-c", "man --warnings=w -l \"$0\"", (p / "share/man/man1" / page).string()},
                             {.env = {"MANWIDTH=80", "LC_ALL=C.UTF-8"}});
        EXPECT_EQ(r.status, 0) << page;
        EXPECT_EQ(r.err, "") << page;
        // The second letter of the page name tells the editions apart: w for kw.1, v for kv.1.
        EXPECT_NE(r.out.find(page[1] == 'w' ? "kw.ini" : "kv.ini"), std::string::npos) << page;
    }
}

TEST(Install, AnEditedConfigurationIsNeverOverwritten)
{
    // A folder of its own, since this test edits an installed file and would spoil the shared
    // prefix.
    const TempDir dir;
    const auto install = [&dir] {
        return run(CMAKE_COMMAND, {"--install", KW_BUILD_DIR, "--prefix", dir.path.string()});
    };
    ASSERT_EQ(install().status, 0);
    const fs::path kw_ini = dir.path / "lib/kw/kw.ini";
    write_file(kw_ini, "VzFar\n'bright red on black'\n");  // the user's colors
    const Result again = install();
    EXPECT_EQ(again.status, 0);
    std::ifstream edited(kw_ini);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(edited), {}), "VzFar\n'bright red on black'\n");
    // The new sample is put beside the edited file, and the installation's output has to mention
    // it.
    EXPECT_TRUE(fs::is_regular_file(dir.path / "lib/kw/kw.ini.new"));
    EXPECT_NE(again.out.find("kw.ini.new"), std::string::npos);
    // The unchanged sample of the other edition gets no .new beside it.
    EXPECT_FALSE(fs::exists(dir.path / "lib/kw/kv.ini.new"));
}

TEST(Install, StagedInstallsGetTheSamples)
{
    const TempDir stage;
    // DESTDIR goes in front of the prefix, so the files land in usr below the stage and not in the
    // system's own /usr.
    const Result r = run(CMAKE_COMMAND, {"--install", KW_BUILD_DIR, "--prefix", "/usr"},
                         {.env = {"DESTDIR=" + stage.path.string()}});
    ASSERT_EQ(r.status, 0);
    for (const char* f : {"kw", "kv", "kw.ini", "kv.ini"})
        EXPECT_TRUE(fs::is_regular_file(stage.path / "usr/lib/kw" / f)) << f;
    // The link's text is read, not its target: it must be relative, so that it still holds once
    // the tree is moved out of the stage.
    EXPECT_EQ(fs::read_symlink(stage.path / "usr/bin/kw"), "../lib/kw/kw");
}
