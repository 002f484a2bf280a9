// The platform layer against the real system.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "platform/attrs.h"
#include "platform/order.h"
#include "platform/path.h"
#include "platform/platform.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

struct TempDir {
    fs::path path;
    TempDir()
    {
        std::string tmpl = (fs::temp_directory_path() / "kw-platform-XXXXXX").string();
        path = ::mkdtemp(tmpl.data());
    }
    ~TempDir() { fs::remove_all(path); }
};

void write(const fs::path& p, std::size_t size) { std::ofstream(p) << std::string(size, 'x'); }

}  // namespace

TEST(Path, DriveFormToNative)
{
    const struct {
        const char* text;
        const char* native;
    } rows[] = {
        {"C:\\usr", "/usr"}, {"c:\\usr\\bin", "/usr/bin"}, {"C:", "."}, {"c:", "."}, {"C:usr", "usr"},
        {"/usr", "/usr"},    {"\\usr", "/usr"},            {"src", "src"}, {"a:b", "a:b"}, {"d:\\", "d:/"},
        {"", "."},           {"\\", "/"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(native_path(r.text), r.native) << r.text;
    EXPECT_EQ(drive_form("/work/bin/kw"), "C:\\work\\bin\\kw");
}

TEST(Order, DotsFirstThenFoldedBytesThenExactBytes)
{
    // "_" (0x5F) folds to itself and sorts after every capital letter.
    const std::vector<std::string> expected{".",   "..",  ".profile", "A",    "a",  "AB",     "ab",
                                            "abc", "a_b", "B",        "Zeta", "_x", "\x7f", "\xc3\xa9"};
    std::vector<std::string> shuffled = expected;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937{42});
    Snapshot snap;
    for (const std::string& n : shuffled)
        snap.add(n, 0, 0, 0);
    sort_for_listing(snap);
    std::vector<std::string> got;
    for (const DirEntry& e : snap.entries)
        got.emplace_back(snap.name(e));
    EXPECT_EQ(got, expected);
    EXPECT_FALSE(listed_before("a", "a"));
    EXPECT_TRUE(listed_before("..", ".a"));
}

TEST(Attrs, FromModeAndName)
{
    const struct {
        unsigned mode;
        const char* name;
        std::uint8_t attrs;
    } rows[] = {
        {S_IFREG | 0644, "f", attr_archive},
        {S_IFREG | 0444, "f", attr_archive | attr_readonly},
        {S_IFREG | 0644, ".f", attr_archive | attr_hidden},
        {S_IFDIR | 0755, ".", attr_directory},
        {S_IFDIR | 0755, "..", attr_directory},
        {S_IFDIR | 0555, ".git", attr_directory | attr_hidden | attr_readonly},
        {S_IFIFO | 0644, "p", attr_system},
        {S_IFSOCK | 0755, "s", attr_system},
        {S_IFCHR | 0666, "c", attr_system},
        {S_IFBLK | 0660, "b", attr_system},
        {S_IFLNK | 0777, "l", 0},
    };
    for (const auto& r : rows)
        EXPECT_EQ(attrs_of(r.mode, r.name), r.attrs) << r.name << " " << std::oct << r.mode;
}

TEST(Snapshot, ReadsEveryEntryWithItsStatus)
{
    TempDir d;
    fs::create_directory(d.path / "sub");
    write(d.path / "b.txt", 3);
    write(d.path / "A.txt", 0);
    fs::create_symlink("missing", d.path / "dangling");
    fs::create_symlink("sub", d.path / "tosub");
    ASSERT_EQ(::mkfifo((d.path / "fifo").c_str(), 0644), 0);  // opening it would block: it must not be opened

    const auto snap = open_dir(drive_form(d.path.string()));
    ASSERT_TRUE(snap);
    std::vector<std::string> names;
    for (const DirEntry& e : snap->entries) {
        names.emplace_back(snap->name(e));
        EXPECT_EQ(e.err, 0) << snap->name(e);
    }
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "A.txt", "b.txt", "dangling", "fifo", "sub", "tosub"}));
    const auto& e = snap->entries;
    EXPECT_EQ(e[3].size, 3u);
    EXPECT_EQ(e[3].attrs, attr_archive);
    EXPECT_EQ(e[4].attrs, 0);   // the link itself
    EXPECT_EQ(e[4].size, 7u);   // "missing"
    EXPECT_EQ(e[5].attrs, attr_system);
    EXPECT_EQ(e[6].attrs, attr_directory);
    EXPECT_EQ(e[7].attrs, attr_directory);  // followed
    struct stat st {};
    ::stat((d.path / "b.txt").c_str(), &st);
    EXPECT_EQ(e[3].mtime, st.st_mtime);
}

TEST(Snapshot, WhatCannotBeOpened)
{
    TempDir d;
    write(d.path / "file", 1);
    EXPECT_FALSE(open_dir(drive_form((d.path / "missing").string())));
    EXPECT_FALSE(open_dir(drive_form((d.path / "file").string())));
    EXPECT_FALSE(open_dir("d:\\"));
}

TEST(Files, ReadWholeTextInDriveForm)
{
    TempDir d;
    std::ofstream(d.path / "kw.ini") << "line one\r\nline two";
    EXPECT_EQ(read_text_file(drive_form((d.path / "kw.ini").string())), "line one\r\nline two");
    EXPECT_FALSE(read_text_file(drive_form((d.path / "none.ini").string())));
}

TEST(Process, OwnPathAndCurrentDirectory)
{
    const std::string exe = execname();
    EXPECT_TRUE(exe.starts_with("C:\\")) << exe;
    EXPECT_TRUE(exe.ends_with("\\platform_tests")) << exe;
    EXPECT_EQ(exe.find('/'), std::string::npos);
    EXPECT_EQ(getdrive(), 'C');
    EXPECT_EQ(getcwd(), fs::current_path().string());
}

TEST(Time, LocalTimeTextFollowsTz)
{
    const char* old = std::getenv("TZ");
    const std::string saved = old != nullptr ? old : "";
    const struct {
        const char* tz;
        std::int64_t t;
        const char* text;
    } rows[] = {
        {"UTC0", 1704067200, "Mon Jan  1 00:00:00 2024\n"},
        {"CET-1", 1704067200, "Mon Jan  1 01:00:00 2024\n"},
        {"UTC0", 0, "Thu Jan  1 00:00:00 1970\n"},
        {"UTC0", 1696932610, "Tue Oct 10 10:10:10 2023\n"},
    };
    for (const auto& r : rows) {
        ::setenv("TZ", r.tz, 1);
        ::tzset();
        EXPECT_EQ(ctime_text(r.t), r.text) << r.tz << " " << r.t;
    }
    if (old != nullptr)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}
