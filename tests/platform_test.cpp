// The platform layer against the real system.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <linux/msdos_fs.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <thread>
#include <utility>

#include "attrs.h"
#include "dos_attrs.h"
#include "exec/exec.h"
#include "handles.h"
#include "path.h"
#include "platform/snapshot_writer.h"
#include "range_read.h"
#include "status_pass.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace platform;
using namespace platform::detail;

namespace {

using support::TempDir;

void write(const fs::path& p, std::size_t size) { std::ofstream(p) << std::string(size, 'x'); }

// Each name of an open directory with its position, as one reader from the start gives them: a
// record's position is the one its predecessor gives.
std::vector<std::pair<std::uint64_t, std::string>> positions(const fs::path& dir)
{
    const Fd fd{::open(dir.c_str(), O_RDONLY | O_DIRECTORY)};
    std::vector<std::pair<std::uint64_t, std::string>> all;
    alignas(8) char buf[32768];
    std::uint64_t position = 0;
    for (ssize_t n; (n = ::getdents64(fd.get(), buf, sizeof buf)) > 0;)
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const struct dirent64*>(buf + at);
            all.emplace_back(position, e->d_name);
            position = static_cast<std::uint64_t>(e->d_off);
            at += e->d_reclen;
        }
    return all;
}

// Directory reads that fail with EIO from the given call on (counted over all threads), as a share
// that goes away does, or that run out of memory, for as long as this lives.
struct FailingReads {
    static inline std::atomic<int> calls{0};
    static inline int fail_from = 0;
    static inline bool out_of_memory = false;
    static inline int error = EIO;
    explicit FailingReads(int from, bool memory = false, int with = EIO)
    {
        calls = 0;
        fail_from = from;
        out_of_memory = memory;
        error = with;
        read_records = [](int fd, void* buffer, std::size_t size) -> ssize_t {
            if (++calls >= fail_from) {
                if (out_of_memory)
                    throw std::bad_alloc();
                errno = error;
                return -1;
            }
            return ::getdents64(fd, buffer, size);
        };
    }
    ~FailingReads() { read_records = ::getdents64; }
    FailingReads(const FailingReads&) = delete;
    FailingReads& operator=(const FailingReads&) = delete;
};

// The folder named by removed is removed at the first read of a directory, for as long as this lives.
struct RemovedWhileRead {
    static inline std::string removed;
    explicit RemovedWhileRead(std::string path)
    {
        removed = std::move(path);
        read_records = [](int fd, void* buffer, std::size_t size) -> ssize_t {
            if (!removed.empty()) {
                ::rmdir(removed.c_str());
                removed.clear();
            }
            return ::getdents64(fd, buffer, size);
        };
    }
    ~RemovedWhileRead() { read_records = ::getdents64; }
    RemovedWhileRead(const RemovedWhileRead&) = delete;
    RemovedWhileRead& operator=(const RemovedWhileRead&) = delete;
};

// The tests' own locales reachable through LOCPATH while one lives; LC_ALL and the locale as they
// were afterwards.
class TestLocales {
public:
    TestLocales() : had_(std::getenv("LC_ALL") != nullptr), saved_(had_ ? std::getenv("LC_ALL") : "")
    {
        ::setenv("LOCPATH", KW_LOCPATH, 1);
    }
    ~TestLocales()
    {
        if (had_)
            ::setenv("LC_ALL", saved_.c_str(), 1);
        else
            ::unsetenv("LC_ALL");
        ::unsetenv("LOCPATH");
        ::setlocale(LC_CTYPE, "");
    }
    TestLocales(const TestLocales&) = delete;
    TestLocales& operator=(const TestLocales&) = delete;

private:
    bool had_;
    std::string saved_;
};

}  // namespace

TEST(Charset, FromTheLocale)
{
    // Latin-1 has the letters of code page 850 but not its box characters: those become "?".
    const struct {
        const char* locale;
        TextCharset::Kind kind;
    } rows[] = {
        {"C", TextCharset::utf8},
        {"POSIX", TextCharset::utf8},
        {"C.UTF-8", TextCharset::utf8},
        {"de_DE.IBM850", TextCharset::cp850},
        {"de_DE.ISO-8859-1", TextCharset::other},
    };
    const TestLocales locales;
    for (const auto& r : rows) {
        ::setenv("LC_ALL", r.locale, 1);
        const TextCharset set = text_charset();
        EXPECT_EQ(set.kind, r.kind) << r.locale;
        if (r.kind == TextCharset::other) {
            EXPECT_EQ(set.upper[0x84 - 0x80], '\xE4') << "a umlaut";
            EXPECT_EQ(set.upper[0xE1 - 0x80], '\xDF') << "sharp s";
            EXPECT_EQ(set.upper[0xC4 - 0x80], '?') << "a box line";
        }
    }
}

TEST(Charset, C1ControlsOfTheLocalesSet)
{
    // A byte from 0x80 to 0x9F a character, "C" for one a name may not show: a C1 control in the set or
    // a byte it does not define.
    const struct {
        const char* locale;
        std::string_view controls;
    } rows[] = {
        {"de_DE.ISO-8859-1", "CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC"},
        {"de_DE.CP1252", ".C...........C.CC............C.."},  // the euro sign at 0x80, letters and quotes
        {"ja_JP.EUC-JP", "CCCCCCCCCCCCCC..CCCCCCCCCCCCCCCC"},  // 0x8E and 0x8F begin a longer character
    };
    const TestLocales locales;
    for (const auto& r : rows) {
        ::setenv("LC_ALL", r.locale, 1);
        const TextCharset set = text_charset();
        ASSERT_EQ(set.kind, TextCharset::other) << r.locale << " (made by localedef at configure time)";
        std::string controls;
        for (std::size_t i = 0; i < set.c1_controls.size(); ++i)
            controls += set.c1_controls[i] ? 'C' : '.';
        EXPECT_EQ(controls, r.controls) << r.locale;
    }
}

TEST(Path, LinuxPathsAreTheWordsTyped)
{
    // No drive letters and no backslashes: a name is a name.
    for (const char* text : {"/usr", "src", "C:\\usr", "C:", "a:b", "back\\slash", "/"})
        EXPECT_EQ(native_path(text), text);
    EXPECT_EQ(native_path(""), ".");
    EXPECT_EQ(drive_form("/work/bin/kw"), "/work/bin/kw");
    EXPECT_EQ(drive_form("/"), "/");
    EXPECT_FALSE(drive_letters());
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

    // In the order the system gives them: the listing puts them in its own. Handed out with every
    // status in, or once the names are read and the statuses are still coming.
    for (const Statuses statuses : {Statuses::all, Statuses::behind}) {
        std::optional<Snapshot> snap = open_dir(drive_form(d.path.string()), statuses);
        ASSERT_TRUE(snap);
        ASSERT_EQ(snap->statuses_pending(), statuses == Statuses::behind);
        if (snap->statuses_pending()) {
            snap->wait_for_statuses();
            snap->statuses_done();
        }
        // The reading tells directories but not where a link leads.
        EXPECT_FALSE(snap->kinds_hold()) << "tosub, a link to a directory";
        std::map<std::string, Entry> e;
        for (std::size_t k = 0; k < snap->size(); ++k) {
            const Entry entry = snap->listed(k);
            EXPECT_EQ(entry.error, 0) << entry.name;
            EXPECT_TRUE(e.emplace(entry.name, entry).second) << entry.name << " twice";
        }
        ASSERT_EQ(e.size(), 8u);
        for (const char* dir : {".", "..", "sub", "tosub"})  // tosub followed
            EXPECT_EQ(e.at(dir).attrs, attr_directory) << dir;
        EXPECT_EQ(e.at("A.txt").attrs, attr_archive);
        EXPECT_EQ(e.at("b.txt").size, 3u);
        EXPECT_EQ(e.at("b.txt").attrs, attr_archive);
        EXPECT_EQ(e.at("dangling").attrs, 0);  // the link itself
        EXPECT_EQ(e.at("dangling").size, 7u);  // "missing"
        EXPECT_EQ(e.at("fifo").attrs, attr_system);
        struct stat st {};
        ::stat((d.path / "b.txt").c_str(), &st);
        EXPECT_EQ(e.at("b.txt").mtime, st.st_mtime);
    }
    fs::remove(d.path / "tosub");
    const std::optional<Snapshot> without_link = open_dir(drive_form(d.path.string()));
    ASSERT_TRUE(without_link);
    EXPECT_TRUE(without_link->kinds_hold()) << "a dangling link is no directory";
}

TEST(Snapshot, LargeDirectoryHasEveryStatus)
{
    // Enough entries for the status queries to run on several threads, and on ext4 for the names to
    // be read in ranges of their hashes.
    TempDir d;
    const int n = 20000;
    for (int i = 0; i < n; ++i)
        write(d.path / std::string("f").append(std::to_string(i)), static_cast<std::size_t>(i % 97));
    // Where the system lists a process's descriptors: the readers' and workers' own are all closed.
    const std::filesystem::path descriptors = "/proc/self/fd";
    const auto open_descriptors = [&] {
        return std::distance(std::filesystem::directory_iterator(descriptors), std::filesystem::directory_iterator());
    };
    const bool counted = std::filesystem::exists(descriptors);
    const auto open_before = counted ? open_descriptors() : 0;
    const auto snap = open_dir(drive_form(d.path.string()));
    ASSERT_TRUE(snap);
    if (counted) {
        EXPECT_EQ(open_descriptors(), open_before);
    }
    ASSERT_EQ(snap->size(), static_cast<std::size_t>(n + 2));
    int checked = 0;
    std::vector<int> seen(n);
    for (std::size_t k = 0; k < snap->size(); ++k) {
        const Entry e = snap->listed(k);
        if (e.name == "." || e.name == "..")
            continue;
        const int i = std::stoi(std::string{e.name.substr(1)});
        ASSERT_TRUE(i >= 0 && i < n) << e.name;
        ++seen[static_cast<std::size_t>(i)];
        EXPECT_EQ(e.error, 0);
        EXPECT_EQ(e.attrs, attr_archive);
        checked += e.size == static_cast<std::uint64_t>(i % 97);
    }
    EXPECT_EQ(checked, n);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), n) << "every name once";
    EXPECT_EQ(snap->largest_file_size(), 96u) << "counted by every thread that queried";
}

// The names a RangeRead of the open directory adds to a snapshot, in the order they went in; none when
// it cannot read in ranges. The snapshot's "." and ".." are checked on the way; error, if given, gets
// the reading's errno.
std::optional<std::vector<std::string>> names_by_ranges(int dir_fd, unsigned readers, int* error = nullptr)
{
    Snapshot snap;
    RangeRead ranges(dir_fd, readers, snap);
    if (!ranges.started())
        return std::nullopt;
    // The status queries take each block as the newest: it holds the snapshot's last entry.
    ranges.read([&](Block& b) { EXPECT_EQ(b.count, (snap.size() - 1) % Block::capacity + 1); });
    if (error != nullptr)
        *error = ranges.error();
    std::vector<std::string> names;
    for (std::uint32_t i = 0; i < snap.size(); ++i)
        names.emplace_back(snap.name_of(i));
    for (std::size_t d = 0; d < 2; ++d) {
        if (snap.dots()[d] != Snapshot::no_entry) {
            EXPECT_EQ(names[snap.dots()[d]], std::string(d + 1, '.'));
        }
    }
    return names;
}

TEST(RangeRead, EveryNameOnceHoweverManyRanges)
{
    // A directory of a few blocks leaves ranges without an entry, one after another when there are
    // many; one of thousands of entries gives every range many, and ends ranges inside a read.
    for (const int n : {400, 20000}) {
        TempDir d;
        for (int i = 0; i < n; ++i)
            write(d.path / std::string("n").append(std::to_string(i)), 0);
        std::vector<std::string> expected;
        {
            const Fd fd{::open(d.path.c_str(), O_RDONLY | O_DIRECTORY)};
            DirReader one{fd.get()};
            while (const char* name = one.next())
                expected.emplace_back(name);
        }
        std::sort(expected.begin(), expected.end());
        ASSERT_EQ(expected.size(), static_cast<std::size_t>(n + 2));
        for (const unsigned readers : {2u, 3u, 16u, 200u}) {
            const Fd fd{::open(d.path.c_str(), O_RDONLY | O_DIRECTORY)};
            std::optional<std::vector<std::string>> got = names_by_ranges(fd.get(), readers);
            if (!got)
                GTEST_SKIP()
                    << "the temporary directory is no hash-indexed ext4 directory, the only kind read in ranges";
            std::sort(got->begin(), got->end());
            EXPECT_EQ(*got, expected) << n << " entries, " << readers << " readers";
        }
    }
}

namespace {

// A hash-indexed directory of the test's own making, read through the seams as the kernel reads
// ext4's: names at positions, in position order, each record giving the position of the one after.
// Several names may share a position, as names of one hash do. Every descriptor has its own place.
struct ScriptedIndex {
    static inline std::vector<std::pair<std::uint64_t, std::string>> entries;  // in position order
    static inline std::map<int, std::size_t> next;                             // by descriptor
    static inline std::mutex m;

    static ssize_t read(int fd, void* buffer, std::size_t size)
    {
        const std::lock_guard lock(m);
        std::size_t& k = next[fd];
        std::size_t used = 0;
        for (; k < entries.size(); ++k) {
            const std::string& name = entries[k].second;
            const std::size_t reclen = (offsetof(struct dirent64, d_name) + name.size() + 1 + 7) / 8 * 8;
            if (used + reclen > size)
                break;
            auto* e = reinterpret_cast<struct dirent64*>(static_cast<char*>(buffer) + used);
            e->d_ino = k + 1;
            e->d_off = static_cast<off64_t>(k + 1 < entries.size() ? entries[k + 1].first : INT64_MAX);
            e->d_reclen = static_cast<unsigned short>(reclen);
            e->d_type = DT_REG;
            std::memcpy(e->d_name, name.c_str(), name.size() + 1);
            used += reclen;
        }
        return static_cast<ssize_t>(used);
    }
    static off_t seek(int fd, off_t position)
    {
        const std::lock_guard lock(m);
        next[fd] =
            static_cast<std::size_t>(std::lower_bound(entries.begin(), entries.end(),
                                                      std::pair{static_cast<std::uint64_t>(position), std::string{}}) -
                                     entries.begin());
        return position;
    }

    explicit ScriptedIndex(std::vector<std::pair<std::uint64_t, std::string>> given)
    {
        entries = std::move(given);
        std::sort(entries.begin(), entries.end());
        next.clear();
        hash_indexed = [](int) { return true; };
        seek_records = seek;
        read_records = read;
    }
    ~ScriptedIndex()
    {
        hash_indexed = indexed_before;
        seek_records = seek_before;
        read_records = read_before;
    }
    ScriptedIndex(const ScriptedIndex&) = delete;
    ScriptedIndex& operator=(const ScriptedIndex&) = delete;
    bool (*indexed_before)(int) = hash_indexed;
    off_t (*seek_before)(int, off_t) = seek_records;
    ssize_t (*read_before)(int, void*, std::size_t) = read_records;
};

}  // namespace

TEST(RangeRead, NamesOfOneHashAreEachListedOnce)
{
    // Two or three names of one position as the first a reader meets after its seek, at each range's
    // start, in its middle, and as the last of the directory: one such name used to be left to the
    // reader before, which stopped at that position, and was lost.
    constexpr unsigned readers = 4;
    const auto start = [](unsigned r) { return ((std::uint64_t{1} << 31) * r / readers) << 32; };
    std::vector<std::pair<std::uint64_t, std::string>> names{{0, "."}, {1, ".."}};
    for (unsigned r = 0; r < readers; ++r) {
        const std::uint64_t at = start(r) + (r == 0 ? 100 : 0);
        for (int i = 0; i < 1 + static_cast<int>(r % 3) + 1; ++i)
            names.push_back({at, std::string("same").append(std::to_string(r)).append("-").append(std::to_string(i))});
        for (int i = 0; i < 300; ++i)
            names.push_back({at + 1000 + static_cast<std::uint64_t>(i) * 7919,
                             std::string("n").append(std::to_string(r * 1000 + i))});
        names.push_back({start(r) + (start(1) / 2), std::string("middle").append(std::to_string(r)).append("a")});
        names.push_back({start(r) + (start(1) / 2), std::string("middle").append(std::to_string(r)).append("b")});
    }
    names.push_back({start(readers - 1) + start(1) - 5, "last-a"});
    names.push_back({start(readers - 1) + start(1) - 5, "last-b"});
    const ScriptedIndex index(names);
    TempDir d;
    const Fd fd{::open(d.path.c_str(), O_RDONLY | O_DIRECTORY)};
    for (const unsigned n : {2u, readers, 7u}) {
        ScriptedIndex::next.clear();  // the descriptors of the run before are closed, their numbers taken anew
        std::optional<std::vector<std::string>> got = names_by_ranges(fd.get(), n);
        ASSERT_TRUE(got);
        std::vector<std::string> expected;
        for (const auto& [position, name] : names)
            expected.push_back(name);
        std::sort(expected.begin(), expected.end());
        std::sort(got->begin(), got->end());
        std::vector<std::string> lost, extra;
        std::set_difference(expected.begin(), expected.end(), got->begin(), got->end(), std::back_inserter(lost));
        std::set_difference(got->begin(), got->end(), expected.begin(), expected.end(), std::back_inserter(extra));
        EXPECT_TRUE(lost.empty() && extra.empty())
            << n << " readers: " << lost.size() << " lost (" << (lost.empty() ? "" : lost[0]) << "), " << extra.size()
            << " twice (" << (extra.empty() ? "" : extra[0]) << ")";
    }
}

namespace {

// ext4's legacy directory hash of a name (the kernel's dx_hack_hash, signed characters), the lowest
// bit dropped: its position in an indexed folder is this shifted right by one, in the upper 32 bits.
std::uint32_t legacy_hash(std::string_view name)
{
    std::uint32_t hash0 = 0x12a3fe2d, hash1 = 0x37abe8f9;
    for (const char c : name) {
        std::uint32_t hash = hash1 + (hash0 ^ static_cast<std::uint32_t>(static_cast<signed char>(c) * 7152373));
        if (hash & 0x80000000u)
            hash -= 0x7fffffff;
        hash1 = hash0;
        hash0 = hash;
    }
    return (hash0 << 1) & ~1u;
}

}  // namespace

TEST(RangeRead, NamesOfOneHashOnADiskOfTheLegacyHash)
{
    // Two names of one legacy hash, the first after the start of the second of two ranges: no name
    // of the folder lies between. The hash has no seed, so anyone who may make files can make such.
    const std::string a = "p0194523", b = "p0393786";
    ASSERT_EQ(legacy_hash(a), legacy_hash(b));
    const std::uint32_t from = std::uint32_t{1} << 30, to = legacy_hash(a) >> 1;
    ASSERT_GE(to, from);
    if (::access("/sbin/mkfs.ext4", X_OK) != 0 || ::access("/sbin/tune2fs", X_OK) != 0)
        GTEST_SKIP() << "e2fsprogs is not installed (Debian: e2fsprogs)";
    TempDir d;
    const fs::path image = d.path / "ext4.img", mnt = d.path / "mnt";
    fs::create_directory(mnt);
    ASSERT_EQ(std::system(("truncate -s 64M " + image.string() + " && mkfs.ext4 -q -F " + image.string() +
                           " && tune2fs -E hash_alg=legacy " + image.string() + " > /dev/null 2>&1")
                              .c_str()),
              0);
    if (std::system(("mount -o loop " + image.string() + " " + mnt.string() + " > /dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "no ext4 disk can be mounted here (it needs root and a loop device)";
    const fs::path dir = mnt / "folder";
    fs::create_directory(dir);
    std::vector<std::string> expected{".", "..", a, b};
    for (int i = 0; expected.size() < 600; ++i) {  // enough for an index of several blocks
        const std::string name = std::string("filler-name-").append(std::to_string(i));
        if (const std::uint32_t at = legacy_hash(name) >> 1; at >= from && at <= to)
            continue;
        expected.push_back(name);
    }
    for (std::size_t k = 2; k < expected.size(); ++k)
        write(dir / expected[k], 0);
    std::sort(expected.begin(), expected.end());
    {
        const Fd fd{::open(dir.c_str(), O_RDONLY | O_DIRECTORY)};
        std::optional<std::vector<std::string>> got = names_by_ranges(fd.get(), 2);
        EXPECT_TRUE(got) << "the folder is read in ranges";
        if (got) {
            std::sort(got->begin(), got->end());
            EXPECT_EQ(*got, expected);
        }
    }
    EXPECT_EQ(std::system(("umount " + mnt.string()).c_str()), 0);
}

TEST(RangeRead, EveryLastingNameOnceWhileOthersComeAndGo)
{
    // A sparse indexed directory: the blocks and the index of 20,000 names stay when the names go.
    // The one name that lasts lies in the middle of range 2 of 7, range 1 is empty: the readers of
    // both meet it first. Names whose positions lie just below it come and go meanwhile, so that the
    // first names the two readers see differ.
    TempDir d;
    constexpr unsigned readers = 7;
    for (int i = 0; i < 20000; ++i)
        write(d.path / std::string("x").append(std::to_string(i)), 0);
    {
        const Fd fd{::open(d.path.c_str(), O_RDONLY | O_DIRECTORY)};
        if (!names_by_ranges(fd.get(), 2))
            GTEST_SKIP() << "the temporary directory is no hash-indexed ext4 directory, the only kind read in ranges";
    }
    const auto start = [](unsigned r) { return ((std::uint64_t{1} << 31) * r / readers) << 32; };
    const std::uint64_t middle = start(2) + (start(3) - start(2)) / 2;
    std::vector<std::pair<std::uint64_t, std::string>> all = positions(d.path);
    std::sort(all.begin(), all.end());
    const auto lasting = std::lower_bound(all.begin(), all.end(), std::pair{middle, std::string{}});
    ASSERT_NE(lasting, all.end());
    std::vector<std::string> churn;
    for (const auto& [position, name] : all)
        if (position >= start(2) && position < lasting->first && name != "." && name != "..")
            churn.push_back(name);
    ASSERT_GT(churn.size(), 100u);
    for (const auto& [position, name] : all)
        if (name != lasting->second && name != "." && name != "..")
            fs::remove(d.path / name);

    std::atomic<bool> done{false};
    std::jthread churner([&] {
        while (!done)
            for (const std::string& name : churn) {
                write(d.path / name, 0);
                ::unlink((d.path / name).c_str());
            }
    });
    int twice = 0, missing = 0;
    for (int run = 0; run < 200; ++run) {
        const Fd fd{::open(d.path.c_str(), O_RDONLY | O_DIRECTORY)};
        const std::optional<std::vector<std::string>> names = names_by_ranges(fd.get(), readers);
        ASSERT_TRUE(names);
        std::map<std::string, int> seen;
        for (const std::string& name : *names)
            ++seen[name];
        missing += seen[lasting->second] == 0 || seen["."] == 0 || seen[".."] == 0;
        twice += std::any_of(seen.begin(), seen.end(), [](const auto& s) { return s.second > 1; });
    }
    done = true;
    churner.join();
    EXPECT_EQ(twice, 0) << "runs with a name twice, of 200";
    EXPECT_EQ(missing, 0) << "runs without a lasting name, of 200";

    // Churn all over: every other name comes and goes, the rest last, on every reader's edges.
    TempDir all_over;
    std::vector<std::string> lasting_names, coming;
    for (int i = 0; i < 6000; ++i) {
        const std::string name = std::string("y").append(std::to_string(i));
        (i % 2 == 0 ? lasting_names : coming).push_back(name);
        write(all_over.path / name, 0);
    }
    done = false;
    std::jthread second([&] {
        while (!done)
            for (const std::string& name : coming) {
                ::unlink((all_over.path / name).c_str());
                write(all_over.path / name, 0);
            }
    });
    twice = missing = 0;
    for (int run = 0; run < 50; ++run) {
        const Fd fd{::open(all_over.path.c_str(), O_RDONLY | O_DIRECTORY)};
        const std::optional<std::vector<std::string>> names = names_by_ranges(fd.get(), 15);
        ASSERT_TRUE(names);
        std::map<std::string, int> seen;
        for (const std::string& name : *names)
            ++seen[name];
        missing += std::any_of(lasting_names.begin(), lasting_names.end(),
                               [&seen](const std::string& name) { return seen[name] == 0; });
        twice += std::any_of(seen.begin(), seen.end(), [](const auto& s) { return s.second > 1; });
    }
    done = true;
    EXPECT_EQ(twice, 0) << "runs with a name twice, of 50, churn all over";
    EXPECT_EQ(missing, 0) << "runs without a lasting name, of 50, churn all over";
}

TEST(Snapshot, ReadThatFailsPartWayKeepsWhatWasRead)
{
    // One reader for a small directory, ranges for a large one (on ext4, with two processors or
    // more): either way the names read before the failure stay, each once, and the reason is said.
    for (const int n : {1000, 20000}) {
        TempDir d;
        std::set<std::string> names{".", ".."};
        for (int i = 0; i < n; ++i) {
            // Long names: the records of the small one take two reads.
            std::string name = std::string("n").append(std::to_string(i)).append("-");
            name.append(150 - name.size(), 'x');
            write(d.path / name, 0);
            names.insert(name);
        }
        const auto whole = open_dir(drive_form(d.path.string()));
        ASSERT_TRUE(whole);
        EXPECT_EQ(whole->size(), names.size());
        EXPECT_EQ(whole->read_error(), "");
        std::optional<Snapshot> snap;
        {
            const FailingReads failing(2);
            snap = open_dir(drive_form(d.path.string()));
        }
        ASSERT_TRUE(snap) << n;
        EXPECT_EQ(snap->read_error(), "Input/output error") << n;
        EXPECT_GT(snap->size(), 0u) << n;
        EXPECT_LT(snap->size(), names.size()) << n;
        std::set<std::string> got;
        for (std::size_t k = 0; k < snap->size(); ++k) {
            const Entry e = snap->listed(k);
            EXPECT_TRUE(names.count(std::string{e.name})) << e.name;
            EXPECT_TRUE(got.insert(std::string{e.name}).second) << e.name << " twice";
            EXPECT_EQ(e.error, 0) << e.name;
        }
    }
    // The ranges themselves: a reader that fails ends its range, the others read theirs.
    TempDir d;
    for (int i = 0; i < 20000; ++i)
        write(d.path / std::string("r").append(std::to_string(i)), 0);
    const Fd fd{::open(d.path.c_str(), O_RDONLY | O_DIRECTORY)};
    const FailingReads failing(6);
    int error = 0;
    const std::optional<std::vector<std::string>> names = names_by_ranges(fd.get(), 4, &error);
    if (!names)
        GTEST_SKIP() << "the temporary directory is no hash-indexed ext4 directory, the only kind read in ranges";
    std::set<std::string> got;
    for (const std::string& name : *names)
        EXPECT_TRUE(got.insert(name).second) << name << " twice";
    EXPECT_EQ(error, EIO);
    EXPECT_GT(got.size(), 0u);
    EXPECT_LT(got.size(), 20002u);
}

TEST(Platform, ARemovedFolderIsAnEmptyOne)
{
    // Removed between the opening and the reading: the kernel says ENOENT, which ends the reading.
    TempDir d;
    fs::create_directory(d.path / "gone");
    std::optional<Snapshot> snap;
    {
        const RemovedWhileRead removing((d.path / "gone").string());
        snap = open_dir((d.path / "gone").string());
    }
    ASSERT_TRUE(snap);
    EXPECT_EQ(snap->read_error(), "");
    EXPECT_EQ(snap->size(), 0u);
    // A folder that is still there and answers ENOENT (a share whose connection was cut) failed.
    write(d.path / "a", 0);
    {
        const FailingReads failing(1, false, ENOENT);
        snap = open_dir(d.path.string());
    }
    ASSERT_TRUE(snap);
    EXPECT_EQ(snap->read_error(), "No such file or directory");
}

TEST(Platform, ARemovedCurrentFolderIsNamedDot)
{
    // The system cannot name it; $PWD names it no more either (nothing is there): ".", never "/".
    const fs::path before = fs::current_path();
    TempDir d;
    fs::create_directory(d.path / "gone");
    fs::current_path(d.path / "gone");
    fs::remove(d.path / "gone");
    const char* pwd = std::getenv("PWD");
    const std::string old_pwd = pwd != nullptr ? pwd : "";
    ::setenv("PWD", (d.path / "gone").c_str(), 1);
    const std::string named = current_directory();
    ::setenv("PWD", "/", 1);  // a folder that is there, but not this one
    const std::string with_root = current_directory();
    fs::current_path(before);
    ::setenv("PWD", old_pwd.c_str(), 1);
    EXPECT_EQ(named, ".");
    EXPECT_EQ(with_root, ".");
}

TEST(Snapshot, MemoryThatRunsOutWhileReadingIsThrownToTheCaller)
{
    // In the reading thread, in one reader of ranges or in several: the caller gets bad_alloc, which
    // ends the run in its own words, and no thread is left behind.
    TempDir d;
    for (int i = 0; i < 20000; ++i)
        write(d.path / std::string("m").append(std::to_string(i)).append(std::string(100, 'x')), 0);
    for (const int from : {1, 2, 3, 6, 12}) {
        const FailingReads failing(from, true);
        EXPECT_THROW(open_dir(drive_form(d.path.string())), std::bad_alloc) << from;
        const Fd fd{::open(d.path.c_str(), O_RDONLY | O_DIRECTORY)};
        EXPECT_THROW(names_by_ranges(fd.get(), 4), std::bad_alloc) << from;
    }
}

TEST(Snapshot, StatusQueriesRunWhileMoreBlocksAreRead)
{
    // Blocks are handed over one by one while more are added, as the directory reader does.
    TempDir d;
    const int n = 12000;
    for (int i = 0; i < n; ++i)
        write(d.path / std::string("x").append(std::to_string(i)), static_cast<std::size_t>(i % 13));
    const Fd fd{::open(d.path.c_str(), O_RDONLY | O_DIRECTORY)};
    Snapshot snap;
    {
        StatusPass pass(fd.get());
        for (int i = 0; i < n; ++i)
            pass.added(detail::append(snap, std::string("x").append(std::to_string(i))));
        pass.finish();
    }
    ASSERT_EQ(snap.size(), static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const Entry e = snap.listed(static_cast<std::size_t>(i));
        ASSERT_EQ(e.name, std::string("x").append(std::to_string(i)));
        ASSERT_EQ(e.size, static_cast<std::uint64_t>(i % 13)) << i;
        ASSERT_EQ(e.attrs, attr_archive) << i;
    }
}

TEST(Snapshot, WhatCannotBeOpened)
{
    TempDir d;
    write(d.path / "file", 1);
    EXPECT_FALSE(open_dir(drive_form((d.path / "missing").string())));
    EXPECT_FALSE(open_dir(drive_form((d.path / "file").string())));
    EXPECT_FALSE(open_dir("d:\\"));
}

TEST(Files, ReadWholeText)
{
    TempDir d;
    std::ofstream(d.path / "kw.ini") << "line one\r\nline two";
    EXPECT_EQ(read_text_file((d.path / "kw.ini").string()), "line one\r\nline two");
    EXPECT_FALSE(read_text_file((d.path / "none.ini").string()));
}

TEST(Files, OnlyRegularFilesAndOnlyTheirFirstMebibyte)
{
    TempDir d;
    ASSERT_EQ(::mkfifo((d.path / "fifo").c_str(), 0644), 0);  // would block until a writer came
    fs::create_directory(d.path / "dir");
    for (const char* path : {"fifo", "dir"})
        EXPECT_FALSE(read_text_file((d.path / path).string())) << path;
    EXPECT_FALSE(read_text_file("/dev/zero"));
    write(d.path / "large", 3 << 20);
    const std::optional<std::string> text = read_text_file((d.path / "large").string());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->size(), 1u << 20);
}

TEST(Snapshot, NamesOverManySlabsEachOnce)
{
    // Names of every length up to the longest, in far more than one slab of the arena: each is
    // listed once and whole, wherever the slabs and blocks begin.
    Snapshot snap;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < 3000; ++i) {
        std::string n = std::to_string(i) + "-";
        n.append(i == 0 ? Block::max_name - n.size() : (i * 7919) % 40000, static_cast<char>('a' + i % 26));
        names.push_back(n);
        detail::add(snap, n, attr_archive, i, 0);
    }
    ASSERT_EQ(snap.size(), names.size());
    for (std::size_t k = 0; k < names.size(); ++k) {
        const Entry e = snap.listed(k);
        ASSERT_EQ(e.name, names[k]) << k;
        ASSERT_EQ(e.size, k);
    }
}

TEST(Snapshot, BlocksFilledApartTakeTheNextIndexes)
{
    // Three threads' fillers, names of many lengths (their slabs fill while a block is open), full
    // blocks taken in as they fill, then the last of each copied entry by entry, as the readers of
    // ranges do: every name once under the index it came to, with its kind; "." inside a block taken
    // whole, ".." among the copied ones.
    Snapshot snap;
    const std::span<Filler> fillers = detail::fillers(snap, 3);
    std::vector<std::pair<std::string, Kind>> added;  // by index
    const auto adopt = [&](std::unique_ptr<Block> full) {
        const Block& b = detail::adopt(snap, std::move(full));
        ASSERT_EQ(snap.size() % Block::capacity, 0u);
        for (std::size_t i = 0; i < b.count; ++i)
            added.emplace_back(std::string{b.name(i)}, b.kinds[i]);
    };
    for (std::size_t i = 0; i < 7000; ++i) {
        std::string n = i == 4000 ? "." : i == 6998 ? ".." : std::to_string(i) + "-";
        if (n.size() > 2)
            n.append((i * 7919) % 3000, static_cast<char>('a' + i % 26));
        const Kind kind = i % 3 == 0 ? Kind::directory : i % 3 == 1 ? Kind::other : Kind::unknown;
        if (std::unique_ptr<Block> full = fillers[i % 3].add(n, kind))
            adopt(std::move(full));
    }
    for (Filler& f : fillers) {
        ASSERT_TRUE(f.block);
        for (std::size_t i = 0; i < f.block->count; ++i) {
            detail::append(snap, f.block->name(i), f.block->kinds[i]);
            added.emplace_back(std::string{f.block->name(i)}, f.block->kinds[i]);
        }
        f.block.reset();
    }
    ASSERT_EQ(snap.size(), 7000u);
    ASSERT_EQ(added.size(), 7000u);
    std::set<std::string> names;
    for (std::uint32_t i = 0; i < snap.size(); ++i) {
        ASSERT_EQ(snap.name_of(i), added[i].first) << i;
        ASSERT_EQ(snap.kind_of(i), added[i].second) << i;
        EXPECT_TRUE(names.insert(added[i].first).second) << i;
    }
    ASSERT_NE(snap.dots()[0], Snapshot::no_entry);
    ASSERT_NE(snap.dots()[1], Snapshot::no_entry);
    EXPECT_LT(snap.dots()[0], 6 * Block::capacity) << "in a block taken whole";
    EXPECT_GE(snap.dots()[1], 6 * Block::capacity) << "among the copied ones";
    EXPECT_EQ(snap.name_of(snap.dots()[0]), ".");
    EXPECT_EQ(snap.name_of(snap.dots()[1]), "..");
}

TEST(Process, OwnPathAndCurrentDirectory)
{
    const std::string exe = executable_path();
    EXPECT_TRUE(exe.starts_with("/")) << exe;
    EXPECT_TRUE(exe.ends_with("/platform_tests")) << exe;
    EXPECT_TRUE(fs::equivalent(exe, "/proc/self/exe")) << exe;
    EXPECT_EQ(current_directory(), fs::current_path().string());
}

namespace {

// A local time as "yyyy-mm-dd hh:mm:ss", or "?" for none.
std::string text_of(const std::optional<LocalTime>& t)
{
    if (!t)
        return "?";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t->year, t->month, t->day, t->hour, t->minute,
                  t->second);
    return buf;
}

}  // namespace

TEST(Process, OnlyTheMainThreadTakesSignals)
{
    // Every thread of the pool blocks every signal, so that a Ctrl+C or a stop at a prompt runs its
    // handler on the main thread, whose mask stays as it was.
    sigset_t main_before, main_after;
    ASSERT_EQ(::pthread_sigmask(SIG_SETMASK, nullptr, &main_before), 0);
    sigset_t in_pool;
    sigemptyset(&in_pool);
    {
        exec::Tasks task;
        ASSERT_TRUE(task.start([&in_pool] { ::pthread_sigmask(SIG_SETMASK, nullptr, &in_pool); }));
    }
    ASSERT_EQ(::pthread_sigmask(SIG_SETMASK, nullptr, &main_after), 0);
    for (const int signal : {SIGINT, SIGQUIT, SIGTERM, SIGTSTP, SIGCONT, SIGWINCH, SIGHUP}) {
        EXPECT_EQ(sigismember(&in_pool, signal), 1) << strsignal(signal);
        EXPECT_EQ(sigismember(&main_after, signal), sigismember(&main_before, signal)) << strsignal(signal);
    }
}

TEST(Time, ASummerTimeOfOneDayIsSeenWhenAYearIsLearntAtATime)
{
    // Enough other days first that the year of the day is learnt whole.
    const char* old = std::getenv("TZ");
    const std::string saved = old != nullptr ? old : "";
    ::setenv("TZ", "CCC0DDD,J100/1,J100/23", 1);
    ::tzset();
    for (std::int64_t day = 0; day < static_cast<std::int64_t>(tuning::days_learnt_alone) + 10; ++day)
        static_cast<void>(local_time(1735689600 + day * 86400));  // from 2025-01-01 on
    EXPECT_EQ(text_of(local_time(1807358400)), "2027-04-10 13:00:00");
    EXPECT_EQ(text_of(local_time(1807444800)), "2027-04-11 12:00:00");
    if (old != nullptr)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

TEST(Time, LocalTimeFollowsTz)
{
    const char* old = std::getenv("TZ");
    const std::string saved = old != nullptr ? old : "";
    const struct {
        const char* tz;
        std::int64_t t;
        const char* text;
    } rows[] = {
        {"UTC0", 1704067200, "2024-01-01 00:00:00"},
        {"CET-1", 1704067200, "2024-01-01 01:00:00"},
        // A summer time that begins and ends on one day: both midnights say standard time.
        {"AAA0BBB,J100/1,J100/23", 1807317000, "2027-04-10 00:30:00"},
        {"AAA0BBB,J100/1,J100/23", 1807358400, "2027-04-10 13:00:00"},
        {"AAA0BBB,J100/1,J100/23", 1807396200, "2027-04-10 22:30:00"},
        {"UTC0", 0, "1970-01-01 00:00:00"},
        {"UTC0", 1696932610, "2023-10-10 10:10:10"},
        {"UTC0", 253402300799, "9999-12-31 23:59:59"},
        {"UTC0", -62167219200, "0000-01-01 00:00:00"},
        // No real date: a year past 9999 or before 0, and times the C library cannot convert.
        {"UTC0", 253402300800, "?"},
        {"UTC0", -62167219201, "?"},
        {"UTC0", 1000000000000000, "?"},
        {"UTC0", INT64_MAX, "?"},
        {"UTC0", INT64_MIN, "?"},
    };
    for (const auto& r : rows) {
        ::setenv("TZ", r.tz, 1);
        ::tzset();
        EXPECT_EQ(text_of(local_time(r.t)), r.text) << r.tz << " " << r.t;
    }
    if (old != nullptr)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

namespace {

// The local time as the C library gives it for t under the zone set now, as text_of writes it.
std::string library_text(std::int64_t t)
{
    const auto tt = static_cast<std::time_t>(t);
    struct tm tm {};
    char buf[64];
    // Four digits of year, or none.
    if (::localtime_r(&tt, &tm) == nullptr || tm.tm_year < -1900 || tm.tm_year > 9999 - 1900 ||
        ::strftime(buf, sizeof buf, "-%m-%d %H:%M:%S", &tm) == 0)
        return "?";
    return std::to_string(10000 + tm.tm_year + 1900).substr(1) + buf;
}

long offset_at(std::int64_t t)
{
    const auto tt = static_cast<std::time_t>(t);
    struct tm tm {};
    return ::localtime_r(&tt, &tm) != nullptr ? tm.tm_gmtoff : LONG_MIN;
}

}  // namespace

// The time is worked out from each day's offset rather than by the C library, so it must agree with
// the library everywhere: across every change of offset (to the second), in zones of half and quarter
// hours, negative summer time, a skipped day, rules written out in TZ, and a clock with leap seconds.
TEST(Time, LocalTimeAgreesWithTheCLibrary)
{
    const char* old = std::getenv("TZ");
    const std::string saved = old != nullptr ? old : "";
    const char* zones[] = {"UTC0",           "EST5EDT,M3.2.0,M11.1.0", "<+0530>-5:30",
                           "Europe/Berlin",  "America/New_York",       "Australia/Lord_Howe",
                           "Asia/Kathmandu", "America/St_Johns",       "Europe/Dublin",
                           "Pacific/Apia",   "right/Europe/Berlin"};
    std::string missing;
    for (const char* zone : zones) {
        if (std::strchr(zone, '/') != nullptr && !fs::exists(fs::path("/usr/share/zoneinfo") / zone)) {
            missing += std::string(" ") + zone;
            continue;
        }
        ::setenv("TZ", zone, 1);
        ::tzset();
        int wrong = 0;
        auto check = [&](std::int64_t t) {
            const std::string got = text_of(local_time(t));
            if (got != library_text(t) && ++wrong <= 5)
                ADD_FAILURE() << zone << " at " << t << ": " << got << " but the C library gives " << library_text(t);
        };
        // From 1890 (local mean times) to 2040, a stamp every 23 h 7 min 11 s, and each second around
        // every change of offset between two of them.
        constexpr std::int64_t step = 23 * 3600 + 7 * 60 + 11;
        long offset = offset_at(-2'524'521'600);
        for (std::int64_t t = -2'524'521'600; t < 2'208'988'800; t += step) {
            check(t);
            const long next = offset_at(t + step);
            if (std::exchange(offset, next) == next)
                continue;
            std::int64_t lo = t, hi = t + step;  // the change lies in (lo, hi]
            while (hi - lo > 1) {
                const std::int64_t mid = lo + (hi - lo) / 2;
                (offset_at(mid) == offset_at(lo) ? lo : hi) = mid;
            }
            for (std::int64_t u = hi - 2; u <= hi + 1; ++u)
                check(u);
        }
        for (const std::int64_t t : {std::int64_t{-62167219200}, std::int64_t{253402300799}, std::int64_t{-1}})
            check(t);
    }
    if (old != nullptr)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
    if (!missing.empty())
        GTEST_SKIP() << "no zone files (tzdata) for" << missing;
}

TEST(Time, ThreadsMeetingTheSameDaysAtOnceAgree)
{
    // The first days met are learnt alone, by one thread at a time while the others learn their
    // years, then each year by the first thread that needs it while the others wait for it: many
    // threads on stamps spread over 150 years, in a zone none has met yet, all agree with the C library.
    const char* old = std::getenv("TZ");
    const std::string saved = old != nullptr ? old : "";
    ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    ::tzset();
    std::vector<std::int64_t> stamps;
    for (std::int64_t i = 0; i < 40'000; ++i)
        stamps.push_back(-2'524'521'600 +
                         static_cast<std::int64_t>((static_cast<std::uint64_t>(i) * 2'654'435'761u) % 4'733'510'400u));
    std::vector<std::string> expected;
    for (const std::int64_t t : stamps)
        expected.push_back(library_text(t));
    std::atomic<int> wrong{0};
    {
        std::vector<std::jthread> threads;
        for (int k = 0; k < 8; ++k)
            threads.emplace_back([&, k] {
                for (std::size_t i = static_cast<std::size_t>(k); i < stamps.size(); i += 8)
                    wrong += text_of(local_time(stamps[i])) != expected[i];
            });
    }
    if (old != nullptr)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
    EXPECT_EQ(wrong, 0);
}

namespace {

// Samba's user.DOSATTRIB of a version: the "0x%x" text, the u16 version and level, then from a
// four-byte boundary the fields, the attribute first in version 1 and second in the others.
std::vector<unsigned char> samba_value(int version, std::uint32_t attrib, const std::string& text)
{
    std::vector<unsigned char> v(text.begin(), text.end());
    v.push_back(0);
    if (version == 0)
        return v;  // the oldest form: the text alone
    while (v.size() % 2 != 0)
        v.push_back(0);
    for (int half : {version, version})
        v.insert(v.end(), {static_cast<unsigned char>(half), 0});
    while (v.size() % 4 != 0)
        v.push_back(0);
    const std::uint32_t fields[] = {version == 1 ? attrib : 0xFFFFFFFFu, version == 1 ? 0u : attrib, 7, 8};
    for (std::uint32_t f : fields)
        for (int shift = 0; shift < 32; shift += 8)
            v.push_back(static_cast<unsigned char>(f >> shift));
    return v;
}

// Version 3 with the valid flags clear: Samba's own parser takes the attribute all the same.
std::vector<unsigned char> samba_without_valid_flags()
{
    std::vector<unsigned char> v = samba_value(3, 0x07, "0x7");
    std::fill(v.begin() + 8, v.begin() + 12, 0);  // after "0x7", NUL, version and level
    return v;
}

std::optional<std::uint32_t> decode(DosSource source, const std::vector<unsigned char>& v)
{
    return decode_dos(source, {v.data(), v.size()});
}

std::vector<unsigned char> first_bytes(std::vector<unsigned char> v, std::size_t n)
{
    v.resize(n);
    return v;
}

std::vector<unsigned char> host_u32(std::uint32_t x)
{
    std::vector<unsigned char> v(4);
    std::memcpy(v.data(), &x, 4);
    return v;
}

}  // namespace

TEST(DosAttrs, EachSourcesFormat)
{
    const struct {
        DosSource source;
        std::vector<unsigned char> value;
        std::optional<std::uint32_t> bits;
    } rows[] = {
        {DosSource::ntfs3, {0x27}, 0x27},
        {DosSource::ntfs3, {0x27, 0}, std::nullopt},
        {DosSource::ntfs3, {}, std::nullopt},
        {DosSource::ntfs3g, {0, 0, 0, 0x07}, 0x07},
        {DosSource::ntfs3g, {0, 0, 0x07}, std::nullopt},
        {DosSource::cifs, host_u32(0x22), 0x22},
        {DosSource::cifs, {1, 2}, std::nullopt},
        {DosSource::cifs, host_u32(0), std::nullopt},  // SMB1 with UNIX extensions: no bits to give
        {DosSource::cifs, host_u32(0x80), 0x80},       // a plain file
        {DosSource::fat_ioctl, host_u32(0x21), 0x21},
        {DosSource::fat_ioctl, host_u32(0), 0},
        {DosSource::samba, samba_value(0, 0, "0x23"), 0x23},
        {DosSource::samba, samba_value(1, 0x21, "0x21"), 0x21},
        {DosSource::samba, samba_value(2, 0x06, "0x6"), 0x06},
        {DosSource::samba, samba_value(3, 0x27, "0x27"), 0x27},
        {DosSource::samba, samba_value(4, 0x02, ""), 0x02},
        {DosSource::samba, samba_value(5, 0x01, ""), 0x01},
        {DosSource::samba, samba_value(0, 0, "0xzz"), std::nullopt},
        {DosSource::samba, samba_value(6, 0x01, "0x1"), std::nullopt},  // no such version
        {DosSource::samba, {'0', 'x', '1'}, 0x1},                       // Samba 3.0: no NUL
        {DosSource::samba, {'0', 'x'}, std::nullopt},
        {DosSource::samba, samba_without_valid_flags(), 0x07},  // the flags qualify the times: Samba takes it
        {DosSource::samba, first_bytes(samba_value(3, 1, "0x1"), 14), std::nullopt},  // cut before the attribute
    };
    for (std::size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(decode(rows[i].source, rows[i].value), rows[i].bits) << "row " << i;
    // R, H, S and A from the bits; D from the file type; bits above 0x20 do not count.
    EXPECT_EQ(with_dos_bits(attr_archive, 0x07), attr_readonly | attr_hidden | attr_system);
    EXPECT_EQ(with_dos_bits(attr_directory, 0x30), attr_directory | attr_archive);
    EXPECT_EQ(with_dos_bits(attr_archive, 0x10), 0);
    EXPECT_EQ(with_dos_bits(attr_archive, 0xFFC0), 0);
}

TEST(DosAttrs, SambasAttributeOnALocalDisk)
{
    TempDir d;
    const struct {
        const char* name;
        std::vector<unsigned char> value;  // empty: none
        std::uint8_t attrs;
    } rows[] = {
        {"bare", samba_value(0, 0, "0x3"), attr_readonly | attr_hidden},
        {"v1", samba_value(1, 0x21, "0x21"), attr_readonly | attr_archive},
        {"v2", samba_value(2, 0x04, "0x4"), attr_system},
        {"v3", samba_value(3, 0x27, "0x27"), attr_readonly | attr_hidden | attr_system | attr_archive},
        {"v4", samba_value(4, 0x02, ""), attr_hidden},
        {"v5", samba_value(5, 0x20, ""), attr_archive},
        {"garbage", {'x', 'y'}, attr_archive},
        {"wrong-version", samba_value(9, 0x07, "0x7"), attr_archive},
        {"cut", {'0', 'x', '7', 0, 3, 0}, attr_archive},
        {"none", {}, attr_archive},
        {".dotted", samba_value(3, 0x20, "0x20"), attr_hidden | attr_archive},  // hide dot files
    };
    for (const auto& r : rows) {
        write(d.path / r.name, 1);
        if (!r.value.empty() &&
            ::setxattr((d.path / r.name).c_str(), "user.DOSATTRIB", r.value.data(), r.value.size(), 0) != 0)
            GTEST_SKIP() << "this file system keeps no user attributes";
    }
    const auto snap = open_dir(d.path.string());
    ASSERT_TRUE(snap);
    std::map<std::string, std::uint8_t> got;
    std::map<std::string, bool> from_disk;
    for (std::size_t k = 0; k < snap->size(); ++k) {
        got[std::string{snap->listed(k).name}] = snap->listed(k).attrs;
        from_disk[std::string{snap->listed(k).name}] = snap->listed(k).dos;
    }
    for (const auto& r : rows)
        EXPECT_EQ(got[r.name], r.attrs) << r.name;
    EXPECT_EQ(got["."], attr_directory);  // never asked
    // Where the attribute gave the flags, the entry says so; where the mode made them, not.
    EXPECT_TRUE(from_disk["v3"]);
    EXPECT_TRUE(from_disk["bare"]);
    EXPECT_FALSE(from_disk["garbage"]);
    EXPECT_FALSE(from_disk["none"]);
}

TEST(DosAttrs, AFatDiskThatNamesItselfNowhereIsStillAskedForItsBits)
{
    // vfat fails fstatfs on a bad sector of its allocation table (it counts the free clusters), and
    // the mount table may not be readable: FAT's own question of the folder still names the disk.
    if (::access("/sbin/mkfs.vfat", X_OK) != 0)
        GTEST_SKIP() << "dosfstools is not installed (Debian: dosfstools)";
    TempDir d;
    const fs::path image = d.path / "fat.img", mnt = d.path / "mnt";
    fs::create_directory(mnt);
    ASSERT_EQ(
        std::system(
            ("truncate -s 16M " + image.string() + " && mkfs.vfat " + image.string() + " > /dev/null 2>&1").c_str()),
        0);
    if (std::system(("mount -o loop " + image.string() + " " + mnt.string() + " > /dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "no FAT disk can be mounted here (it needs root, a loop device and the kernel's vfat)";
    write(mnt / "hs", 1);
    {
        const Fd f{::open((mnt / "hs").c_str(), O_RDONLY)};
        std::uint32_t bits = 0x06;  // hidden and system
        EXPECT_EQ(::ioctl(f.get(), FAT_IOCTL_SET_ATTRIBUTES, &bits), 0);
    }
    {
        const struct Failing {
            Failing()
            {
                disk_stat = [](int, struct statfs*) {
                    errno = EIO;
                    return -1;
                };
                mount_type_of = [](int) { return std::optional<std::string>{}; };
            }
            ~Failing()
            {
                disk_stat = stat_before;
                mount_type_of = type_before;
            }
            int (*stat_before)(int, struct statfs*) = disk_stat;
            std::optional<std::string> (*type_before)(int) = mount_type_of;
        } failing;
        const Fd dir{::open(mnt.c_str(), O_RDONLY | O_DIRECTORY)};
        EXPECT_EQ(dos_source(dir.get()), DosSource::fat_ioctl);
        const std::optional<Snapshot> snap = open_dir(mnt.string());
        ASSERT_TRUE(snap);
        bool seen = false;
        for (std::size_t k = 0; k < snap->size(); ++k)
            if (snap->listed(k).name == "hs") {
                seen = true;
                EXPECT_EQ(snap->listed(k).attrs & (attr_hidden | attr_system | attr_readonly),
                          attr_hidden | attr_system);
                EXPECT_TRUE(snap->listed(k).dos);
            }
        EXPECT_TRUE(seen);
    }
    EXPECT_EQ(std::system(("umount " + mnt.string()).c_str()), 0);
}

TEST(DosAttrs, NtfsThroughNtfs3g)
{
    if (::access("/sbin/mkntfs", X_OK) != 0 || ::access("/bin/ntfs-3g", X_OK) != 0)
        GTEST_SKIP() << "ntfs-3g is not installed (Debian: ntfs-3g)";
    TempDir d;
    const fs::path image = d.path / "ntfs.img", mnt = d.path / "mnt";
    fs::create_directory(mnt);
    ASSERT_EQ(
        std::system(
            ("truncate -s 16M " + image.string() + " && mkntfs -F -Q " + image.string() + " > /dev/null 2>&1").c_str()),
        0);
    if (std::system(("ntfs-3g " + image.string() + " " + mnt.string() + " > /dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "FUSE cannot mount here (no /dev/fuse, or no right to mount)";
    const struct {
        const char* name;
        std::uint32_t bits;
        std::uint8_t attrs;
    } rows[] = {
        {"r", 0x01, attr_readonly},
        {"h", 0x02, attr_hidden},
        {"s", 0x04, attr_system},
        {"a", 0x20, attr_archive},
        {"rhs", 0x07, attr_readonly | attr_hidden | attr_system},
        {"all", 0x27, attr_readonly | attr_hidden | attr_system | attr_archive},
    };
    for (const auto& r : rows) {
        write(mnt / r.name, 1);
        const unsigned char be[4] = {0, 0, 0, static_cast<unsigned char>(r.bits)};
        EXPECT_EQ(::setxattr((mnt / r.name).c_str(), "system.ntfs_attrib_be", be, 4, 0), 0) << r.name;
    }
    fs::create_directory(mnt / "sub");
    const auto snap = open_dir(mnt.string());
    std::map<std::string, std::uint8_t> got;
    if (snap)
        for (std::size_t k = 0; k < snap->size(); ++k)
            got[std::string{snap->listed(k).name}] = snap->listed(k).attrs;
    {
        // Named by the mount table as well, as a far disk is.
        const Fd dir(::open(mnt.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        EXPECT_EQ(dos_source(dir.get(), true), DosSource::ntfs3g);
    }
    EXPECT_EQ(std::system(("umount " + mnt.string()).c_str()), 0);
    ASSERT_TRUE(snap);
    for (const auto& r : rows)
        EXPECT_EQ(got[r.name], r.attrs) << r.name;
    EXPECT_EQ(got["sub"] & attr_directory, attr_directory);
}

TEST(DosAttrs, TheMountTableNamesTheDisk)
{
    const struct {
        std::string_view type;
        std::optional<DosSource> source;  // nullopt: the directory is asked
    } types[] = {
        {"vfat", DosSource::fat_ioctl}, {"exfat", DosSource::fat_ioctl}, {"ntfs3", DosSource::ntfs3},
        {"smb3", DosSource::cifs},      {"ext4", DosSource::samba},      {"fuse.sshfs", DosSource::none},
        {"fuseblk", std::nullopt},      {"fuse.ntfs-3g", std::nullopt},  {"proc", DosSource::none},
    };
    for (const auto& t : types)
        EXPECT_EQ(source_of_type(t.type), t.source) << t.type;

    // Optional fields before the separator, a path with a blank and a dash in it, an id that begins
    // another.
    const std::string_view table =
        "22 1 0:20 / /proc rw - proc proc rw\n"
        "2 1 8:1 / / rw shared:1 master:3 - ext4 /dev/sda1 rw\n"
        "51 2 0:44 / /mnt/a\\040-\\040b rw,nosuid - fuse.sshfs u@h:/x rw\n";
    EXPECT_EQ(type_in_mount_table(table, "2"), "ext4");
    EXPECT_EQ(type_in_mount_table(table, "51"), "fuse.sshfs");
    EXPECT_EQ(type_in_mount_table(table, "22"), "proc");
    EXPECT_EQ(type_in_mount_table(table, "5"), std::nullopt);

    // This machine's own: the kernel's tables agree with fstatfs.
    const Fd proc(::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    EXPECT_EQ(mount_type(proc.get()), "proc");
    TempDir d;
    const Fd dir(::open(d.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    EXPECT_EQ(dos_source(dir.get(), true), dos_source(dir.get(), false)) << mount_type(dir.get()).value_or("?");
}

TEST(DosAttrs, ImmutableIsReadOnly)
{
    TempDir d;
    write(d.path / "fixed", 1);
    if (std::system(("chattr +i " + (d.path / "fixed").string() + " 2> /dev/null").c_str()) != 0)
        GTEST_SKIP() << "chattr +i is not possible here (needs root and a file system that keeps it)";
    const auto snap = open_dir(d.path.string());
    EXPECT_EQ(std::system(("chattr -i " + (d.path / "fixed").string()).c_str()), 0);
    ASSERT_TRUE(snap);
    for (std::size_t k = 0; k < snap->size(); ++k) {
        if (snap->listed(k).name == "fixed") {
            EXPECT_EQ(snap->listed(k).attrs, attr_archive | attr_readonly);
        }
    }
}

TEST(DosAttrs, SambasAttributeIsLookedForOnTheFirstEntriesOnly)
{
    // Later entries carry it only: the first 128 say the folder keeps none, and it is not asked
    // for again, whichever thread comes first. One early entry with it, and all are asked.
    TempDir d;
    for (int i = 0; i < 3000; ++i)
        write(d.path / std::string("f").append(std::to_string(i)), 0);
    std::vector<std::string> read_order;
    {
        DirStream stream{d.path.c_str()};
        while (const dirent* e = stream.next())
            read_order.emplace_back(e->d_name);
    }
    const std::vector<unsigned char> rhs = samba_value(3, 0x07, "0x7");
    for (std::size_t i = 200; i < read_order.size(); ++i)
        if (::setxattr((d.path / read_order[i]).c_str(), "user.DOSATTRIB", rhs.data(), rhs.size(), 0) != 0)
            GTEST_SKIP() << "this file system keeps no user attributes";
    const auto count_rhs = [&d] {
        const auto snap = open_dir(d.path.string());
        int n = 0;
        for (std::size_t k = 0; k < snap->size(); ++k)
            n += snap->listed(k).attrs == (attr_readonly | attr_hidden | attr_system);
        return n;
    };
    for (int run = 0; run < 3; ++run)
        EXPECT_EQ(count_rhs(), 0) << run;
    std::size_t early = 10;
    while (read_order[early] == "." || read_order[early] == "..")
        ++early;
    ASSERT_EQ(::setxattr((d.path / read_order[early]).c_str(), "user.DOSATTRIB", rhs.data(), rhs.size(), 0), 0);
    EXPECT_EQ(count_rhs(), static_cast<int>(read_order.size() - 200 + 1));
}

TEST(DosAttrs, AProbeGivenUpKeepsNoOneWaiting)
{
    // The statuses are given up (memory ran out) before the first entries are all done: a worker on a
    // later entry, waiting to know whether to ask, goes on.
    SambaProbe probe;
    for (std::size_t i = 0; i < SambaProbe::first_entries / 2; ++i)
        probe.done(i, false);
    std::atomic<bool> answered{false};
    std::thread later([&] {
        probe.worth_asking(SambaProbe::first_entries + 5);
        answered = true;
    });
    probe.give_up();
    later.join();
    EXPECT_TRUE(answered);
}

namespace {

// Runs child in a process of its own whose standard output is the write end of a pipe (filled first
// when full, so that it takes nothing more); what the child wrote, and the signal that ended it, or -1
// when it did not end within ten seconds.
std::pair<std::string, int> in_child(bool full, void (*child)())
{
    int ends[2];
    if (::pipe(ends) != 0)
        return {"", -1};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(ends[1], STDOUT_FILENO);
        ::close(ends[0]);
        ::close(ends[1]);
        if (full) {
            ::fcntl(STDOUT_FILENO, F_SETFL, O_NONBLOCK);
            const char block[4096] = {};
            while (::write(STDOUT_FILENO, block, sizeof block) > 0) {
            }
            ::fcntl(STDOUT_FILENO, F_SETFL, 0);
        }
        child();
        ::_exit(0);
    }
    ::close(ends[1]);
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    pollfd p{pidfd, POLLIN, 0};
    const bool ended = ::poll(&p, 1, 10000) == 1;
    if (!ended)
        ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(pidfd);
    std::string out;
    ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
    char buf[4096];
    for (ssize_t n; (n = ::read(ends[0], buf, sizeof buf)) > 0;)
        out.append(buf, static_cast<std::size_t>(n));
    ::close(ends[0]);
    return {out, ended && WIFSIGNALED(status) ? WTERMSIG(status) : -1};
}

int signal_to_raise = 0;

}  // namespace

TEST(Signals, EverySignalThatEndsTheRunWritesTheResetFirst)
{
    // Those a user or the system sends from outside; the run ends by each as it would have.
    for (int sig : {SIGINT, SIGTERM, SIGQUIT, SIGHUP, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF,
                    SIGPIPE, SIGRTMIN, SIGRTMAX}) {
        signal_to_raise = sig;
        const auto [out, ended_by] = in_child(false, [] {
            platform::write_on_interrupt("RESET");
            ::raise(signal_to_raise);
        });
        EXPECT_EQ(ended_by, sig) << strsignal(sig);
        EXPECT_EQ(out, "RESET") << strsignal(sig);
    }
}

TEST(Signals, AnOutputThatTakesNothingDoesNotHoldTheEnd)
{
    // Standard output full (a terminal stopped with Ctrl+S, or not read): the reset is dropped and
    // the signal ends the run at once.
    const auto [out, ended_by] = in_child(true, [] {
        platform::write_on_interrupt("RESET");
        ::raise(SIGTERM);
    });
    EXPECT_EQ(ended_by, SIGTERM);
    EXPECT_EQ(out.find("RESET"), std::string::npos);
}
