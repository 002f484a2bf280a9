// The real kw and kv, run in folders made by the tests, compared byte for byte.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/installed.h"
#include "support/lines.h"
#include "support/regex.h"

namespace fs = std::filesystem;
using namespace e2e;

namespace {

// A folder of every kind of entry the listing tells apart.
struct Fixture {
    e2e::TempDir dir;
    // The names, sizes and permissions made here are spelled out again in listing(), and several
    // tests compare against that text, so a new or changed entry has to be entered in both places.
    Fixture()
    {
        const fs::path& d = dir.path;
        fs::create_directory(d / "sub");
        fs::create_directory(d / ".hidden");
        // The target is relative, so it is resolved from the folder that holds the link, not from
        // the one the tests run in. Because it leads to a folder, listing() expects linkdir among
        // the folders.
        fs::create_directory_symlink("sub", d / "linkdir");
        e2e::write_file(d / "a.exe", std::string(1234, 'x'));
        // 5 << 30 is 5368709120, more than 32 bits hold: a size cut to 32 bits would show as
        // 1073741824. Without the ull suffix the shift itself would overflow an int.
        e2e::sparse_file(d / "big.dat", 5ull << 30);
        // The target does not exist, so only the link itself can be described: its size is 7, the
        // number of letters in "nowhere", and it carries no attribute.
        fs::create_symlink("nowhere", d / "dangling");
        // The name holds a real escape byte, which would turn the terminal red if it were printed
        // as it is. listing() expects a question mark in its place.
        e2e::write_file(d / "esc\x1b[31mred", "abc");
        e2e::write_file(d / "Makefile", "");
        ::mkfifo((d / "pipe").c_str(), 0644);
        e2e::write_file(d / "readme.txt", "hello");
        // The write permission goes last, because an ordinary user could not open the file for
        // writing once it is gone. Its absence is what gives the R in R__A_.
        fs::permissions(d / "readme.txt", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }
    // What kw shows of it with the test configuration.
    static std::string listing()
    {
        using lines::dir, lines::file;
        // Folders come first, then the rest, each group sorted without regard to case: Makefile
        // stands between the esc name and pipe, while in byte order its capital M would put it
        // before a.exe. The result does not depend on where the folder lies, so the function is
        // static.
        return dir(dir_color, ".") + dir(dir_color, "..") + dir(dir_color, ".hidden", "_H__D") +
               dir(dir_color, "linkdir") + dir(dir_color, "sub") + file("1234", "a.exe", exe_color) +
               file("5368709120", "big.dat", dat_color) + file("7", "dangling", nul_color, "_____") +
               file("3", esc::marked("esc?[31mred"), nul_color) + file("0", "Makefile", nul_color) +
               file("0", "pipe", nul_color, "__S__") + file("5", "readme.txt", txt_color, "R__A_");
    }
};

}  // namespace

TEST(EndToEnd, ListsEveryKindOfEntry)
{
    const Installed kw;
    const Fixture fx;
    const Result r = kw({}, {.cwd = fx.dir.path});
    EXPECT_EQ(r.status, 0);
    // The whole output is compared, from the clearing of the screen to the final reset, so a stray
    // or missing byte anywhere fails the test.
    EXPECT_EQ(r.out, clear + Fixture::listing() + reset);
    EXPECT_EQ(r.err, "");
}

TEST(EndToEnd, EveryFormOfTheDirectoryWordListsTheSameFolder)
{
    const Installed kw;
    const Fixture fx;
    const std::string abs = fx.dir.path.string();
    // Each row pairs the words with the folder the program starts in. The absolute forms start in
    // / so that only the word can lead to the fixture; the others start inside it. An empty word
    // has to act like no word at all.
    const struct {
        std::vector<std::string> args;
        fs::path cwd;
    } rows[] = {
        {{abs}, "/"}, {{abs + "/"}, "/"}, {{"."}, abs}, {{"./"}, abs}, {{}, abs}, {{""}, abs},
    };
    for (const auto& row : rows) {
        const Result r = kw(row.args, {.cwd = row.cwd});
        // The message asks for empty() first, because args[0] of the row without words would read
        // past the end of the vector.
        EXPECT_EQ(r.status, 0) << (row.args.empty() ? "" : row.args[0]);
        EXPECT_EQ(r.out, clear + Fixture::listing() + reset) << (row.args.empty() ? "" : row.args[0]);
    }
    // A Linux name is a name: no drive letters, and a backslash is a letter of it.
    const e2e::TempDir other;
    for (const char* name : {"a:b", "C:", "back\\slash"}) {
        fs::create_directory(other.path / name);
        // The file shows that the program went into the folder of that name: a listing of the
        // parent would show the folder's name instead of inside.txt.
        e2e::write_file(other.path / name / "inside.txt", "");
        const Result named = kw({name}, {.cwd = other.path});
        EXPECT_EQ(named.out, clear + lines::dir(dir_color, ".") + lines::dir(dir_color, "..") +
                                 lines::file("0", "inside.txt", txt_color) + reset)
            << name;
    }
}

TEST(EndToEnd, EmptyDirectoryShowsItselfAndItsParent)
{
    const Installed kw;
    const e2e::TempDir empty;
    const Result r = kw({}, {.cwd = empty.path});
    EXPECT_EQ(r.out, clear + lines::dir(dir_color, ".") + lines::dir(dir_color, "..") + reset);
}

TEST(EndToEnd, HelpScreen)
{
    const Installed kw(KW_BIN, "kw", nullptr);  // the help needs no configuration file
    const Result r = kw({"-h"});
    // The help asked for with -h ends with status 1, unlike --help, which ends with 0 in
    // VersionAndHelpWords.
    EXPECT_EQ(r.status, 1);
    // These two checks are ASSERTs because the substr below counts on both ends being there; with
    // a shorter output its start could lie beyond the end and throw.
    ASSERT_TRUE(r.out.starts_with(clear + clear + clear));
    ASSERT_TRUE(r.out.ends_with(reset));
    // Cuts three clears from the front and one reset from the back, so that their codes do not
    // count among the colors collected below.
    const std::string help = r.out.substr(3 * clear.size(), r.out.size() - 3 * clear.size() - reset.size());

    // The colors in the order they are switched, and the text a person reads.
    const std::regex sgr("\x1b\\[[0-9;]*m");
    std::vector<std::string> colors;
    for (auto it = std::sregex_iterator(help.begin(), help.end(), sgr); it != std::sregex_iterator(); ++it)
        colors.push_back(it->str());
    using esc::f10, esc::f15;
    // 21 switches in all. Two f07 in a row are expected near the start, so a switch that changes
    // nothing still counts and may not be dropped.
    const std::vector<std::string> expected_colors{f10, f07, f07, f15, f07, f15, f07, f15, f07, f15, f07,
                                                   f15, f07, f15, f07, f15, f07, f11, f07, f11, f07};
    EXPECT_EQ(colors, expected_colors);
    const std::string text = std::regex_replace(help, sgr, "");
    // Compared letter by letter with the colors taken out, so blanks, line breaks and spelling are
    // all fixed here. A change to the help text in the program needs the same change in this
    // string.
    EXPECT_EQ(text,
              "     Usage on OS/2 HPFS File System         Usage on OS/2 HPFS File System\n"
              "     =====================================================================\n"
              "         (In the file  kw.ini  you will find details to adjust colors)\n"
              "\n"
              "If you type  kw\n"
              "\n"
              "kw.exe shows all files without date and time which are located in the actual\n"
              "directory. If you type  \n"
              "                           kw drive  or  kw directory  (with path)\n"
              "\n"
              "kw.exe shows all files in different colors (without date and time)\n"
              "which are located in drive or in directory.\n"
              "\n"
              "The command line argument  -d  as the  last  command line argument has the\n"
              "effect that in both previous cases date and time of the last modification of\n"
              "files are shown. If a file was not modificated since its creation date\n"
              "and time of its creation are schown.\n"
              "Directories are shown without date and time.\n"
              "\n"
              "The files  kw.exe  and  kw.ini  must be located in the same directory.\n"
              "\n");
    // Each color stands right before the text it colors.
    EXPECT_NE(help.find(f15 + "kw\n\n" + f07 + "kw.exe shows"), std::string::npos);
    // The two comparisons above check the order of the colors and the words apart from each other.
    // Only these searches tie a color to its place in the text.
    EXPECT_NE(help.find(f11 + "kw.exe" + f07 + "  and  " + f11 + "kw.ini" + f07 + "  must"), std::string::npos);
}

TEST(EndToEnd, MissingConfigurationFile)
{
    const Installed kw(KW_BIN, "kw", nullptr);
    const e2e::TempDir cwd;
    e2e::write_file(cwd.path / "kw.ini", config);  // only the one beside the program counts
    // HOME points at the folder that holds kw.ini directly, but the program looks for
    // .config/kw/kw.ini below it, so the file must not be found.
    const Result r = kw({}, {.cwd = cwd.path, .env = {"HOME=" + cwd.path.string()}});
    EXPECT_EQ(r.status, 1);
    // The message names the three places in order: the user's folder, the one beside the program,
    // then /etc. The test therefore expects that the machine has no /etc/kw/kw.ini.
    EXPECT_EQ(r.out, clear + clear + "\n" + f07 +
                         "  \x1b[1;36;96;46mThe files  kw.exe  and  kw.ini  are not located in "
                         "the same directory" +
                         f07 + "\n  Looked for:  " + (cwd.path / ".config/kw/kw.ini").string() + "  and  " +
                         (kw.exe.parent_path() / "kw.ini").string() + "  and  /etc/kw/kw.ini\n" + reset);
    EXPECT_EQ(r.err, "");
    // The bound is 975 + 250 = 1225. There is no upper bound, since a busy machine may take
    // longer.
    EXPECT_GE(r.elapsed.count(), 15 * 65 + 250);  // the failure tone, or as long a silence
}

TEST(EndToEnd, DirectoryThatCannotBeListed)
{
    const Installed kw;
    const Fixture fx;
    const struct {
        std::string word;
        std::string shown;
    } rows[] = {
        {"nowhere", "nowhere"},    {"d:\\", "d:\\"},  // no drives here
        {"C:\\usr", "C:\\usr"},    {"readme.txt/x", "readme.txt/x"},
        {"/no/such/", "/no/such"},  // the path as typed, without its last slash
    };
    for (const auto& row : rows) {
        const Result r = kw({row.word}, {.cwd = fx.dir.path});
        EXPECT_EQ(r.status, 1) << row.word;
        EXPECT_EQ(r.out, clear + "\n" + f12 + "A drive or a directory  " + f11 + row.shown + f12 +
                             "  does not exist here\nor it does exist and can not be opened.\n" + f07 + reset)
            << row.word;
    }
    // A file named as the word is its own line.
    const Result file = kw({"readme.txt", "-d"}, {.cwd = fx.dir.path});
    EXPECT_EQ(file.status, 0);
    // The file was written a moment ago, so its date is matched by pattern instead of value. In
    // the raw literal \x1b is an escape of the regex, in the second literal it is the byte itself;
    // both match the same character. Nothing after the attributes is checked.
    EXPECT_TRUE(std::regex_search(
        file.out, std::regex(R"(^\x1b\[0;37;40m\x1b\[2J\x1b\[H\d\d\.\d\d\.\d{4}   \d\d:\d\d:\d\d          5  )"
                             "\x1b\\[1;37;97;40mR__A_")))
        << file.out;
}

TEST(EndToEnd, ARemovedCurrentFolderIsListedEmpty)
{
    const Installed kw;
    const TempDir d;
    fs::create_directory(d.path / "gone");
    // The shell takes the first word after the script as $0, the folder, and the next as $1, the
    // program. It has to enter the folder before removing it. exec replaces the shell, so the
    // status is the program's own, and && lets a failed step show as a failure.
    const Result r =
        run("/bin/sh", {"-c", "cd \"$0\" && rmdir \"$0\" && exec \"$1\"", (d.path / "gone").string(), kw.exe.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
}

TEST(EndToEnd, SeveralWordsAndPatterns)
{
    const Installed kw;
    const Fixture fx;
    // One call mixes a folder, a pattern for a file, a plain file, a missing name and a pattern
    // that matches a folder. The third argument, true, goes with output that has neither colors
    // nor clearing.
    const Result r = kw({"sub", "*.exe", "readme.txt", "nothing", "l*"}, {.cwd = fx.dir.path}, true);
    // The one missing name makes the status 1, yet the other words are still listed in full.
    EXPECT_EQ(r.status, 1);
    // Files come before folders even though sub was the first word. With several words each folder
    // gets a heading, and linkdir, found through l*, is opened like a real folder.
    EXPECT_EQ(r.out,
              "      1234  ___A_  a.exe\n"
              "         5  R__A_  readme.txt\n"
              "\n Directory of sub\n"
              "       DIR  ____D  .\n"
              "       DIR  ____D  ..\n"
              "\n Directory of linkdir\n"
              "       DIR  ____D  .\n"
              "       DIR  ____D  ..\n");
    // In this plain form the complaint goes to the error output, where DirectoryThatCannotBeListed
    // expects it in the normal output.
    EXPECT_EQ(r.err,
              "kw: A drive or a directory  nothing  does not exist here\n"
              "or it does exist and can not be opened.\n");
    // A pattern alone, and one that matches nothing.
    const Result one = kw({"*.txt"}, {.cwd = fx.dir.path}, true);
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(one.out, "         5  R__A_  readme.txt\n");
    EXPECT_EQ(kw({"*.none"}, {.cwd = fx.dir.path}, true).status, 1);
}

TEST(EndToEnd, TheLongFormOfEveryKind)
{
    const Installed kw;
    const Fixture fx;
    // Octal 4755 is rwxr-xr-x plus the set-user-ID bit, which turns the owner's x into an s:
    // -rwsr-xr-x.
    fs::permissions(fx.dir.path / "a.exe", fs::perms(04755));
    const Result r = kw({"-l", "--attributes=-D"}, {.cwd = fx.dir.path}, true);
    EXPECT_EQ(r.status, 0) << r.err;
    // Returns the part of a line before its name, or an empty string if the name is not there. The
    // two blanks and the line break in the search keep a name from matching inside a longer one.
    // For the first line rfind gives npos; npos + 1 wraps to 0 and the length comes out as end, so
    // that case needs no branch.
    const auto line_of = [&r](const std::string& name) {
        const std::size_t end = r.out.find("  " + name + "\n");
        return end == std::string::npos ? std::string{}
                                        : r.out.substr(r.out.rfind('\n', end) + 1, end - r.out.rfind('\n', end) - 1);
    };
    // Only this part of each line is looked for, and the rest is not checked. The name of a link
    // includes its target, as line_of searches up to the line break.
    const struct {
        std::string name, perms_and_more;
    } rows[] = {
        {"a.exe", "___A_  -rwsr-xr-x"},
        {"dangling -> nowhere", "_____  lrwxrwxrwx"},
        {"pipe", "__S__  prw-r--r--"},
        {"readme.txt", "R__A_  -r--r--r--"},
    };
    for (const auto& row : rows)
        EXPECT_NE(line_of(row.name).find(row.perms_and_more), std::string::npos) << row.name << "\n" << r.out;
    // A link to a folder is listed with the folders, where it leads.
    const Result folders = kw({"-l", "--attributes=D"}, {.cwd = fx.dir.path}, true);
    // Linux gives a symbolic link the mode rwxrwxrwx, so these letters and the l show that the
    // link itself is described and not the folder sub.
    EXPECT_NE(folders.out.find("lrwxrwxrwx"), std::string::npos) << folders.out;
    EXPECT_NE(folders.out.find("linkdir -> sub\n"), std::string::npos) << folders.out;
}

TEST(EndToEnd, TimeStylesAndTimes)
{
    const Installed kw;
    const TempDir d;
    write_file(d.path / "f", "12345");
    // Accessed 2020-09-13 12:26:40, modified 2024-01-01 00:30:00, both UTC.
    const struct timespec times[2] = {{1600000000, 0}, {1704069000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (d.path / "f").c_str(), times, 0), 0);
    // In a TZ value the sign counts westward, so CET-1 is one hour ahead of UTC: 00:30:00 UTC
    // becomes 01:30:00 +0100.
    const struct {
        std::vector<std::string> words;
        const char* tz;
        std::string line;  // the file's
    } rows[] = {
        {{}, "UTC0", "01.01.2024   00:30:00          5  ___A_  f\n"},
        {{"--time-style=iso"}, "UTC0", "2024-01-01          5  ___A_  f\n"},
        {{"--time-style=long-iso"}, "UTC0", "2024-01-01 00:30          5  ___A_  f\n"},
        {{"--time-style=full-iso"}, "UTC0", "2024-01-01 00:30:00 +0000          5  ___A_  f\n"},
        {{"--time-style=full-iso"}, "CET-1", "2024-01-01 01:30:00 +0100          5  ___A_  f\n"},
        {{"--time-style=+%d/%m/%Y"}, "UTC0", "01/01/2024          5  ___A_  f\n"},
        {{"--time=accessed", "--time-style=long-iso"}, "UTC0", "2020-09-13 12:26          5  ___A_  f\n"},
    };
    for (const auto& r : rows) {
        std::vector<std::string> args = r.words;
        args.push_back("-d");
        args.push_back((d.path / "f").string());
        // The word of accessed time comes first: reading the file later would change it.
        const Result out = kw(args, {.env = {std::string("TZ=") + r.tz}}, true);
        EXPECT_EQ(out.status, 0) << out.err;
        // The rows end in "f\n" for short. Those two characters are cut off and the full path put
        // in, because a file given as a word is listed under the name as typed.
        EXPECT_EQ(out.out, r.line.substr(0, r.line.size() - 2) + (d.path / "f").string() + "\n") << r.words.size();
    }
    // An unknown time or style has to fail the run, not fall back to a default.
    EXPECT_EQ(kw({"--time=later", d.path.string()}, {}, true).status, 1);
    EXPECT_EQ(kw({"--time-style=roman", d.path.string()}, {}, true).status, 1);
}

TEST(EndToEnd, CrLfConfigurationReadsLikeLf)
{
    std::string crlf;
    // Puts a carriage return before each line break and leaves every other character alone. If the
    // program kept it as part of a pattern or a color name, the colors of the listing would
    // change.
    for (char c : config)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const Installed kw(KW_BIN, "kw", &crlf);
    const Fixture fx;
    EXPECT_EQ(kw({}, {.cwd = fx.dir.path}).out, clear + Fixture::listing() + reset);
}

TEST(EndToEnd, WriteErrorsAreNotSuccess)
{
    const Installed kw;
    const Fixture fx;
    // On Linux every write to /dev/full fails with "No space left on device", which tests a full
    // disk without filling one.
    const Result full = kw({}, {.cwd = fx.dir.path, .stdout_path = "/dev/full"});
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "kw: write error: No space left on device\n");
    const Result closed = kw({}, {.cwd = fx.dir.path, .stdout_closed_pipe = true});
    // A reader that has gone away ends the program by signal, so there is no exit status to
    // compare here.
    EXPECT_EQ(closed.signal, SIGPIPE);
}

TEST(EndToEnd, EntriesWithoutStatusAreReportedAndFailTheRun)
{
    // A folder that may be read but not searched: the names are known, their status is not.
    const Installed kw;
    const e2e::TempDir top;
    const fs::path d = top.path / "locked";
    fs::create_directory(d);
    // The file has to be made before the permissions change, since creating an entry needs the
    // right to search the folder.
    e2e::write_file(d / "x", "");
    fs::permissions(d, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    for (bool with_dates : {false, true}) {
        std::vector<std::string> args{d.string()};
        if (with_dates)
            args.push_back("-d");
        // Root is not bound by these permission bits, so the run has to happen as an ordinary user
        // to get the error.
        const Result r = kw(args, {.as_nobody = true});
        EXPECT_EQ(r.status, 1);
        // Each of the three names gets a line in the normal output and its reason in the error
        // output. With -d the result is the same, as there is no date to show.
        EXPECT_EQ(r.out,
                  clear + "cannot stat2 " + f07 + ".\ncannot stat2 " + f07 + "..\ncannot stat2 " + f07 + "x\n" + reset);
        EXPECT_EQ(r.err, "fstat: Permission denied\nfstat: Permission denied\nfstat: Permission denied\n");
    }
}

TEST(EndToEnd, ConfigurationBesideTheRealExecutable)
{
    // A link in a bin folder: the configuration is found beside the file it points to.
    const Installed kw;
    const e2e::TempDir links;
    fs::create_symlink(kw.exe, links.path / "kw");
    const Fixture fx;
    // The link is started directly, and its folder holds no configuration, so the right colors can
    // only come from the one beside kw.exe. The option asks for the codes that the expected text
    // contains.
    const Result r = e2e::run(links.path / "kw", {"--color=always"}, {.cwd = fx.dir.path});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, clear + Fixture::listing() + reset);
}

TEST(EndToEnd, DateColumn)
{
    // Files named so that they list in the order of the rows; each with its own modification time.
    const struct {
        const char* name;
        long long mtime;
        const char* tz;
        // 10 characters of date, 3 blanks, 8 of time and 1 blank make 22. With the 7 blanks that
        // put DIR at the end of a size column of 10, this gives the 29 blanks of the folder lines.
        const char* column;
    } rows[] = {
        {"a_new_year.txt", 1704067200, "UTC0", "01.01.2024   00:00:00 "},  // first day, January, midnight
        {"b_october.txt", 1696163696, "UTC0", "01.10.2023   12:34:56 "},
        {"c_ninth.txt", 1702112949, "UTC0", "09.12.2023   09:09:09 "},  // ninth day, December
        {"d_tenth.txt", 1702252799, "UTC0", "10.12.2023   23:59:59 "},
        {"e_local.txt", 1704065400, "CET-1", "01.01.2024   00:30:00 "},  // local time decides the day
        {"f_old.txt", 920185503, "UTC0", "28.02.1999   07:05:03 "},
    };
    const Installed kw;
    for (const auto& row : rows) {
        // TZ holds for a whole run, so rows with different zones cannot share one listing. A new
        // folder for each row leaves exactly one file to expect.
        const TempDir d;
        fs::create_directory(d.path / "sub");
        write_file(d.path / row.name, "12");
        const struct timespec times[2] = {{row.mtime, 0}, {row.mtime, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (d.path / row.name).c_str(), times, 0), 0);
        const Result r = kw({"-d"}, {.cwd = d.path, .env = {std::string("TZ=") + row.tz}});
        EXPECT_EQ(r.status, 0);
        // The directory lines carry 29 blanks before DIR, so that DIR ends where the sizes end.
        EXPECT_EQ(r.out, clear + lines::dir(dir_color, ".", "____D", true) +
                             lines::dir(dir_color, "..", "____D", true) + lines::dir(dir_color, "sub", "____D", true) +
                             row.column + lines::file("2", row.name, txt_color) + reset)
            << row.name;
    }
    // With a directory word the form is the same.
    const TempDir d;
    write_file(d.path / "x.txt", "");
    const struct timespec times[2] = {{1704067200, 0}, {1704067200, 0}};
    ::utimensat(AT_FDCWD, (d.path / "x.txt").c_str(), times, 0);
    const Result r = kw({d.path.string(), "-d"}, {.env = {"TZ=UTC0"}});
    // Only the end is compared, as the folder lines were checked in full above.
    EXPECT_TRUE(r.out.ends_with("01.01.2024   00:00:00 " + lines::file("0", "x.txt", txt_color) + reset));
}

TEST(EndToEnd, TheUsersOwnConfiguration)
{
    const Installed kw;
    const TempDir home, d;
    write_file(d.path / "run.exe", "");
    fs::create_directories(home.path / ".config/kw");
    // This file has a rule for .EXE only and gives it another color than the configuration beside
    // the program, so the color of run.exe tells which of the two was read. The capital letters
    // must still match run.exe.
    write_file(home.path / ".config/kw/kw.ini", "*.EXE#\nbright red\n");
    const std::string mine = lines::file("0", "run.exe", "\x1b[1;31;91;40m") + reset;
    // HOME needs .config added to it, while XDG_CONFIG_HOME below names that folder itself. Both
    // lead to the same file, and it wins over the one beside the program.
    EXPECT_TRUE(kw({d.path.string()}, {.env = {"HOME=" + home.path.string()}}).out.ends_with(mine));
    EXPECT_TRUE(
        kw({d.path.string()}, {.env = {"XDG_CONFIG_HOME=" + (home.path / ".config").string()}}).out.ends_with(mine));
    // Not a regular file: the one beside the program is read.
    const TempDir other;
    // Makes a folder called kw.ini, so the path exists but cannot be read as a configuration.
    fs::create_directories(other.path / "kw/kw.ini");
    EXPECT_TRUE(kw({d.path.string()}, {.env = {"XDG_CONFIG_HOME=" + other.path.string()}})
                    .out.ends_with(lines::file("0", "run.exe", exe_color) + reset));
}

TEST(EndToEnd, VersionAndHelpWords)
{
    const Installed kw;
    const Installed kv(KV_BIN, "kv", &german_config, "kv.ini");
    EXPECT_EQ(kw({"--version"}).out, "kw 1.1.0\n");
    EXPECT_EQ(kv({"--version"}).out, "kv 1.1.0\n");
    EXPECT_EQ(kw({"--version"}).status, 0);
    const Result h = kw({"-h"});
    // /? could also be read as a path, but it has to give the same screen and status as -h.
    for (const char* word : {"-?", "/?"}) {
        const Result r = kw({word});
        EXPECT_EQ(r.out, h.out) << word;
        EXPECT_EQ(r.status, 1) << word;
    }
    // --help is the usage text of a Linux tool, wherever it stands.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"big", "--help"}, {"-d", "--help"}}) {
        const Result r = kw(args, {}, true);
        EXPECT_TRUE(r.out.starts_with("Usage: kw [OPTION]... [DIRECTORY | FILE | PATTERN]...\n")) << r.out;
        EXPECT_EQ(r.status, 0);
    }
}

TEST(EndToEnd, SizesOfAnyLengthStayInLine)
{
    // A sparse file of 20 GiB beside small ones: its eleven digits widen the size column of every line.
    const Installed kw;
    const e2e::TempDir d;
    fs::create_directory(d.path / "sub");
    e2e::sparse_file(d.path / "huge.img", 20ull << 30);
    e2e::write_file(d.path / "small.txt", "12");
    const Result r = kw({d.path.string()}, {}, true);
    EXPECT_EQ(r.status, 0);
    // DIR is padded to 11 places too, 8 blanks instead of the usual 7. A single folder gets no
    // "Directory of" heading.
    EXPECT_EQ(r.out,
              "        DIR  ____D  .\n        DIR  ____D  ..\n        DIR  ____D  sub\n"
              "21474836480  ___A_  huge.img\n          2  ___A_  small.txt\n");
}

TEST(EndToEnd, TypesTheConfigurationAddsAndPrograms)
{
    // A type beyond the table's, and programs by their execute bit where their extension gives no color.
    const std::string with_python = config + "*.PY#\nbright cyan\n";
    const Installed kw(KW_BIN, "kw", &with_python);
    const e2e::TempDir d;
    // notes.txt may be executed but keeps the color of its extension, so the extension goes first.
    // run and run.sh have no color of their own and take the one for programs. tool.py and tool.PY
    // both match *.PY, and are two files where names differ by case.
    const struct {
        const char* name;
        bool executable;
        std::string color;
    } rows[] = {
        {"Makefile", false, nul_color}, {"notes.txt", true, txt_color},         {"run", true, exe_color},
        {"run.sh", true, exe_color},    {"tool.py", false, "\x1b[1;36;96;40m"}, {"tool.PY", true, "\x1b[1;36;96;40m"},
    };
    for (const auto& r : rows) {
        e2e::write_file(d.path / r.name, "");
        // The bits are set outright, 0700 or 0600, so the umask of the machine has no say in which
        // files count as programs.
        fs::permissions(d.path / r.name,
                        r.executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
    }
    const Result listed = kw({d.path.string()});
    EXPECT_EQ(listed.status, 0);
    // Each line is searched for on its own, so the test does not depend on the order of names such
    // as tool.py and tool.PY that differ only in case.
    for (const auto& r : rows)
        EXPECT_NE(listed.out.find(lines::file("0", r.name, r.color)), std::string::npos) << r.name << "\n"
                                                                                         << listed.out;
}
