#include "listing/listing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "console/output.h"
#include "listing/classify.h"
#include "listing/long_form.h"
#include "listing/pattern.h"
#include "palette/palette.h"
#include "platform/snapshot_writer.h"
#include "support/escapes.h"
#include "support/fake_platform.h"
#include "support/lines.h"

using namespace platform;

namespace {

constexpr std::uint8_t dir = attr_directory;
constexpr std::uint8_t file = attr_archive;

const std::string& W = esc::f07;
const std::string D = "\x1b[1;33;93;44m";  // the directory color of these tests
const std::string X = "\x1b[1;32;92;40m";  // the .EXE color of these tests

config::Colors test_colors()
{
    config::Colors c;
    c.dir = D;
    c.type(".EXE") = X;
    return c;
}

// Runs the listing of the fake snapshot; returns the exit status it ends the run with. The output of
// a listing that ends well is left as the listing wrote it, without the terminal's own colors given
// back at the run's end.
int list(bool with_dates = false, int screen_rows = 0, const config::Colors& colors = test_colors())
{
    const listing::Listing job{"C:\\work", "C:\\work", with_dates, {80, screen_rows}, colors, lang::english};
    const int status = fake::exit_status([&] { listing::list_directory(job); });
    std::string& written = fake::state().out;
    if (status == 0 && written.ends_with(esc::reset))
        written.resize(written.size() - esc::reset.size());
    return status;
}

Snapshot& snap() { return *fake::state().snapshot; }

std::string dir_line(const std::string& name, const std::string& flags = "____D") { return lines::dir(D, name, flags); }

// Names without a dot have no color of their own in these tests.
std::string file_line(const std::string& size, const std::string& name, const std::string& color = "")
{
    return lines::file(size, name, color);
}

}  // namespace

using Listing = fake::Fresh;

TEST_F(Listing, DirectoriesFirstThenFiles)
{
    detail::add(snap(), "a.exe", file, 1234, 0);
    detail::add(snap(), "sub", dir, 4096, 0);
    detail::add(snap(), "b", file, 0, 0);
    detail::add(snap(), "other", dir | attr_readonly | attr_hidden, 4096, 0);
    EXPECT_EQ(list(), 0);
    EXPECT_EQ(fake::state().out, dir_line("other", "RH__D") + dir_line("sub") + file_line("      1234", "a.exe", X) +
                                     file_line("         0", "b"));
    EXPECT_EQ(fake::state().opened, std::vector<std::string>{"C:\\work"});
    EXPECT_EQ(fake::state().keys_read, 0);
}

TEST_F(Listing, SizesFillTenColumnsAndMore)
{
    const struct {
        std::uint64_t size;
        const char* field;
    } rows[] = {
        {0, "         0"},           {9, "         9"},           {999999999, " 999999999"},
        {4294967295u, "4294967295"}, {5000000000u, "5000000000"}, {18446744073709551615u, "18446744073709551615"},
    };
    for (const auto& r : rows) {
        fake::reset();
        detail::add(snap(), "f", file, r.size, 0);
        list();
        EXPECT_EQ(fake::state().out, file_line(r.field, "f")) << r.size;
    }
}

TEST_F(Listing, ALargerSizeWidensTheColumnOfEveryLine)
{
    // 20 GiB takes eleven columns: every line gets them, so flags and names stay in one column. The
    // size of a directory, and of an entry whose status is unknown, counts for nothing.
    for (bool with_dates : {false, true}) {
        fake::reset();
        detail::add(snap(), "sub", dir, 99999999999999u, 0);
        detail::add(snap(), "big", file, 21474836480u, 0);
        detail::add(snap(), "small", file, 5, 0);
        list(with_dates);
        const std::string date = with_dates ? "30.06.1993   21:49:08 " : "";
        EXPECT_EQ(fake::state().out, " " + lines::dir(D, "sub", "____D", with_dates) + date +
                                         file_line("21474836480", "big") + date + " " + file_line("5", "small"))
            << with_dates;
    }
    fake::reset();
    detail::add(snap(), "big", file, 9999999999u, 0);
    detail::add(snap(), "unknown", file, 99999999999u, 0, EACCES);
    detail::add(snap(), "small", file, 5, 0);
    list();
    EXPECT_TRUE(fake::state().out.starts_with(file_line("9999999999", "big") + file_line("5", "small")))
        << fake::state().out;
}

TEST_F(Listing, Flags)
{
    const struct {
        std::uint8_t attrs;
        const char* flags;
    } rows[] = {
        {0, "_____"},           {attr_readonly, "R____"}, {attr_hidden, "_H___"},
        {attr_system, "__S__"}, {attr_archive, "___A_"},  {attr_directory, "____D"},
        {0x37, "RHSAD"},
    };
    for (const auto& r : rows) {
        const auto f = listing::flags(r.attrs);
        EXPECT_EQ(std::string(f.begin(), f.end()), r.flags) << int{r.attrs};
    }
}

TEST_F(Listing, TypeByExtension)
{
    config::Colors c;
    c.type(".HTM") = "htm";
    c.type(".HTML") = "html";
    c.type(".GZ") = "gz";
    c.type("    ") = "nul";
    c.type(".C") = "c";
    c.type(".CC") = "cc";
    c.type(".EXE") = "exe";
    c.type(".COM") = "com";
    const struct {
        const char* name;
        const char* slot;  // nullptr: no slot, plain text
    } rows[] = {
        {"report.html", "html"}, {"REPORT.HTML", "html"},
        {"index.htm", "htm"},    {"a.tar.gz", "gz"},
        {"Makefile", "nul"},     {".profile", nullptr},
        {"name.", nullptr},      {"x.c", "c"},
        {"x.cc", "cc"},          {"x.C", "c"},
        {"x.cpp", ""},           {"x.c.bak", ""},
        {"A.Exe", "exe"},        {"a.com", "com"},
        {"x.unknown", nullptr},  {"x.averyverylongextensionhere", nullptr},
        {"x.exe1234", nullptr},  {"x.ex", nullptr},
    };
    for (const auto& r : rows) {
        const std::string* slot = listing::type_color(r.name, c);
        if (r.slot == nullptr)
            EXPECT_EQ(slot, nullptr) << r.name;
        else if (slot == nullptr)
            ADD_FAILURE() << r.name << " has no slot";
        else
            EXPECT_EQ(*slot, r.slot) << r.name;
    }
}

TEST_F(Listing, TypesTheConfigurationAddsAndExecutables)
{
    config::Colors c;
    c.type(".EXE") = "exe";
    c.added[".PY"] = "py";
    c.added[".ABCDEFGHIJKLMNOP"] = "sixteen";
    c.added[".C++"] = "c++";
    c.added[".MD"] = "";  // a type without a color
    const struct {
        const char* name;
        bool executable;
        const char* color;  // nullptr: none
    } rows[] = {
        {"tool.py", false, "py"},
        {"Tool.Py", true, "py"},  // its own color before that of executables
        {"x.abcdefghijklmnop", false, "sixteen"},
        {"x.abcdefghijklmnopq", false, nullptr},
        {"x.c++", false, "c++"},
        {"x.pyc", false, nullptr},
        {"run", true, "exe"},       // no extension
        {"run.bin", true, "exe"},   // an extension of no type
        {"notes.md", true, "exe"},  // a type without a color
        {"notes.md", false, ""},
        {"run.bin", false, nullptr},
    };
    for (const auto& r : rows) {
        const std::string* color = listing::type_color(r.name, c, r.executable);
        if (r.color == nullptr)
            EXPECT_EQ(color, nullptr) << r.name;
        else if (color == nullptr)
            ADD_FAILURE() << r.name << " has no color";
        else
            EXPECT_EQ(*color, r.color) << r.name << (r.executable ? " executable" : "");
    }
    // Names without a dot have a type (*.#), whose color a program does not take.
    c.type("    ") = "nul";
    EXPECT_EQ(*listing::type_color("run", c, true), "exe");
    EXPECT_EQ(*listing::type_color("notes", c, false), "nul");
    // Without a color for executables there is nothing to take.
    c.type(".EXE") = "";
    EXPECT_EQ(*listing::type_color("run", c, true), "nul");
    EXPECT_EQ(listing::type_color("run.bin", c, true), nullptr);
}

TEST_F(Listing, NameColors)
{
    detail::add(snap(), "dir.c", dir, 0, 0);
    detail::add(snap(), "notes.txt", file, 2, 0);  // a type without a color: no escape at all
    detail::add(snap(), "run.EXE", file, 1, 0);
    detail::add(snap(), "x.unknown", file, 3, 0);  // no type: plain text
    list();
    EXPECT_EQ(fake::state().out, dir_line("dir.c") + file_line("         2", "notes.txt") +
                                     file_line("         1", "run.EXE", X) + file_line("         3", "x.unknown", W));
}

TEST_F(Listing, EmptyDirectoryColorLeavesColorsAsTheyAre)
{
    detail::add(snap(), "sub", dir, 0, 0);
    list(false, 0, config::Colors{});
    EXPECT_EQ(fake::state().out, lines::dir("", "sub"));
}

TEST_F(Listing, ControlBytesInNamesArePrintedAsQuestionMarks)
{
    detail::add(snap(), "evil\x1b[2Jname\x7f", file, 1, 0);
    detail::add(snap(), "tab\tdir\n", dir, 0, 0);
    detail::add(snap(), "\xc3\xa9t\xc3\xa9", file, 1, 0);  // bytes from 0x80 up stay as they are
    list();
    EXPECT_EQ(fake::state().out, dir_line("tab?dir?") + file_line("         1", "evil?[2Jname?") +
                                     file_line("         1", "\xc3\xa9t\xc3\xa9"));
}

TEST_F(Listing, EmptyDirectoryWritesNothing)
{
    EXPECT_EQ(list(false, 3), 0);
    EXPECT_EQ(fake::state().out, "");
    EXPECT_EQ(fake::state().keys_read, 0);
}

TEST_F(Listing, UnknownStatusIsReportedInItsPlace)
{
    for (bool with_dates : {false, true}) {
        fake::reset();
        detail::add(snap(), "a", file, 1, 0);
        detail::add(snap(), "b", 0, 0, 0, EACCES);
        detail::add(snap(), "c", file, 1, 0);
        EXPECT_EQ(list(with_dates), 1) << "an entry not shown fails the run";
        const std::string date = with_dates ? "30.06.1993   21:49:08 " : "";
        EXPECT_EQ(fake::state().out, date + file_line("         1", "a") + "cannot stat2 " + W + "b\n" + date +
                                         file_line("         1", "c") + esc::reset);
        EXPECT_EQ(fake::state().err, "fstat: Permission denied\n");
    }
}

TEST_F(Listing, DateColumn)
{
    detail::add(snap(), "sub", dir, 0, 0);
    detail::add(snap(), "f", file, 7, 1);
    list(true);
    // 29 blanks before DIR, so that DIR ends where the sizes end.
    EXPECT_EQ(fake::state().out, lines::dir(D, "sub", "____D", true) + "01.01.2024   00:00:00 " + file_line("7", "f"));
}

TEST_F(Listing, DateThatCannotBeShownIsAPlaceholder)
{
    detail::add(snap(), "f", file, 7, -1);  // a time the fake has no text for
    detail::add(snap(), "g", file, 8, 1);
    list(true);
    EXPECT_EQ(fake::state().out,
              "??.??.????   ??:??:?? " + file_line("7", "f") + "01.01.2024   00:00:00 " + file_line("8", "g"));
}

TEST_F(Listing, DirectoryThatCannotBeOpened)
{
    fake::state().snapshot.reset();
    EXPECT_EQ(list(), 1);
    EXPECT_EQ(fake::state().out,
              "\n\x1b[1;31;91;40mA drive or a directory  \x1b[1;36;96;40mC:\\work\x1b[1;31;91;40m  does not "
              "exist here\nor it does exist and can not be opened.\n" +
                  W + esc::reset);
    EXPECT_EQ(fake::state().sounds.size(), 31u);
    EXPECT_EQ(fake::state().out_at_sound, fake::state().out.size() - esc::reset.size());
}

TEST_F(Listing, DirectoryTextInTheMessageIsPrintable)
{
    fake::state().snapshot.reset();
    const listing::Listing job{"x\x1b]0;owned\x07", "x\x1b]0;owned\x07", false, {}, test_colors(), lang::german};
    EXPECT_EQ(fake::exit_status([&] { listing::list_directory(job); }), 1);
    EXPECT_EQ(fake::state().out,
              "\n\x1b[1;31;91;40mEin Verzeichnis  \x1b[1;36;96;40mx?]0;owned?\x1b[1;31;91;40m  gibt es hier "
              "nicht,\noder es existiert und kann nicht ge\224ffnet werden.\n" +
                  W + esc::reset);
}

TEST_F(Listing, LargeListingIsTheSameOnEveryNumberOfThreads)
{
    // Enough entries for the listing to be made in pieces on several threads, with directories and
    // entries whose status is unknown spread over them, some at the edges of the pieces.
    const auto fill = [] {
        for (int i = 0; i < 30000; ++i) {
            const std::string name = std::string("n").append(std::to_string(i)).append(i % 3 == 0 ? ".exe" : "");
            if (i % 2048 == 0 || i % 2048 == 2047 || i % 997 == 0)
                detail::add(snap(), name, 0, 0, 0, EACCES);
            else
                detail::add(snap(), name, i % 97 == 0 ? dir : file, static_cast<std::uint64_t>(i) * 7919, i % 5);
        }
    };
    for (const bool with_dates : {false, true}) {
        fake::reset();
        fill();
        list(with_dates);
        const std::string out = fake::state().out, err = fake::state().err;
        ASSERT_NE(err.find("fstat: Permission denied"), std::string::npos);
        for (const unsigned threads : {2u, 4u, 16u}) {
            fake::reset();
            fake::state().processors = threads;
            fill();
            list(with_dates);
            EXPECT_TRUE(fake::state().out == out) << threads << " threads";
            EXPECT_EQ(fake::state().err, err) << threads << " threads";
        }
    }
}

namespace {

// An entry of a folder whose statuses come after its names: what the reading says it is, and its status.
struct Later {
    std::string name;
    Kind kind;
    std::uint8_t attrs;
    std::uint64_t size = 0;
    int error = 0;
};

// The whole folder with every status known, as the listing had it before.
void give_whole(const std::vector<Later>& entries)
{
    for (const Later& e : entries)
        detail::add(snap(), e.name, e.attrs, e.size, 0, e.error);
}

// What a pending snapshot's queries saw.
struct Queries {
    std::mutex m;
    std::condition_variable prompted;
    bool prompt_seen = false;     // a key was read
    bool finished_after = false;  // finish() came to fill the statuses only after a key was read
    std::atomic<bool> given_up{false};
    std::atomic<bool> all_wanted{false};  // the listing let the rest of the statuses come at full speed
};

// The same folder with its statuses still to come: asked for one by one, they are answered at once;
// all of them come when finish() fills them in, which, with wait_for_prompt, waits for a key read.
// With changed, the statuses that finish() fills are those: the entries changed since the first ones
// were asked for.
void give_later(const std::vector<Later>& entries, const std::shared_ptr<Queries>& q, bool wait_for_prompt,
                const std::vector<Later>* changed = nullptr)
{
    std::vector<detail::Block*> blocks;
    for (const Later& e : entries) {
        detail::Block& b = detail::append(snap(), e.name, e.kind);
        if (blocks.empty() || blocks.back() != &b)
            blocks.push_back(&b);
    }
    fake::state().at_key = [q] {
        const std::lock_guard lock(q->m);
        q->prompt_seen = true;
        q->prompted.notify_all();
    };
    // Only a status's own fields are written, as the system's queries do: the name's place in the
    // record is read meanwhile.
    const auto status_of = [](const std::vector<Later>& of) {
        return [of](detail::Record& r, std::uint32_t index) {
            const Later& e = of[index];
            r.attrs = e.attrs;
            r.error = static_cast<std::uint8_t>(e.error);
            r.size = e.size;
            r.mtime = 0;
        };
    };
    const auto status = status_of(entries);
    const auto later_status = status_of(changed != nullptr ? *changed : entries);
    detail::set_pending(snap(), {[status](std::span<const detail::Asked> asked) {
                                     std::vector<detail::Record> records;
                                     for (const detail::Asked& a : asked) {
                                         const detail::Record& read = a.block->records[a.slot];
                                         records.push_back({read.name_at, read.name_size, 0, 0, 0, 0, 0, 0, 0});
                                         status(records.back(), a.index);
                                     }
                                     return records;
                                 },
                                 [blocks, status = later_status, q, wait_for_prompt] {
                                     if (wait_for_prompt) {
                                         std::unique_lock lock(q->m);
                                         // Bounded only so that a listing that waits for every status first fails, not
                                         // hangs.
                                         q->finished_after = q->prompted.wait_for(lock, std::chrono::seconds(30),
                                                                                  [&] { return q->prompt_seen; });
                                     }
                                     for (std::size_t k = 0; k < blocks.size(); ++k)
                                         for (std::size_t slot = 0; slot < blocks[k]->count; ++slot) {
                                             status(blocks[k]->records[slot],
                                                    static_cast<std::uint32_t>(k * detail::Block::capacity + slot));
                                             detail::count_status_in(*blocks[k], slot);
                                         }
                                 },
                                 [q] { q->given_up = true; }, [q] { q->all_wanted = true; }, nullptr});
}

// Directories, links whose status says what they are, a file on the first page whose status is
// unknown, and files enough for the first page to come early.
std::vector<Later> large_folder()
{
    std::vector<Later> entries{{"d1", Kind::directory, dir},
                               {"link-to-dir", Kind::unknown, dir},
                               {"d2", Kind::directory, dir},
                               {"link-to-file", Kind::unknown, file, 7}};
    for (int i = 0; i < 3000; ++i) {
        std::string n = std::to_string(i);
        entries.push_back({std::string("f").append(4 - n.size(), '0').append(n), Kind::other, file,
                           static_cast<std::uint64_t>(i % 100), i == 5 ? EACCES : 0});
    }
    return entries;
}

}  // namespace

TEST_F(Listing, TheFirstPageComesBeforeTheLastStatusesAndEveryPageIsTheSame)
{
    const std::vector<Later> entries = large_folder();
    for (const std::deque<int>& keys : {std::deque<int>{' ', ' ', 27}, std::deque<int>{27}}) {
        fake::reset();
        give_whole(entries);
        fake::state().keys = keys;
        ASSERT_EQ(list(false, 25), 1);  // f0005 has no status
        const std::string whole = fake::state().out, whole_err = fake::state().err;
        ASSERT_NE(whole_err.find("Permission denied"), std::string::npos);

        fake::reset();
        const auto q = std::make_shared<Queries>();
        give_later(entries, q, true);
        fake::state().keys = keys;
        ASSERT_EQ(list(false, 25), 1);  // f0005 has no status
        EXPECT_TRUE(q->finished_after) << "the first page waited for every status";
        EXPECT_TRUE(fake::state().out == whole) << keys.size() << " keys";
        EXPECT_EQ(fake::state().err, whole_err);
        EXPECT_EQ(q->given_up, keys.size() == 1) << "given up when the first page is quit";
        EXPECT_TRUE(q->all_wanted);
    }
}

TEST_F(Listing, AnEntryThatChangesKindAfterTheFirstPageIsListedOnce)
{
    // Page one shows the folders and f0000 to f0020; by the time the rest's statuses are in, f0100 is
    // a folder (the order puts it among the folders, before what page one showed), or link-to-dir
    // is a file (the order puts it last). Every entry is listed once.
    const std::vector<Later> entries = large_folder();
    const auto at = [&entries](const std::string& name) {
        return static_cast<std::size_t>(
            std::find_if(entries.begin(), entries.end(), [&](const Later& e) { return e.name == name; }) -
            entries.begin());
    };
    const struct {
        std::string name;
        std::uint8_t now;
    } rows[] = {{"f0100", dir}, {"link-to-dir", file}};
    for (const auto& r : rows) {
        std::vector<Later> changed = entries;
        changed[at(r.name)].attrs = r.now;
        fake::reset();
        fake::state().keys = {' ', ' ', ' '};  // then no key: the rest unpaged
        give_later(entries, std::make_shared<Queries>(), false, &changed);
        EXPECT_EQ(list(false, 25), 1);  // f0005 has no status
        const std::string& out = fake::state().out;
        for (const Later& e : entries) {
            std::size_t seen = 0;
            for (std::size_t p = out.find(e.name); p != std::string::npos; p = out.find(e.name, p + 1))
                ++seen;
            ASSERT_EQ(seen, 1u) << e.name << " listed " << seen << " times; " << r.name << " changed";
        }
    }
}

TEST_F(Listing, AnEntryThatIsNotWhatTheReadingSaidWaitsForTheWholeFolder)
{
    // The reading named f0001 a file, its status says a directory: it goes among the directories.
    std::vector<Later> entries = large_folder();
    entries[5].attrs = dir;
    fake::state().keys = {' ', 27};
    give_whole(entries);
    ASSERT_EQ(list(false, 25), 1);  // f0005 has no status
    const std::string whole = fake::state().out;
    ASSERT_NE(whole.find(dir_line("f0001")), std::string::npos);

    fake::reset();
    fake::state().keys = {' ', 27};
    give_later(entries, std::make_shared<Queries>(), false);
    ASSERT_EQ(list(false, 25), 1);  // f0005 has no status
    EXPECT_TRUE(fake::state().out == whole);
}

TEST_F(Listing, UnpagedTheOrderMadeWhileStatusesComeIsTheirs)
{
    // Made from what the reading said while the statuses come: right as it is when every entry is what
    // the reading said; made again when one is not: a link to a directory, a file that is now one, a
    // directory that is now a file, one whose status is unknown.
    std::vector<Later> held = large_folder();
    held.erase(held.begin() + 1);  // the link to a directory
    held[3].kind = Kind::unknown;  // the link to a file, the other way round
    const auto changed = [&held](std::size_t at, std::uint8_t attrs, int error = 0) {
        std::vector<Later> entries = held;
        entries[at].attrs = attrs;
        entries[at].error = error;
        return entries;
    };
    for (const std::vector<Later>& entries :
         {held, large_folder(), changed(40, dir), changed(0, file), changed(2, dir, EACCES)}) {
        fake::reset();
        give_whole(entries);
        ASSERT_EQ(list(), 1);  // f0005 has no status
        const std::string whole = fake::state().out;

        fake::reset();
        const auto q = std::make_shared<Queries>();
        give_later(entries, q, false);
        ASSERT_EQ(list(), 1);  // f0005 has no status
        EXPECT_TRUE(fake::state().out == whole) << entries.size() << " entries";
        EXPECT_TRUE(q->all_wanted);
    }
}

TEST(Pattern, MatchesAsTheShellsDo)
{
    const struct {
        std::string_view pattern, name;
        bool fold_case, matches;
    } rows[] = {
        {"*.txt", "a.txt", false, true},
        {"*.txt", "a.TXT", false, false},
        {"*.txt", "a.TXT", true, true},  // Windows names
        {"*.txt", "a.txt.bak", false, false},
        {"a*b*c", "aXbYbZc", false, true},  // a "*" goes back when what follows fails
        {"a*b*c", "aXbYbZ", false, false},
        {"?.c", "x.c", false, true},
        {"?.c", "\xC3\xA4.c", false, true},  // one character, two bytes
        {"?.c", "xy.c", false, false},
        {"*", ".hidden", false, false},  // a dot name only for a pattern that begins with one
        {".*", ".hidden", false, true},
        {"*", "", false, true},
        {"x*", "x", false, true},
    };
    for (const auto& r : rows)
        EXPECT_EQ(listing::matches(r.pattern, r.name, r.fold_case), r.matches) << r.pattern << " " << r.name;
    EXPECT_TRUE(listing::is_pattern("src/*.c"));
    EXPECT_FALSE(listing::is_pattern("src/main.c"));
}

TEST(LongForm, SizesForPeopleRoundUpAsLsDoes)
{
    using listing::SizeStyle;
    const struct {
        std::uint64_t n;
        SizeStyle style;
        const char* shown;
    } rows[] = {
        {0, SizeStyle::human, "0"},
        {1023, SizeStyle::human, "1023"},
        {1024, SizeStyle::human, "1.0K"},
        {4097, SizeStyle::human, "4.1K"},
        {10239, SizeStyle::human, "10K"},  // 9.999K rounds up to ten
        {10241, SizeStyle::human, "11K"},
        {1048575, SizeStyle::human, "1.0M"},  // 1023.999K is no "1024K"
        {5368709120, SizeStyle::human, "5.0G"},
        {18446744073709551615ull, SizeStyle::human, "16E"},
        {999, SizeStyle::si, "999"},
        {1000, SizeStyle::si, "1.0k"},
        {63352, SizeStyle::si, "64k"},
        {4999726, SizeStyle::si, "5.0M"},
        {123, SizeStyle::bytes, "123"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(listing::size_text(r.n, r.style), r.shown) << r.n;
}
