/*
 * Runs the driver from its command words to the bytes, the exit status and the sounds it leaves,
 * with a scripted platform in place of the real one. A test fills the fake's state (configuration
 * files, environment, folder entries, keys, terminal or not), calls run, then reads out, err,
 * opened and sounds from the same state. That state is shared, so a further run within a test
 * usually starts with fake::reset and a new set-up. The first two tests stop at the parsed
 * request, and the last one compares the driver's option words with the shell completion scripts.
 */
#include "driver/driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "console/output.h"
#include "platform/snapshot_writer.h"
#include "support/escapes.h"
#include "support/fake_platform.h"

namespace {

using esc::clear;

// One run as main makes it; returns the exit status.
int run(const lang::Catalog& cat, std::vector<std::string_view> args)
{
    // The status goes through out::quit inside fake::exit_status, so the run ends the way the
    // program does and the test still gets the number back. The flush comes after that and before
    // the test reads fake::state().out.
    const int status = fake::exit_status([&] { out::quit(driver::run(cat, args)); });
    out::flush();
    return status;
}

}  // namespace

using Driver = fake::Fresh;

TEST_F(Driver, CommandLine)
{
    // A lone name followed by one -d keeps its text as typed: c:/os2/ alone becomes c:\os2, but
    // with -d after it stays c:/os2/. A second -d or a second name brings the tidying back, so a/
    // -d -d gives a. D: becomes its root with or without -d, while C: and E: stay bare. After a
    // leading -d a lone second -d is a name.
    const struct {
        std::vector<std::string_view> args;
        const char* current;
        const char* dir;
        bool with_dates;
        bool here;                       // the current directory, opened as "."
        // Left empty for a single name, which is in dir alone. With several, dir is the first of
        // them, and an empty word among them stands for the current directory.
        std::vector<std::string> names;  // with several names, each
    } rows[] = {
        {{}, "C:", "C:", false, true, {}},
        {{}, "C:\\home\\me", "C:\\home\\me", false, true, {}},
        {{}, "D:", "D:\\", false, true, {}},
        {{"-d"}, "C:\\home", "C:\\home", true, true, {}},
        {{"C:\\"}, "C:\\home", "C:\\", false, false, {}},  // a drive's root is its root
        {{"c:/"}, "C:\\home", "c:\\", false, false, {}},
        {{"C:\\OS2\\"}, "C:", "C:\\OS2", false, false, {}},
        {{"D:\\"}, "C:", "D:\\", false, false, {}},
        {{"D:"}, "C:", "D:\\", false, false, {}},  // the letter as typed
        {{"d:"}, "C:", "d:\\", false, false, {}},
        {{"D:", "-d"}, "C:", "D:\\", true, false, {}},
        {{"D:\\", "-d"}, "C:", "D:\\", true, false, {}},
        {{"E:"}, "C:", "E:", false, false, {}},
        // A root in the forms of Windows' own tools keeps its backslash.
        {{"\\\\?\\C:\\"}, "C:", "\\\\?\\C:\\", false, false, {}},
        {{"\\\\.\\d:\\"}, "C:", "\\\\.\\d:\\", false, false, {}},
        {{"\\\\?\\C:\\os2\\"}, "C:", "\\\\?\\C:\\os2", false, false, {}},
        {{"c:/os2/"}, "C:", "c:\\os2", false, false, {}},
        {{"c:/os2/", "-d"}, "C:", "c:/os2/", true, false, {}},
        {{"-H"}, "C:", "-H", false, false, {}},
        {{"/h"}, "C:", "\\h", false, false, {}},
        {{"-D"}, "C:", "-D", false, false, {}},
        // Several names: each as it would be alone; "-d" anywhere dates them all.
        {{"a", "b"}, "C:", "a", false, false, {"a", "b"}},
        {{"a", "b", "-d"}, "C:", "a", true, false, {"a", "b"}},
        {{"D:", "-d", "c:/x/", ""}, "C:\\home", "D:\\", true, false, {"D:\\", "c:\\x", "C:\\home"}},
        {{"a/", "-d", "-d"}, "C:", "a", true, false, {}},
        {{""}, "C:\\home", "C:\\home", false, true, {}},
        {{"", "-d"}, "C:\\home", "C:\\home", true, true, {}},
        {{"/"}, "C:\\home", "\\", false, false, {}},  // the root, not an empty text
        {{"\\\\"}, "C:\\home", "\\", false, false, {}},
        // As Linux users write them: -d first, -- before a name that looks like an option, and
        // --color anywhere, counting as no word.
        {{"-d", "src/"}, "C:", "src/", true, false, {}},
        {{"-d", "-d"}, "C:", "-d", true, false, {}},
        {{"--", "-d"}, "C:", "-d", false, false, {}},
        {{"--", "a", "-d"}, "C:", "a", false, false, {"a", "-d"}},
        {{"-d", "--", "-d"}, "C:", "-d", true, false, {}},
        {{"--color", "a", "--color=never", "-d"}, "C:", "a", true, false, {}},
        {{"--inline", "a/", "-d", "--no-inline"}, "C:", "a/", true, false, {}},
        {{"--color=auto"}, "C:\\home", "C:\\home", false, true, {}},
    };
    fake::state().drive_letters = true;  // the program's own rules, as on Windows
    for (const auto& r : rows) {
        // decide is given the current directory as an argument, so a row can name one without
        // scripting it in the fake.
        const driver::Request req = driver::decide(driver::sort_out(r.args), r.current);
        // Each word goes in brackets, so that an empty one can still be seen in the message of a
        // failed row.
        std::string line;
        for (auto a : r.args)
            line += " [" + std::string{a} + "]";
        EXPECT_EQ(req.dir, r.dir) << line;
        EXPECT_EQ(req.with_dates, r.with_dates) << line;
        EXPECT_EQ(req.here, r.here) << line;
        EXPECT_EQ(req.names, r.names) << line;
    }
}

TEST_F(Driver, CommandLineOnLinux)
{
    // Paths as typed: no backslashes, no drive forms, no drive D; one last slash goes.
    const struct {
        // The same words come out otherwise than with drive letters: src/ loses its slash even
        // with -d after it, and a backslash is a letter of the name, kept even at the end. Two
        // slashes shrink to the root and not to nothing.
        std::vector<std::string_view> args;
        const char* dir;
        bool with_dates;
        // True in the rows with no name, with -d alone and with an empty word.
        bool here;
    } rows[] = {
        {{}, "/home/me", false, true},
        {{"-d"}, "/home/me", true, true},
        {{"/usr/share/"}, "/usr/share", false, false},
        {{"/"}, "/", false, false},
        {{"//"}, "/", false, false},
        {{"src/", "-d"}, "src", true, false},
        {{"-d", "src/"}, "src", true, false},
        {{"C:\\OS2\\"}, "C:\\OS2\\", false, false},
        {{"D:"}, "D:", false, false},
        {{"back\\slash"}, "back\\slash", false, false},
        {{""}, "/home/me", false, true},
    };
    for (const auto& r : rows) {
        // The switch that CommandLine turns on is left alone here, and the fixture's own setting
        // gives the Linux rules.
        const driver::Request req = driver::decide(driver::sort_out(r.args), "/home/me");
        // The first row has no words at all, so args[0] may be read only after this check.
        const std::string line = r.args.empty() ? "" : std::string{r.args[0]};
        EXPECT_EQ(req.dir, r.dir) << line;
        EXPECT_EQ(req.with_dates, r.with_dates) << line;
        EXPECT_EQ(req.here, r.here) << line;
    }
}

TEST_F(Driver, HelpScreen)
{
    EXPECT_EQ(run(lang::english, {"-h"}), 1);  // no configuration file needed
    const std::string& s = fake::state().out;
    // Three clears for the English screen, two for the German one. ASSERT stops the test here,
    // because on a text shorter than the clears the substr below would throw.
    ASSERT_EQ(s.substr(0, 3 * clear.size()), clear + clear + clear);
    // The 88 bytes are the first line: 13 of the color sequence, 74 of blanks and the title twice,
    // and the line break.
    EXPECT_EQ(s.substr(3 * clear.size(), 88),
              "\x1b[1;32;92;40m     Usage on OS/2 HPFS File System         Usage on OS/2 HPFS File System\n");
    EXPECT_EQ(std::count(s.begin(), s.end(), '\n'), 21);
    EXPECT_TRUE(s.ends_with("\x1b[0;37;40m  must be located in the same directory.\n\n" + esc::reset));
    // No folder was opened: the help ends the run before a listing.
    EXPECT_TRUE(fake::state().opened.empty());

    // s and g refer to the fake's own text, so s has to be checked before the reset, and g is
    // bound after the new run.
    fake::reset();
    EXPECT_EQ(run(lang::german, {"-h"}), 1);
    const std::string& g = fake::state().out;
    EXPECT_EQ(g.substr(0, 2 * clear.size() + 13), clear + clear + "\x1b[1;32;92;40m");
    EXPECT_EQ(std::count(g.begin(), g.end(), '\n'), 22);
    // \201 is the byte 0x81, u with two dots in code page 850. It is written in octal because an
    // octal escape ends after three digits, while \x81 would take the b and e that follow as more
    // hex digits.
    EXPECT_TRUE(g.ends_with("und \201ber den Pfad erreichbar sein.\n\n" + esc::reset));
}

TEST_F(Driver, AnswersWhereverTheyStand)
{
    // Status and text together tell which answer was given: 1 with the usage screen for -h and -?,
    // 0 for --help, --version and --config. In the row --help -h the 0 shows that the first one
    // counted; in -k --help the unknown -k alone would have ended the run with 1.
    const struct {
        std::vector<std::string_view> args;
        int status;
        std::string_view shows;  // in what is written
    } rows[] = {
        {{"-h", "x"}, 1, "Usage on OS/2 HPFS File System"},
        {{"-d", "-h"}, 1, "Usage on OS/2 HPFS File System"},
        {{"big", "-?"}, 1, "Usage on OS/2 HPFS File System"},
        {{"big", "--help"}, 0, "Usage: kw [OPTION]... [DIRECTORY | FILE | PATTERN]...\n"},
        {{"--version", "big"}, 0, "kw 1.1.0\n"},
        {{"--help", "-h"}, 0, "Usage: kw"},  // the first of them answers
        {{"-k", "--help"}, 0, "Usage: kw"},  // before any word is refused
        {{"x", "--config"}, 0, "Files read:\n  /tools/kw.ini\n"},
    };
    for (const auto& r : rows) {
        fake::reset();
        // An empty file is a valid configuration, and its path is the one that the --config row
        // expects in the report.
        fake::state().files["/tools/kw.ini"] = "";
        std::string line;
        for (auto a : r.args)
            line.append(" ").append(a);
        EXPECT_EQ(run(lang::english, r.args), r.status) << line;
        EXPECT_NE(fake::state().out.find(r.shows), std::string::npos) << line << ": " << fake::state().out;
        EXPECT_TRUE(fake::state().opened.empty()) << line;
    }
    // After "--" a name.
    fake::reset();
    fake::state().files["/tools/kw.ini"] = "";
    // The same -h that gave the usage above is now the name of a folder, opened under just that
    // name and listed with status 0.
    EXPECT_EQ(run(lang::english, {"--", "-h"}), 0);
    EXPECT_EQ(fake::state().opened, std::vector<std::string>{"-h"});
}

TEST_F(Driver, ListsWithTheConfigurationBesideTheExecutable)
{
    fake::state().cwd = "/home/me";
    // A key line and then a color line: VzFar is the key for directories, so both DIR and sub are
    // expected in 1;31;91;41, bright red on red.
    fake::state().files["/tools/kw.ini"] = "VzFar\n'bright red on red'\n";
    platform::detail::add(*fake::state().snapshot, "sub", platform::attr_directory, 0, 0);
    EXPECT_EQ(run(lang::english, {}), 0);
    // With no name given the driver opens ".", although the current directory is known as
    // /home/me.
    EXPECT_EQ(fake::state().opened, std::vector<std::string>{"."});
    // DIR and the name take the directory color, the attributes bright white, and the line is back
    // at 0;37;40 before its break.
    EXPECT_EQ(fake::state().out,
              clear +
                  "       \x1b[1;31;91;41mDIR\x1b[0;37;40m  \x1b[1;37;97;40m____D  \x1b[1;31;91;41msub"
                  "\x1b[0;37;40m\n" +
                  esc::reset);
}

TEST_F(Driver, ConfigurationNameIsFixedPerEdition)
{
    // kv under another name still reads kv.ini from its own directory; kw.ini there is not its file.
    fake::state().exe = "/opt/tools/lister";
    // The folder is taken from exe, here /opt/tools, and the file's name from the catalog; lister
    // has no say in it. The second half shows the same from the other side: with kw.ini alone in
    // that folder the German edition ends with 1.
    fake::state().files["/opt/tools/kv.ini"] = "";
    EXPECT_EQ(run(lang::german, {}), 0);
    fake::reset();
    fake::state().exe = "/opt/tools/lister";
    fake::state().files["/opt/tools/kw.ini"] = "";
    EXPECT_EQ(run(lang::german, {}), 1);
}

TEST_F(Driver, MissingConfigurationOnAClearedScreen)
{
    // Each row puts a configuration where it must not be found: at /kw.ini while the program is in
    // /tools, and under the bare name kw.ini when the program's own path has no folder in it.
    const struct {
        const char* exe;
        const char* file;
    } rows[] = {
        {"/tools/kw", "/kw.ini"},  // a kw.ini in the current directory is not used
        {"kw", "kw.ini"},          // no directory of our own
    };
    for (const auto& r : rows) {
        fake::reset();
        fake::state().exe = r.exe;
        fake::state().files[r.file] = "";
        EXPECT_EQ(run(lang::english, {}), 1) << r.exe;
        // Two clears stand before this message, where a run that has found its configuration
        // writes one before it fails, as the next test shows.
        EXPECT_TRUE(fake::state().out.starts_with(clear + clear + "\n")) << r.exe;
        EXPECT_TRUE(fake::state().opened.empty());
    }
}

TEST_F(Driver, UnopenableDirectoryStillStartsOnAClearedScreen)
{
    fake::state().files["/tools/kw.ini"] = "";
    // Without a snapshot the fake has no folder to give, so opening nowhere fails, but only after
    // the configuration was read.
    fake::state().snapshot.reset();
    EXPECT_EQ(run(lang::english, {"nowhere"}), 1);
    EXPECT_TRUE(fake::state().out.starts_with(clear + "\n\x1b[1;31;91;40mA drive"));
}

TEST_F(Driver, PagesToTheScreenHeight)
{
    // Four rows are too few for three entries and the prompt, so the pager has to stop for a key.
    // Key 27, Escape, then ends the listing; that is a normal end with status 0, and the line of c
    // is not written.
    fake::state().screen = {80, 4};
    fake::state().files["/tools/kw.ini"] = "";
    for (const char* n : {"a", "b", "c"})
        platform::detail::add(*fake::state().snapshot, n, platform::attr_archive, 0, 0);
    fake::state().keys = {27};
    EXPECT_EQ(run(lang::english, {}), 0);
    EXPECT_EQ(fake::state().keys_read, 1);
    // The two blanks that stand before a name in the listing are part of the search, so a letter c
    // in other text does not count.
    EXPECT_EQ(fake::state().out.find("  c"), std::string::npos);
}

TEST_F(Driver, OutOfMemoryIsAFailureLikeTheOthers)
{
    fake::state().files["/tools/kw.ini"] = "";
    fake::state().out_of_memory = true;
    EXPECT_EQ(run(lang::english, {"big"}), 1);
    // One clear, as the configuration was found, then the message in f12 with the name set off in
    // f11, and f07 and the reset at the end.
    EXPECT_EQ(fake::state().out, clear + "\n" + esc::f12 + "There is not enough memory to list  " + esc::f11 + "big" +
                                     esc::f12 + "\n" + esc::f07 + esc::reset);
    // The tone of a failure is made of 31 sounds, the same number as for a missing configuration.
    EXPECT_EQ(fake::state().sounds.size(), 31u);
}

TEST_F(Driver, ProgramFolderIsTakenAsTheSystemNamesIt)
{
    fake::state().exe = "/opt/a\\b/kw";  // a backslash is a letter of the folder's name here
    // Turning the backslash into a slash would look for /opt/a/b/kw.ini, which is not scripted,
    // and the run would end with 1.
    fake::state().files["/opt/a\\b/kw.ini"] = "";
    EXPECT_EQ(run(lang::english, {}), 0);
}

TEST_F(Driver, WriteErrorsAreReported)
{
    fake::state().files["/tools/kw.ini"] = "";
    // The fake's writes fail with this errno, and the message gives it in the words of the C
    // library.
    fake::state().write_error = ENOSPC;
    EXPECT_EQ(run(lang::english, {}), 1);
    EXPECT_EQ(fake::state().err, "kw: write error: No space left on device\n");
    fake::reset();
    fake::state().files["/tools/kv.ini"] = "";
    fake::state().write_error = EPIPE;  // the reader went away: no word
    // Nothing is said, yet the status is still 1, so a caller can tell that the output did not get
    // through.
    EXPECT_EQ(run(lang::german, {}), 1);
    EXPECT_EQ(fake::state().err, "");
}

TEST_F(Driver, HelpAndVersionWords)
{
    // The short forms show the usage screen and end with 1, while --help shows the plain usage and
    // ends with 0. No configuration is scripted, so these words have to be answered without one.
    const struct {
        std::string_view word;
        int status;
        std::string_view shows;
    } help[] = {{"-h", 1, "Usage on OS/2 HPFS File System"},
                {"-?", 1, "Usage on OS/2 HPFS File System"},
                {"/?", 1, "Usage on OS/2 HPFS File System"},
                {"--help", 0, "Usage: kw [OPTION]"}};
    for (const auto& h : help) {
        fake::reset();
        EXPECT_EQ(run(lang::english, {h.word}), h.status) << h.word;
        EXPECT_NE(fake::state().out.find(h.shows), std::string::npos) << h.word;
        EXPECT_TRUE(fake::state().opened.empty()) << h.word;
    }
    // The usage text: plain lines, every option word in them, in each edition.
    for (const lang::Catalog* cat : {&lang::english, &lang::german}) {
        fake::reset();
        EXPECT_EQ(run(*cat, {"--help"}), 0);
        // The option words are looked up with a blank in front, or -r would be found inside
        // --reverse. The part before = is enough: --sort=name is looked up as --sort, and a word
        // without = is taken whole, since find then gives npos.
        const std::string& text = fake::state().out;
        EXPECT_EQ(text.find('\x1b'), std::string::npos) << cat->name;
        // A word with a value as its stem ("--sort").
        for (const std::string_view word : driver::option_words())
            EXPECT_NE(text.find(std::string(" ").append(word.substr(0, word.find('=')))), std::string::npos)
                << cat->name << ": " << word;
        EXPECT_NE(text.find("KW_OPTIONS"), std::string::npos) << cat->name;
    }
    // One line, and nothing else: no clear, no color.
    for (const lang::Catalog* cat : {&lang::english, &lang::german}) {
        fake::reset();
        EXPECT_EQ(run(*cat, {"--version"}), 0);
        // Compared whole and not searched, so that an added clear, color or second line fails the
        // test.
        EXPECT_EQ(fake::state().out, std::string{cat->name} + " 1.1.0\n");
    }
}

TEST_F(Driver, OptionsFromTheEnvironment)
{
    // With -d a folder's date stays blank: 22 columns of date and time and the 7 blanks before DIR
    // make the 29. Blanks and tabs part the words of the variable, and where both give --color the
    // command line's counts. A name or --help is refused there although the command line takes it,
    // and the message says that the word stood in KW_OPTIONS.
    const struct {
        const char* kw_options;
        std::vector<std::string_view> args;
        int status;
        std::string out;  // plain lines: no terminal
        std::string err;
    } rows[] = {
        {"-d", {}, 0, std::string(29, ' ') + "DIR  ____D  sub\n", ""},
        {" \t-d  --color=never ", {"--color=always"}, 0, "\x1b[2J", ""},  // the command line's word wins
        {"--color=always", {"--color=never"}, 0, "       DIR  ____D  sub\n", ""},
        {"--inline --color=always", {}, 0, "\x1b[1;33;93;44mDIR", ""},  // colors, no clear
        {"-k", {}, 1, "", "kw: unknown option -k in KW_OPTIONS\nTry 'kw -h' for the help screen.\n"},
        {"--help", {}, 1, "", "kw: unknown option --help in KW_OPTIONS\nTry 'kw -h' for the help screen.\n"},
        {"src", {}, 1, "", "kw: unknown option src in KW_OPTIONS\nTry 'kw -h' for the help screen.\n"},
    };
    for (const auto& r : rows) {
        fake::reset();
        // Without a terminal the output is plain and unpaged unless a row's words ask for color,
        // which is why most rows expect bare lines.
        fake::state().terminal = false;
        fake::state().screen = {};
        fake::state().env = {{"KW_OPTIONS", r.kw_options}};
        fake::state().files["/tools/kw.ini"] = "VzFar\n'bright yellow on blue'\n";
        platform::detail::add(*fake::state().snapshot, "sub", platform::attr_directory, 0, 0);
        EXPECT_EQ(run(lang::english, r.args), r.status) << r.kw_options;
        // The refused rows expect an empty text, which is found in any output; for them the status
        // and the message decide.
        EXPECT_NE(fake::state().out.find(r.out), std::string::npos) << r.kw_options << ": " << fake::state().out;
        // Made a string_view so that the letters are compared; two char pointers would compare
        // their addresses.
        if (r.kw_options == std::string_view{"--inline --color=always"}) {
            EXPECT_EQ(fake::state().out.find("\x1b[2J"), std::string::npos);
        }
        EXPECT_EQ(fake::state().err, r.err) << r.kw_options;
    }
}

TEST_F(Driver, AFileNamedAsTheWordIsItsOwnLine)
{
    // A file's line has its size, its attributes and the word as typed, src/ included. -d puts the
    // date in front whether it stands before or after the name.
    const struct {
        std::vector<std::string_view> args;
        int status;
        std::string out, err;
    } rows[] = {
        {{"src/notes.txt"}, 0, "         6  R__A_  src/notes.txt\n", ""},
        {{"src/notes.txt", "-d"}, 0, "30.06.1993   21:49:08          6  R__A_  src/notes.txt\n", ""},
        {{"-d", "src/notes.txt"}, 0, "30.06.1993   21:49:08          6  R__A_  src/notes.txt\n", ""},
        {{"nothing"},
         1,
         "",
         "kw: A drive or a directory  nothing  does not exist here\nor it does exist and can not be opened.\n"},
    };
    for (const auto& r : rows) {
        fake::reset();
        fake::state().terminal = false;
        fake::state().screen = {};
        fake::state().files["/tools/kw.ini"] = "";
        fake::state().snapshot.reset();  // no folder of that name
        // The entry is keyed by the whole word with its folder. Its size 6 and its two attribute
        // bits are the 6 and the R__A_ expected above.
        fake::state().file_entries["src/notes.txt"] = {{}, platform::attr_readonly | platform::attr_archive, 0, 6, 0};
        EXPECT_EQ(run(lang::english, r.args), r.status) << r.args[0];
        EXPECT_EQ(fake::state().out, r.out) << r.args[0];
        EXPECT_EQ(fake::state().err, r.err) << r.args[0];
    }
}

TEST_F(Driver, TheConfigurationReportSaysWhereEachColorComesFrom)
{
    fake::state().terminal = false;
    fake::state().env = {{"HOME", "/home/me"}};
    fake::state().files["/tools/kw.ini"] = "VzFar\n'bright yellow on blue'\n*.EXE#\nbright green\n";
    fake::state().files["/home/me/.config/kw/kw.ini"] = "*.EXE#\nred\n*.RS#\nbright red\n*.txt#\nblue\n";
    EXPECT_EQ(run(lang::english, {"--config"}), 0);
    const std::string& out = fake::state().out;
    // The texts carry their line breaks and inner blanks, so a match means whole lines with their
    // columns in place.
    for (const std::string line : {
             "Files read:\n  /tools/kw.ini\n  /home/me/.config/kw/kw.ini\nColors in force:\n",
             "\n  directories   'bright yellow on blue'     /tools/kw.ini:1\n",
             "\n  *.EXE#        red                         /home/me/.config/kw/kw.ini:1\n",
             "\n  *.SYS#        (named nowhere: plain)\n",
             "\n  *.RS#         bright red                  /home/me/.config/kw/kw.ini:3\n",
             "\nLines not used:\n  /home/me/.config/kw/kw.ini:5: a key in lower case (keys are capitals: *.RS#)\n",
         })
        EXPECT_NE(out.find(line), std::string::npos) << line << "in:\n" << out;
    EXPECT_EQ(out.find('\x1b'), std::string::npos);  // plain lines into a pipe
    // German words for the same.
    fake::state().out.clear();
    // Only the output was cleared, so HOME and both kw.ini files are still there. The German
    // edition must pass them over and read kv.ini, or *.EXE# would be shown in red.
    fake::state().files["/tools/kv.ini"] = "*.EXE#\nhellgruen\n";
    EXPECT_EQ(run(lang::german, {"--config"}), 0);
    EXPECT_NE(fake::state().out.find("\n  *.EXE#        hellgruen                   /tools/kv.ini:1\n"),
              std::string::npos)
        << fake::state().out;
}

TEST_F(Driver, SeveralNamesSeveralListings)
{
    // Builds a folder of one subfolder and the given files of 5 bytes each, and returns it by
    // value for the fake's snapshots to hold.
    const auto folder = [](std::initializer_list<const char*> files) {
        platform::Snapshot snap;
        platform::detail::add(snap, "sub", platform::attr_directory, 0, 0);
        for (const char* f : files)
            platform::detail::add(snap, f, platform::attr_archive, 5, 0);
        return snap;
    };
    // Scripts the same folders and files before each run, with a configuration for either edition.
    // More keys are ready than the pager should ask for, so a wrong number of pages shows in
    // keys_read and not as a lack of keys.
    const auto set_up = [&](bool terminal) {
        fake::reset();
        fake::state().terminal = terminal;
        fake::state().screen = terminal ? platform::ScreenSize{80, 5} : platform::ScreenSize{};
        fake::state().keys = {' ', ' ', ' ', ' ', ' '};
        fake::state().files["/tools/kw.ini"] = "";
        fake::state().files["/tools/kv.ini"] = "";
        // The default folder is taken away, or the word nothing and the names of the files could
        // be opened as folders too.
        fake::state().snapshot.reset();
        fake::state().directories = {"b", "a"};
        fake::state().snapshots.emplace("b", folder({"b.txt"}));
        fake::state().snapshots.emplace("a", folder({"a1", "a2"}));
        fake::state().file_entries["notes.txt"] = {{}, platform::attr_archive, 0, 6, 0};
        fake::state().file_entries["Alpha.c"] = {{}, platform::attr_archive, 0, 7, 0};
    };
    // Into a pipe: the files first in listing order, then each folder in turn under its name; a name
    // that names nothing is reported, the rest listed, and the status is 1.
    set_up(false);
    // The words are mixed on purpose: the files must come out sorted, Alpha.c before notes.txt,
    // but the folders in the order typed, b before a. The slash of a/ is gone from its title.
    EXPECT_EQ(run(lang::english, {"b", "notes.txt", "nothing", "a/", "Alpha.c"}), 1);
    EXPECT_EQ(fake::state().out,
              "         7  ___A_  Alpha.c\n"
              "         6  ___A_  notes.txt\n"
              "\n Directory of b\n"
              "       DIR  ____D  sub\n"
              "         5  ___A_  b.txt\n"
              "\n Directory of a\n"
              "       DIR  ____D  sub\n"
              "         5  ___A_  a1\n"
              "         5  ___A_  a2\n");
    EXPECT_EQ(fake::state().err,
              "kw: A drive or a directory  nothing  does not exist here\n"
              "or it does exist and can not be opened.\n");
    // "-d" anywhere dates them all.
    set_up(false);
    EXPECT_EQ(run(lang::english, {"b", "-d", "a"}), 0);
    EXPECT_NE(fake::state().out.find("30.06.1993   21:49:08          5  ___A_  a2\n"), std::string::npos);
    // One pager: a page holds three lines here, and a continued page names the folder it is in.
    set_up(true);
    EXPECT_EQ(run(lang::german, {"b", "a"}), 0);
    const std::string& out = fake::state().out;
    EXPECT_NE(out.find(" Verzeichnis von b"), std::string::npos);
    EXPECT_NE(out.find("(Fortsetzung von a)"), std::string::npos) << out;
    EXPECT_LT(out.find(" Verzeichnis von b"), out.find(" Verzeichnis von a"));
    // Three of the five keys are used. Both folders run through one pager, so the lines of b count
    // towards the page on which a begins.
    EXPECT_EQ(fake::state().keys_read, 3);
}

TEST_F(Driver, OrderFiltersAndTotals)
{
    using platform::attr_archive, platform::attr_directory, platform::attr_hidden, platform::attr_readonly;
    // Folders come before files, with . and .. at their head, whatever the order; --reverse turns
    // round the other names within each group. -S goes from large to small (50, 7, 5, 1) and
    // leaves the folders, all of size 0, in name order. -t goes from new to old (300, 200, 100,
    // 50). -X puts names without an extension first, and .hid counts as one of them. The letters
    // of --attributes may be small or capital: r-d wants read-only and no directory.
    const struct {
        std::vector<std::string_view> args;
        std::vector<std::string> names;  // as listed
    } rows[] = {
        {{}, {".", "..", "Sub1", "sub2", ".hid", "a.c", "b.txt", "c"}},
        {{"--sort=name"}, {".", "..", "Sub1", "sub2", ".hid", "a.c", "b.txt", "c"}},
        {{"-S"}, {".", "..", "Sub1", "sub2", "a.c", "c", "b.txt", ".hid"}},
        {{"--sort=size", "-r"}, {".", "..", "sub2", "Sub1", ".hid", "b.txt", "c", "a.c"}},
        {{"-t"}, {".", "..", "sub2", "Sub1", "b.txt", "c", "a.c", ".hid"}},
        {{"-X"}, {".", "..", "Sub1", "sub2", ".hid", "c", "a.c", "b.txt"}},
        {{"-U"}, {".", "..", "sub2", "Sub1", "b.txt", "a.c", "c", ".hid"}},
        {{"--reverse"}, {".", "..", "sub2", "Sub1", "c", "b.txt", "a.c", ".hid"}},
        {{"--attributes=-H"}, {".", "..", "Sub1", "sub2", "a.c", "b.txt", "c"}},
        {{"--attributes=r-d"}, {"c"}},
        {{"--attributes=D"}, {".", "..", "Sub1", "sub2"}},
    };
    // The entries are added in an order that none of the sorts gives, since -U has to show it
    // again, apart from . and .. which still go to the front. The last two numbers of an entry are
    // its size and its time.
    const auto set_up = [] {
        fake::reset();
        fake::state().terminal = false;
        fake::state().screen = {};
        fake::state().files["/tools/kw.ini"] = "";
        platform::Snapshot& snap = *fake::state().snapshot;
        platform::detail::add(snap, "sub2", attr_directory, 0, 400);
        platform::detail::add(snap, ".", attr_directory, 0, 0);
        platform::detail::add(snap, "Sub1", attr_directory, 0, 100);
        platform::detail::add(snap, "b.txt", attr_archive, 5, 300);
        platform::detail::add(snap, "..", attr_directory, 0, 0);
        platform::detail::add(snap, "a.c", attr_archive, 50, 100);
        platform::detail::add(snap, "c", attr_archive | attr_readonly, 7, 200);
        platform::detail::add(snap, ".hid", attr_archive | attr_hidden, 1, 50);
    };
    for (const auto& r : rows) {
        set_up();
        std::string line;
        for (auto a : r.args)
            line.append(" ").append(a);
        EXPECT_EQ(run(lang::english, r.args), 0) << line;
        std::vector<std::string> names;
        std::istringstream out(fake::state().out);
        // In "       DIR  ____D  sub2" the last double blank stands just before the name, which
        // begins two places on. This holds as long as no name in the test has two blanks in a row.
        for (std::string l; std::getline(out, l);)
            names.push_back(l.substr(l.rfind("  ") + 2));
        EXPECT_EQ(names, r.names) << line;
    }
    // A flag letter that names nothing, or one wanted and not.
    for (const std::string_view bad : {"--attributes=X", "--attributes=H-H", "--attributes=-", "--sort=colour"}) {
        // X is no flag, H-H both wants and refuses hidden entries, a lone minus has no letter, and
        // colour is no order. Each is reported as an unknown option, with its value.
        set_up();
        EXPECT_EQ(run(lang::english, {bad}), 1) << bad;
        EXPECT_EQ(fake::state().err, "kw: unknown option " + std::string{bad} + "\nTry 'kw -h' for the help screen.\n");
    }
    // The totals: the folders and files listed, their bytes, what is free, the edition's digits.
    set_up();
    // The entries . and .. count as folders, which makes 4. The files have 50, 5 and 7 bytes, 62
    // together; the one byte of .hid is left out with its line.
    EXPECT_EQ(run(lang::english, {"--total", "--attributes=-H"}), 0);
    EXPECT_TRUE(fake::state().out.ends_with("  4 folders, 3 files, 62 bytes, 20,065,119,488 bytes free\n"))
        << fake::state().out;
    set_up();
    // Where the free space is not known, that part of the line is dropped. Only c is read-only,
    // which gives no folders, one file, with the word in the singular, and 7 bytes.
    fake::state().free_bytes.reset();
    fake::state().files["/tools/kv.ini"] = "";
    EXPECT_EQ(run(lang::german, {"--total", "--attributes=R"}), 0);
    EXPECT_TRUE(fake::state().out.ends_with("  0 Verzeichnisse, 1 Datei, 7 Bytes\n")) << fake::state().out;
    // --zero: the same lines, each ended by NUL.
    set_up();
    EXPECT_EQ(run(lang::english, {"--total"}), 0);
    // A copy and not a reference, since the set_up below resets the state it comes from.
    std::string lines = fake::state().out;
    set_up();
    EXPECT_EQ(run(lang::english, {"--zero", "--total"}), 0);
    std::string zeroed = fake::state().out;
    EXPECT_EQ(zeroed.find('\n'), std::string::npos);
    // With every NUL turned back into a line break the two outputs must be equal, so --zero may
    // change the line ends, that of the totals included, and nothing else.
    std::replace(zeroed.begin(), zeroed.end(), '\0', '\n');
    EXPECT_EQ(zeroed, lines);
}

TEST_F(Driver, TheLongForm)
{
    using platform::attr_archive, platform::attr_directory;
    fake::state().terminal = false;
    fake::state().screen = {};
    fake::state().files["/tools/kw.ini"] = "";
    platform::Snapshot& snap = *fake::state().snapshot;
    // append puts in the entry and returns the block that holds it, where the new record is the
    // last one. Records, owners and kinds run in parallel, so the same index, count - 1, has to be
    // used for all three.
    const auto add = [&snap](const char* name, std::uint8_t attrs, std::uint64_t size, std::uint16_t mode,
                             std::uint32_t uid, std::uint32_t gid, platform::Kind kind = platform::Kind::other) {
        platform::detail::Block& b = platform::detail::append(snap, name, kind);
        platform::detail::Record& r = b.records[b.count - 1];
        r.attrs = attrs;
        r.size = size;
        r.mode = mode;
        b.owners[b.count - 1] = {uid, gid};
        b.kinds[b.count - 1] = kind;
    };
    // The modes are octal and carry the file type as st_mode does: 040000 a directory, 0100000 a
    // regular file, 0120000 a link and 010000 a pipe. The first letter of the expected permissions
    // shows it.
    add("sub", attr_directory, 0, 040755, 1000, 100, platform::Kind::directory);
    // 4097 bytes are one more than 4 KiB, and --human rounds up: 4.1K, not 4.0K. The 04000 in the
    // mode is the set-user-ID bit, the s in rws.
    add("run", attr_archive, 4097, 0104755, 0, 0);
    // User 4242 has no name in the fake, so the number itself stands in the owner's column, while
    // group 100 is shown as users.
    add("notes", attr_archive, 5, 0100640, 4242, 100);
    // This link has the mode of the file it leads to, and its kind alone marks it as a link: the
    // line shows lrwxrwxrwx and not the permissions 0640.
    add("to-notes", attr_archive, 5, 0100640, 4242, 100, platform::Kind::link);
    add("gone", 0, 7, 0120777, 0, 0);  // a dangling link's own status
    add("pipe", platform::attr_system, 0, 010644, 0, 0);
    // What stands after the arrow. gone gets its arrow too, although its target does not exist.
    fake::state().links = {{"to-notes", "notes"}, {"gone", "nowhere"}};
    EXPECT_EQ(run(lang::english, {"-l", "--human"}), 0);
    const std::string date = "30.06.1993   21:49:08";
    // The folder comes first and the rest by name, not in the order added. Unlike -d, the long
    // form gives the folder a date as well. Sizes below 1024 stay plain numbers.
    EXPECT_EQ(fake::state().out, date + "        DIR  ____D  drwxr-xr-x  me    users  sub\n" + date +
                                     "          7  _____  lrwxrwxrwx  root  root   gone -> nowhere\n" + date +
                                     "          5  ___A_  -rw-r-----  4242  users  notes\n" + date +
                                     "          0  __S__  prw-r--r--  root  root   pipe\n" + date +
                                     "       4.1K  ___A_  -rwsr-xr-x  root  root   run\n" + date +
                                     "          5  ___A_  lrwxrwxrwx  4242  users  to-notes -> notes\n");
}

TEST_F(Driver, ColorsForKindsWithoutExtensions)
{
    // Resets the fake and scripts the same seven entries each time, so that only the configuration
    // and the environment differ between the four parts of the test.
    const auto set_up = [](const std::string& ini, std::map<std::string, std::string> env) {
        fake::reset();
        fake::state().terminal = false;
        fake::state().screen = {};
        fake::state().env = std::move(env);
        fake::state().files["/tools/kw.ini"] = ini;
        platform::Snapshot& snap = *fake::state().snapshot;
        const auto add = [&snap](const char* name, std::uint8_t attrs, std::uint16_t mode,
                                 platform::Kind kind = platform::Kind::other) {
            platform::detail::Block& b = platform::detail::append(snap, name, kind);
            platform::detail::Record& r = b.records[b.count - 1];
            r.attrs = attrs;
            r.mode = mode;
            b.kinds[b.count - 1] = kind;
        };
        // open and shut differ only in the write bits for the group and for others, and those
        // decide whether the color for writable folders applies.
        add("open", platform::attr_directory, 040777, platform::Kind::directory);
        add("shut", platform::attr_directory, 040755, platform::Kind::directory);
        add("a.txt", platform::attr_archive, 0100644);
        // b.txt is a link by its kind, with the mode of a regular file, that of its target.
        // gone.txt below has a link's own mode instead, which marks a link that leads nowhere.
        add("b.txt", platform::attr_archive, 0100644, platform::Kind::link);
        add("gone.txt", 0, 0120777);
        add("pipe", platform::attr_system, 010644);
        // Executable and set-user-ID at once: *SETUID# decides the color where there is one, and
        // *.EXE# where there is none.
        add("su", platform::attr_archive | platform::attr_executable, 0104755);
    };
    // The sequences of the colors looked for. A bright color is written as 1;36;96;40 and a normal
    // one as 0;31;40; dirs is the only one with a background other than black.
    const std::string txt = "\x1b[1;37;97;40m", cyan = "\x1b[1;36;96;40m", red = "\x1b[0;31;40m",
                      yellow = "\x1b[0;33;40m", white = "\x1b[0;37;40m", blue = "\x1b[0;34;40m",
                      dirs = "\x1b[1;33;93;44m", green = "\x1b[1;32;92;40m";
    const std::string base = "VzFar\n'bright yellow on blue'\n*.TXT#\nbright white\n*.EXE#\nbright green\n";
    // The name each line ends with, after the color it is written in.
    const auto colored = [](const std::string& out, const std::string& color, const std::string& name) {
        // Color, name, the return to plain and the line break have to follow each other with
        // nothing between, so a name in another color is not found.
        return out.find(color + name + "\x1b[0;37;40m\n") != std::string::npos;
    };
    // The file's own keys.
    set_up(base + "*LINK#\nbright cyan\n*ORPHAN#\nred\n*FIFO#\nyellow\n*SETUID#\nred\n*WRITABLE#\nblue\n",
           {{"LS_COLORS", "ln=32:or=32"}});
    // LS_COLORS asks for green, 32, for links and orphans; cyan and red in the output show that
    // the keys in the file win over it.
    EXPECT_EQ(run(lang::english, {"--color=always"}), 0);
    std::string out = fake::state().out;
    EXPECT_TRUE(colored(out, blue, "open")) << out;
    EXPECT_TRUE(colored(out, dirs, "shut"));
    EXPECT_TRUE(colored(out, txt, "a.txt"));
    EXPECT_TRUE(colored(out, cyan, "b.txt"));  // the link's color, over its extension's
    EXPECT_TRUE(colored(out, red, "gone.txt"));
    EXPECT_TRUE(colored(out, yellow, "pipe"));
    EXPECT_TRUE(colored(out, red, "su"));
    // None in the file: LS_COLORS gives them, mapped to the console's colors; never di or *.txt.
    set_up(base, {{"LS_COLORS", "di=01;31:*.txt=31:ln=01;36:or=31:pi=38;5;226:su=37;41:tw=34;42"}});
    // Only the foreground is taken over: su=37;41 gives white on black and tw=34;42 blue on black,
    // while the 01 in ln=01;36 makes the cyan bright. di and *.txt ask for red, and the file's
    // colors for folders and texts must stay all the same.
    EXPECT_EQ(run(lang::english, {"--color=always"}), 0);
    out = fake::state().out;
    EXPECT_TRUE(colored(out, blue, "open")) << out;
    EXPECT_TRUE(colored(out, dirs, "shut"));
    EXPECT_TRUE(colored(out, txt, "a.txt"));
    EXPECT_TRUE(colored(out, cyan, "b.txt"));
    EXPECT_TRUE(colored(out, red, "gone.txt"));
    EXPECT_TRUE(colored(out, "\x1b[1;33;93;40m", "pipe"));  // 256-color yellow, the nearest: bright yellow
    EXPECT_TRUE(colored(out, white, "su"));
    // Neither: by the extension, as always.
    set_up(base, {});
    EXPECT_EQ(run(lang::english, {"--color=always"}), 0);
    out = fake::state().out;
    EXPECT_TRUE(colored(out, txt, "b.txt"));
    // su has no extension; its executable attribute gives it the color of *.EXE#.
    EXPECT_TRUE(colored(out, green, "su"));
    // --config says where they come from.
    set_up(base, {{"LS_COLORS", "ln=01;36"}});
    EXPECT_EQ(run(lang::english, {"--config"}), 0);
    // A color from the environment has no file and line, so the report names the variable as its
    // source.
    EXPECT_NE(fake::state().out.find("  *LINK#        bright cyan                 LS_COLORS\n"), std::string::npos)
        << fake::state().out;
}

TEST_F(Driver, NamesAsLinksToTheirFiles)
{
    // auto needs a terminal and a TERM other than dumb, and of two such words the last one counts.
    // Without the option there are no links, even on a terminal.
    const struct {
        std::vector<std::string_view> args;
        bool terminal;
        std::map<std::string, std::string> env;
        bool links;
    } rows[] = {
        {{"--hyperlink"}, false, {}, true},  // alone it is always, as in ls
        {{"--hyperlink=always"}, false, {}, true},
        {{"--hyperlink=auto"}, true, {}, true},
        {{"--hyperlink=auto"}, false, {}, false},
        {{"--hyperlink=auto"}, true, {{"TERM", "dumb"}}, false},
        {{"--hyperlink", "--hyperlink=never"}, true, {}, false},
        {{}, true, {}, false},
    };
    for (const auto& r : rows) {
        fake::reset();
        fake::state().terminal = r.terminal;
        fake::state().screen = r.terminal ? platform::ScreenSize{80, 25} : platform::ScreenSize{};
        fake::state().env = r.env;
        // The listing itself is of "." and has bare names, but the address in a link must be a
        // whole path, so this folder has to appear in it.
        fake::state().cwd = "/home/me";
        fake::state().files["/tools/kw.ini"] = "";
        platform::detail::add(*fake::state().snapshot, "my notes.txt", platform::attr_archive, 5, 0);
        std::string line;
        for (auto a : r.args)
            line.append(" ").append(a);
        EXPECT_EQ(run(lang::english, r.args), 0) << line;
        // The name in the link is as the URL writes it; on the screen as the name is.
        const std::string link = "\x1b]8;;file://box/home/me/my%20notes.txt\x1b\\my notes.txt\x1b]8;;\x1b\\";
        // The link is an OSC 8 sequence with the address, the name, and a second such sequence
        // with no address that closes it, each ended by ESC and a backslash. Both sides of the
        // comparison are bools, so the link must be absent in the rows that do not want it.
        EXPECT_EQ(fake::state().out.find(link) != std::string::npos, r.links) << line << ": " << fake::state().out;
    }
    fake::reset();
    fake::state().files["/tools/kw.ini"] = "";
    // An unknown value is refused and not taken for one of the three known ones.
    EXPECT_EQ(run(lang::english, {"--hyperlink=sometimes"}), 1);
}

TEST_F(Driver, TheColorConventions)
{
    // Color, clear and paging are decided apart: NO_COLOR takes away the color alone, --inline the
    // clear alone, and color forced into a pipe brings the clear but no pages. TERM=dumb turns off
    // all three. A --color word goes before the variables, and FORCE_COLOR before NO_COLOR. An
    // empty FORCE_COLOR and CLICOLOR_FORCE=0 force nothing.
    const struct {
        const char* what;
        bool terminal;
        std::map<std::string, std::string> env;
        std::vector<std::string_view> args;
        bool colors, clears, pages;
    } rows[] = {
        {"a terminal", true, {}, {}, true, true, true},
        {"NO_COLOR", true, {{"NO_COLOR", "1"}}, {}, false, true, true},
        {"NO_COLOR and --color=always", false, {{"NO_COLOR", "1"}}, {"--color=always"}, true, true, false},
        {"NO_COLOR and --color=auto", true, {{"NO_COLOR", "1"}}, {"--color=auto"}, true, true, true},
        {"FORCE_COLOR into a pipe", false, {{"FORCE_COLOR", "1"}}, {}, true, true, false},
        {"CLICOLOR_FORCE into a pipe", false, {{"CLICOLOR_FORCE", "yes"}}, {}, true, true, false},
        {"CLICOLOR_FORCE=0", false, {{"CLICOLOR_FORCE", "0"}}, {}, false, false, false},
        {"FORCE_COLOR empty", false, {{"FORCE_COLOR", ""}}, {}, false, false, false},
        {"FORCE_COLOR and --color=never", true, {{"FORCE_COLOR", "1"}}, {"--color=never"}, false, true, true},
        {"FORCE_COLOR beats NO_COLOR", false, {{"FORCE_COLOR", "1"}, {"NO_COLOR", "1"}}, {}, true, true, false},
        {"TERM=dumb", true, {{"TERM", "dumb"}}, {}, false, false, false},
        {"--inline", true, {}, {"--inline"}, true, false, true},
    };
    for (const auto& r : rows) {
        fake::reset();
        fake::state().terminal = r.terminal;
        // Four entries and the prompt do not fit on four rows, so a run that pages has to show the
        // prompt; the scripted blanks then carry it to the end.
        fake::state().screen = r.terminal ? platform::ScreenSize{80, 4} : platform::ScreenSize{};
        fake::state().env = r.env;
        fake::state().keys = {' ', ' ', ' '};
        fake::state().files["/tools/kw.ini"] = "VzFar\n'bright yellow on blue'\n";
        for (const char* name : {"a", "b", "c", "d"})
            platform::detail::add(*fake::state().snapshot, name, platform::attr_directory, 0, 0);
        EXPECT_EQ(run(lang::english, r.args), 0) << r.what;
        const std::string& out = fake::state().out;
        // The color of directories stands for color as a whole, as the fake folder holds nothing
        // else; the clear and the prompt are told by their own texts.
        EXPECT_EQ(out.find("\x1b[1;33;93;44m") != std::string::npos, r.colors) << r.what;
        EXPECT_EQ(out.find("\x1b[2J") != std::string::npos, r.clears) << r.what;
        EXPECT_EQ(out.find("Press any key") != std::string::npos, r.pages) << r.what;
    }
    // Inline, a failure is a message on standard error, as in a pipe, with no tone.
    fake::reset();
    fake::state().snapshot.reset();
    fake::state().files["/tools/kw.ini"] = "";
    // The row above shows that --inline keeps the color, but a failure goes the way it does
    // without a terminal: nothing on standard output, a plain message and no sound.
    EXPECT_EQ(run(lang::english, {"--inline", "nowhere"}), 1);
    EXPECT_EQ(fake::state().out, "");
    EXPECT_TRUE(fake::state().err.starts_with("kw: A drive or a directory  nowhere  does not exist here\n"));
    EXPECT_TRUE(fake::state().sounds.empty());
}

TEST_F(Driver, TheUsersOwnConfigurationComesFirst)
{
    // Two colors that cannot be mistaken tell which file gave the directory color, the user's own
    // in red or the one beside the program in blue.
    const std::string mine = "VzFar\n'bright red on red'\n", shipped = "VzFar\n'bright blue on blue'\n";
    // An empty XDG_CONFIG_HOME counts as unset and leaves the choice to HOME. An empty HOME is no
    // folder either: the file placed at /.config/kw/kw.ini, where the joined path would lead, must
    // not be used.
    const struct {
        std::map<std::string, std::string> env;
        const char* mine_at;  // nullptr: the user has none
        const char* color;    // the directory color read
    } rows[] = {
        {{{"XDG_CONFIG_HOME", "/x"}, {"HOME", "/home/me"}}, "/x/kw/kw.ini", "\x1b[1;31;91;41m"},
        {{{"XDG_CONFIG_HOME", ""}, {"HOME", "/home/me"}}, "/home/me/.config/kw/kw.ini", "\x1b[1;31;91;41m"},
        {{{"HOME", "/home/me"}}, "/home/me/.config/kw/kw.ini", "\x1b[1;31;91;41m"},
        {{{"XDG_CONFIG_HOME", "/x"}}, "/home/me/.config/kw/kw.ini", "\x1b[1;34;94;44m"},  // not where it is looked for
        {{{"HOME", ""}}, "/.config/kw/kw.ini", "\x1b[1;34;94;44m"},
        {{{"HOME", "/home/me"}}, nullptr, "\x1b[1;34;94;44m"},
    };
    for (const auto& r : rows) {
        fake::reset();
        fake::state().env = r.env;
        // This file is there in every row, so the run succeeds with or without the user's own, and
        // only the color can differ.
        fake::state().files["/tools/kw.ini"] = shipped;
        if (r.mine_at != nullptr)
            fake::state().files[r.mine_at] = mine;
        platform::detail::add(*fake::state().snapshot, "sub", platform::attr_directory, 0, 0);
        EXPECT_EQ(run(lang::english, {}), 0);
        EXPECT_NE(fake::state().out.find(std::string{r.color} + "DIR"), std::string::npos) << r.mine_at;
    }
}

TEST_F(Driver, OnWindowsTheUsersConfigurationIsUnderAppDataFirst)
{
    // Where a Windows user looks first, then HOME's, which a HOME on a share that does not answer
    // would hold the start for.
    const std::string mine = "VzFar\n'bright red on red'\n", shipped = "VzFar\n'bright blue on blue'\n";
    // Both variables are set in every row, so it is the file that exists, not the environment,
    // that decides between the places.
    const std::map<std::string, std::string> env{{"APPDATA", "C:\\Users\\me\\AppData\\Roaming"},
                                                 {"HOME", "C:\\Users\\me"}};
    const std::string appdata = "C:\\Users\\me\\AppData\\Roaming\\kw\\kw.ini",
                      home = "C:\\Users\\me\\.config\\kw\\kw.ini";
    const struct {
        std::vector<std::string> files;  // the user's that are there
        const char* color;
    } rows[] = {
        {{appdata}, "\x1b[1;31;91;41m"},
        {{home}, "\x1b[1;31;91;41m"},
        {{}, "\x1b[1;34;94;44m"},
    };
    // The scripted files as the scripted platform keys them: on Windows with "/" for "\\".
    const auto key = [](std::string path) {
#ifdef _WIN32
        // Done only in a Windows build; elsewhere the backslashes stay in the key, just as they
        // are in the path.
        std::replace(path.begin(), path.end(), '\\', '/');
#endif
        return path;
    };
    for (const auto& r : rows) {
        fake::reset();
        // Has to be set again in each round, since the reset puts the Linux rules back.
        fake::state().drive_letters = true;
        fake::state().exe = "C:\\tools\\kw.exe";
        fake::state().env = env;
        fake::state().files[key("C:\\tools\\kw.ini")] = shipped;
        for (const std::string& f : r.files)
            fake::state().files[key(f)] = mine;
        platform::detail::add(*fake::state().snapshot, "sub", platform::attr_directory, 0, 0);
        EXPECT_EQ(run(lang::english, {}), 0);
        EXPECT_NE(fake::state().out.find(std::string{r.color} + "DIR"), std::string::npos) << r.files.size();
    }
    // Both named when none is there.
    fake::reset();
    fake::state().drive_letters = true;
    fake::state().exe = "C:\\tools\\kw.exe";
    fake::state().env = env;
    EXPECT_EQ(run(lang::english, {}), 1);
    // The message names the place under APPDATA, then the one under HOME, then the program's
    // folder, each with backslashes throughout.
    EXPECT_NE(fake::state().out.find("Looked for:  " + appdata + "  and  " + home + "  and  C:\\tools\\kw.ini"),
              std::string::npos)
        << fake::state().out;
}

TEST_F(Driver, MissingConfigurationEndsWithMessageAndTone)
{
    fake::state().env = {{"HOME", "/home/me"}};
    EXPECT_EQ(run(lang::english, {}), 1);
    // The whole output is compared: two clears, the message, the places looked in, and the reset.
    // As HOME is set, the user's place heads the list, before the program's folder and /etc.
    EXPECT_EQ(fake::state().out,
              clear + clear +
                  "\n\x1b[0;37;40m  \x1b[1;36;96;46mThe files  kw.exe  and  kw.ini  are not located in the same "
                  "directory\x1b[0;37;40m\n  Looked for:  /home/me/.config/kw/kw.ini  and  /tools/kw.ini  and  "
                  "/etc/kw/kw.ini\n\x1b[0m\x1b[J");
    EXPECT_EQ(fake::state().sounds.size(), 31u);
    // The length of the output when the tone sounded is the final length less the reset, so the
    // whole message was written before the first sound.
    EXPECT_EQ(fake::state().out_at_sound,
              fake::state().out.size() - esc::reset.size());  // the colors go back after the tone
}

TEST_F(Driver, MissingConfigurationNamesThePathsLookedFor)
{
    fake::state().env = {{"HOME", "/home/me"}};
    EXPECT_EQ(run(lang::german, {}), 1);
    // The file's name follows the edition in all three places, kv.ini, and the joining word is
    // German too.
    EXPECT_NE(
        fake::state().out.find("\n  Gesucht:  /home/me/.config/kw/kv.ini  und  /tools/kv.ini  und  /etc/kw/kv.ini\n"),
        std::string::npos);
    fake::reset();
    // HOME is gone after the reset, so the user's place drops out of the list and two are left.
    EXPECT_EQ(run(lang::english, {}), 1);
    EXPECT_NE(fake::state().out.find(esc::f07 + "\n  Looked for:  /tools/kw.ini  and  /etc/kw/kw.ini\n" + esc::reset),
              std::string::npos);
}

TEST_F(Driver, UnknownOptionsAreRefusedOnStandardError)
{
    // -la is refused as a whole and not read as -l and -a, and -x after a name is refused like one
    // before it. An escape character in a word is shown as ?, so that the message cannot clear the
    // screen. A minus by itself is a name.
    const struct {
        std::vector<std::string_view> args;
        std::vector<std::string> directories;  // that exist
        int status;
        std::string err;
        std::vector<std::string> opened;
        bool drives = false;  // paths with drive letters
    } rows[] = {
        {{"-k"}, {}, 1, "kw: unknown option -k\nTry 'kw -h' for the help screen.\n", {}},
        {{"-la"}, {}, 1, "kw: unknown option -la\nTry 'kw -h' for the help screen.\n", {}},
        {{"--colour"}, {}, 1, "kw: unknown option --colour\nTry 'kw -h' for the help screen.\n", {}},
        {{"--color=sometimes"}, {}, 1, "kw: unknown option --color=sometimes\nTry 'kw -h' for the help screen.\n", {}},
        {{"src", "-x"}, {}, 1, "kw: unknown option -x\nTry 'kw -h' for the help screen.\n", {}},
        {{"-\x1b[2J"}, {}, 1, "kw: unknown option -?[2J\nTry 'kw -h' for the help screen.\n", {}},
        // A directory of that name is listed; so is any name after "--".
        {{"-k"}, {"-k"}, 0, "", {"-k"}},
        {{"--", "-l"}, {}, 0, "", {"-l"}},
        {{"-"}, {}, 0, "", {"-"}},
        {{"-d", "src"}, {}, 0, "", {"src"}},
        // With drive letters, "/X" as the system's own tools write options: refused unless such a
        // folder exists; a path with more to it is a path.
        {{"/h"}, {}, 1, "kw: unknown option /h\nTry 'kw -h' for the help screen.\n", {}, true},
        {{"/L"}, {}, 1, "kw: unknown option /L\nTry 'kw -h' for the help screen.\n", {}, true},
        {{"/h"}, {"/h"}, 0, "", {"\\h"}, true},
        {{"/h"}, {}, 0, "", {"/h"}},  // a Linux path
    };
    for (const auto& r : rows) {
        fake::reset();
        fake::state().files["/tools/kw.ini"] = "";
        fake::state().directories = r.directories;
        fake::state().drive_letters = r.drives;
        // No row has more than two words, so these two are the whole command line.
        const std::string line = std::string{r.args[0]} + (r.args.size() > 1 ? " " + std::string{r.args[1]} : "");
        EXPECT_EQ(run(lang::english, r.args), r.status) << line;
        EXPECT_EQ(fake::state().err, r.err) << line;
        // The paths as they reached the platform: /h is opened as \h with drive letters and as /h
        // without them. A refused word leaves the list empty.
        EXPECT_EQ(fake::state().opened, r.opened) << line;
        // A refusal comes before the first clear and makes no sound, unlike a folder that cannot
        // be opened on a terminal.
        if (r.status != 0) {
            EXPECT_EQ(fake::state().out, "") << line << ": the screen is left as it was";
            EXPECT_TRUE(fake::state().sounds.empty()) << line;
        }
    }
    fake::reset();
    // Both lines name the program as kv, so the hint can be typed as it stands.
    EXPECT_EQ(run(lang::german, {"-k"}), 1);
    EXPECT_EQ(fake::state().err, "kv: unbekannte Option -k\nMit 'kv -h' erscheint die Hilfe.\n");
}

TEST_F(Driver, PlainLinesWithoutATerminal)
{
    // Lists a folder of one subfolder and one file, with or without a terminal. The output is
    // returned as a copy, so the reset of the next call does not touch it and two runs can be
    // compared.
    const auto listed = [](bool terminal, std::vector<std::string_view> args) {
        fake::reset();
        fake::state().terminal = terminal;
        fake::state().screen = terminal ? platform::ScreenSize{80, 25} : platform::ScreenSize{};
        fake::state().files["/tools/kw.ini"] = "VzFar\n'bright yellow on blue'\n";
        platform::detail::add(*fake::state().snapshot, "sub", platform::attr_directory, 0, 0);
        platform::detail::add(*fake::state().snapshot, "a.txt", platform::attr_archive, 5, 0);
        EXPECT_EQ(run(lang::english, args), 0);
        EXPECT_TRUE(fake::state().sounds.empty());
        return fake::state().out;
    };
    // The same lines and columns, nothing else.
    EXPECT_EQ(listed(false, {}), "       DIR  ____D  sub\n         5  ___A_  a.txt\n");
    EXPECT_EQ(listed(false, {"-d"}),
              std::string(29, ' ') + "DIR  ____D  sub\n" + "30.06.1993   21:49:08          5  ___A_  a.txt\n");
    // --color=always gives the terminal's bytes; --color=never keeps the clear but writes no color.
    const std::string on_terminal = listed(true, {});
    // on_terminal comes from a run without options, so these comparisons hold byte for byte, and
    // the one with a bare --color shows that it means always.
    EXPECT_EQ(listed(false, {"--color=always"}), on_terminal);
    EXPECT_EQ(listed(false, {"--color"}), on_terminal);
    EXPECT_EQ(listed(true, {"--color=never"}), "\x1b[2J\x1b[H       DIR  ____D  sub\n         5  ___A_  a.txt\n");
    EXPECT_EQ(listed(true, {"--color=auto"}), on_terminal);

    // The help screen, plain.
    fake::reset();
    fake::state().terminal = false;
    // -h still ends with 1 and shows the same title, but the colors and clears of the terminal's
    // screen are gone.
    EXPECT_EQ(run(lang::english, {"-h"}), 1);
    EXPECT_EQ(fake::state().out.find('\x1b'), std::string::npos);
    EXPECT_NE(fake::state().out.find("Usage on OS/2 HPFS File System"), std::string::npos);
}

TEST_F(Driver, FailuresWithoutATerminalGoToStandardErrorWithoutATone)
{
    // Each row takes away one thing and leaves the rest in place, so its message can have only one
    // cause.
    const struct {
        const char* what;
        bool configuration;
        bool directory;
        bool out_of_memory;
        std::string err;  // how standard error begins; it ends with a line break
    } rows[] = {
        {"no configuration", false, true, false,
         "kw: The files  kw.exe  and  kw.ini  are not located in the same directory\n  Looked for:  "},
        {"no directory", true, false, false,
         "kw: A drive or a directory  nowhere  does not exist here\nor it does exist and can not be opened.\n"},
        {"out of memory", true, true, true, "kw: There is not enough memory to list  nowhere\n"},
    };
    for (const auto& r : rows) {
        fake::reset();
        fake::state().terminal = false;
        fake::state().screen = {};
        fake::state().env = {{"HOME", "/home/me"}};
        if (r.configuration)
            fake::state().files["/tools/kw.ini"] = "";
        if (!r.directory)
            fake::state().snapshot.reset();
        fake::state().out_of_memory = r.out_of_memory;
        EXPECT_EQ(run(lang::english, {"nowhere"}), 1) << r.what;
        EXPECT_EQ(fake::state().out, "") << r.what;
        // Only the beginning is compared, since the first message goes on with the places looked
        // in; its last line break is checked apart.
        EXPECT_TRUE(fake::state().err.starts_with(r.err)) << r.what << ": " << fake::state().err;
        EXPECT_TRUE(fake::state().err.ends_with("\n")) << r.what;
        EXPECT_TRUE(fake::state().sounds.empty()) << r.what;
    }
}

TEST(Completions, OfferEveryOptionWordAndNoOther)
{
    // A file's lines but its comments.
    const auto text_of = [](const char* file) {
        // KW_SOURCE_DIR is a string the build has to define. The scripts are read from the source
        // tree, past the fake platform.
        std::ifstream in(std::string{KW_SOURCE_DIR} + "/share/completions/" + file);
        std::string text;
        // A line is a comment when its first character other than a blank is #. An empty line has
        // no such character, and the test for npos comes first so that npos is not used as an
        // index.
        for (std::string line; std::getline(in, line);)
            if (line.find_first_not_of(' ') == std::string::npos || line[line.find_first_not_of(' ')] != '#')
                text.append(line).append("\n");
        return text;
    };
    const auto all_of = [](const std::string& text, const std::regex& pattern, auto add) {
        // Hands each match to add in turn. A match points into text, and a temporary passed as
        // text lives only until all_of returns, so add has to keep copies of what it wants.
        for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
            add(*it);
    };
    // A word and its values: --color, --color=always, ...; a word whose value is free stands as "--attributes=".
    const auto with_whens = [](std::set<std::string>& words, const std::string& word, const std::string& whens,
                               bool alone = true) {
        // For example --color with the values "always never" adds --color, --color=always and
        // --color=never. With alone false the bare word is left out, and an empty list of values
        // adds the word with its = at the end.
        if (alone)
            words.insert(word);
        std::istringstream each(whens);
        for (std::string when; each >> when;)
            words.insert(word + "=" + when);
        if (whens.empty())
            words.insert(word + "=");
    };
    std::set<std::string> bash, zsh, fish;
    // Kept in a variable of its own, since the match taken below points into this text and is read
    // later.
    const std::string b = text_of("kw.bash");
    const std::smatch list = [&] {
        std::smatch m;
        // Takes what stands between "words=(" and the next closing parenthesis, over several lines
        // if need be, as [^)] matches line breaks too.
        std::regex_search(b, m, std::regex(R"(words=\(([^)]*)\))"));
        return m;
    }();
    // ASSERT ends the test here if the list was not found, as its first group is read next.
    ASSERT_FALSE(list.empty());
    std::istringstream words(list[1].str());
    // "--" ends the options and is not one of them, so it is passed over. A word in single quotes,
    // such as '-?', loses its first and last character.
    for (std::string w; words >> w;)
        if (w != "--")
            bash.insert(w.front() == '\'' ? w.substr(1, w.size() - 2) : w);
    // zsh: "=-" a value in the same word, "::" one that may be left out, a list of the values or none.
    all_of(text_of("_kw"), std::regex(R"('(?:\([^)]*\))?(-[^\[=']+)(=-\[[^\]]*\](:{1,2})[^:]*:(?:\(([^)]*)\))?)?)"),
           [&](const std::smatch& m) {
               // In an entry of the form '--color=-[text]::when:(always never)' m[1] is the word,
               // m[2] the whole value part, m[3] the colons and m[4] the values. Two colons let
               // the bare word count as well. Backslashes are taken out of the word, so that -\?
               // becomes -?.
               std::string word = std::regex_replace(m[1].str(), std::regex(R"(\\)"), "");
               if (m[2].matched)
                   with_whens(zsh, word, m[4].str(), m[3] == "::");
               else
                   zsh.insert(word);
           });
    // fish: -x a value that must follow, -a the values.
    all_of(text_of("kw.fish"), std::regex(R"(-(s|l) '?([^ ']+)'?( -x)?(?: -a '([^']*)')?)"), [&](const std::smatch& m) {
        // The script names an option without its dashes, -s a short and -l a long one, so they are
        // put back here. -x without -a leaves m[4] empty, which adds the word with its = alone; -a
        // without -x allows the bare word too.
        const std::string word = (m[1] == "s" ? "-" : "--") + m[2].str();
        if (m[3].matched || m[4].matched)
            with_whens(fish, word, m[4].str(), !m[3].matched);
        else
            fish.insert(word);
    });
    // Compared as sets, so the order in a script and a repeated word do not matter, but a missing
    // word fails the test as much as one the driver does not know.
    const std::set<std::string> expected(driver::option_words().begin(), driver::option_words().end());
    EXPECT_EQ(bash, expected);
    EXPECT_EQ(zsh, expected);
    EXPECT_EQ(fish, expected);
}
