// The real kw as a Linux user meets it outside a terminal: plain lines into pipes and files, failures
// on standard error without a tone, --color=WHEN, and option words as Linux tools take them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "support/installed.h"
#include "support/sound_file.h"
#include "support/terminal.h"

namespace fs = std::filesystem;
using namespace e2e;

namespace {

// A small folder whose listing fits one screen.
struct Folder {
    TempDir dir;
    Folder()
    {
        fs::create_directory(dir.path / "sub");
        write_file(dir.path / "a.exe", "12345");
        write_file(dir.path / "notes.txt", "");
    }
};

// The text of output with every escape sequence taken out.
std::string without_sequences(const std::string& out)
{
    return std::regex_replace(out, std::regex("\x1b\\[[0-9;?]*[A-Za-z]"), "");
}

std::string file_text(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(PlainOutput, ThroughAPipeAndIntoAFileTheSameLinesWithoutSequences)
{
    const Installed kw;
    const Folder f;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{f.dir.path.string()}, std::vector<std::string>{f.dir.path.string(), "-d"}}) {
        const Result console = kw(args);
        const Result piped = kw(args, {}, true);
        EXPECT_EQ(piped.status, 0);
        EXPECT_EQ(piped.out.find('\x1b'), std::string::npos) << piped.out;
        EXPECT_EQ(piped.out, without_sequences(console.out));
        EXPECT_TRUE(piped.out.ends_with("notes.txt\n")) << piped.out;

        const TempDir where;
        const Result filed = kw(args, {.stdout_path = (where.path / "l.txt").string()}, true);
        EXPECT_EQ(filed.status, 0);
        EXPECT_EQ(file_text(where.path / "l.txt"), piped.out);
    }
    // A line found as grep finds it.
    EXPECT_TRUE(std::regex_search(kw({f.dir.path.string()}, {}, true).out, std::regex("\n *DIR  ____D  sub\n")));
}

TEST(PlainOutput, FailuresOnStandardErrorAtOnceWithoutATone)
{
    const Installed kw;
    const Installed bare(KW_BIN, "kw", nullptr);
    const Installed kv(KV_BIN, "kv", &german_config, "kv.ini");
    const TempDir sound;
    const SoundFile tone(sound.path);
    const struct {
        const Installed& program;
        std::vector<std::string> args;
        std::string err_starts;
    } rows[] = {
        {kw, {"/nonexistent"}, "kw: A drive or a directory  /nonexistent  does not exist here\nor it does exist"},
        {bare, {}, "kw: The files  kw.exe  and  kw.ini  are not located in the same directory\n  Looked for:  "},
        {kv, {"/nonexistent"}, "kv: "},
    };
    for (const auto& r : rows) {
        const Result res = r.program(r.args, {.env = {tone.env}}, true);
        EXPECT_EQ(res.status, 1) << r.err_starts;
        EXPECT_EQ(res.out, "") << r.err_starts;
        EXPECT_TRUE(res.err.starts_with(r.err_starts)) << res.err;
        EXPECT_TRUE(res.err.ends_with("\n")) << res.err;
        EXPECT_EQ(res.err.find('\x1b'), std::string::npos) << res.err;
    }
    EXPECT_FALSE(tone.sounded()) << "no tone without a terminal";

    // Asked for the console's output, a failure is the console's again: on standard output, with its tone.
    const Result console = kw({"/nonexistent"}, {.env = {tone.env}});
    EXPECT_EQ(console.status, 1);
    EXPECT_NE(console.out.find("does not exist here"), std::string::npos);
    EXPECT_EQ(console.err, "");
    if (have_sound_library()) {
        EXPECT_TRUE(tone.sounded());
    }
}

TEST(PlainOutput, HelpAndVersionThroughAPipe)
{
    const Installed kw;
    const Result help = kw({"-h"}, {}, true);
    EXPECT_EQ(help.status, 1);
    EXPECT_EQ(help.out.find('\x1b'), std::string::npos);
    EXPECT_NE(help.out.find("Usage on OS/2 HPFS File System"), std::string::npos);
    EXPECT_EQ(kw({"--version"}, {}, true).out, "kw 1.1.0\n");
}

TEST(PlainOutput, ColorAlwaysGivesTheTerminalsBytes)
{
    const Installed kw;
    const Folder f;
    Terminal term(kw.exe, {f.dir.path.string()}, 25, 80);
    ASSERT_EQ(term.wait_exit(), 0);
    // The terminal turns every line break into CR LF.
    const std::string on_terminal = std::regex_replace(term.output(), std::regex("\r\n"), "\n");
    EXPECT_TRUE(on_terminal.ends_with("\x1b[0m\x1b[J")) << "the terminal's own colors below the listing";
    for (const char* word : {"--color=always", "--color"})
        EXPECT_EQ(kw({word, f.dir.path.string()}, {}, true).out, on_terminal) << word;
    // never: no color on the terminal either, but its screen is still cleared.
    Terminal plain(kw.exe, {"--color=never", f.dir.path.string()}, 25, 80);
    ASSERT_EQ(plain.wait_exit(), 0);
    EXPECT_FALSE(std::regex_search(plain.output(), std::regex("\x1b\\[[0-9;]*m"))) << plain.output();
    EXPECT_TRUE(plain.output().starts_with("\x1b[2J\x1b[H"));
}

TEST(Options, AsLinuxUsersWriteThem)
{
    const Installed kw;
    const Folder f;
    const std::string refused = "Try 'kw -h' for the help screen.\n";
    for (const char* word : {"-k", "-x", "-la", "--colour", "--color=sometimes"}) {
        const Result r = kw({word}, {.cwd = f.dir.path}, true);
        EXPECT_EQ(r.status, 1) << word;
        EXPECT_EQ(r.out, "") << word;
        EXPECT_EQ(r.err, "kw: unknown option " + std::string(word) + "\n" + refused) << word;
    }
    // On a terminal too the refusal goes to standard error and leaves the screen as it was.
    const Result on_console = kw({"-k"}, {.cwd = f.dir.path});
    EXPECT_EQ(on_console.out, "");
    EXPECT_EQ(on_console.status, 1);

    // The date word first, as options are written here.
    const Result dated = kw({"-d", f.dir.path.string()}, {}, true);
    EXPECT_EQ(dated.status, 0);
    EXPECT_EQ(dated.out, kw({f.dir.path.string(), "-d"}, {}, true).out);
    // A directory named like an option is listed; after "--" any name is.
    fs::create_directory(f.dir.path / "-k");
    fs::create_directory(f.dir.path / "-d");
    write_file(f.dir.path / "-k" / "inside-k", "");
    write_file(f.dir.path / "-d" / "inside-d", "");
    const Result named = kw({"-k"}, {.cwd = f.dir.path}, true);
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_NE(named.out.find("inside-k"), std::string::npos) << named.out;
    const Result after = kw({"--", "-d"}, {.cwd = f.dir.path}, true);
    EXPECT_EQ(after.status, 0) << after.err;
    EXPECT_NE(after.out.find("inside-d"), std::string::npos) << after.out;
}
