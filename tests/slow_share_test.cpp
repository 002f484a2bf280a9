// The real kw on a slow share: a FUSE mirror that waits in every status query. Its statuses are then
// asked for one entry at a time by many workers, and the listing must be the one of the folder itself.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/installed.h"
#include "support/terminal.h"

namespace fs = std::filesystem;
using namespace e2e;

namespace {

[[maybe_unused]] constexpr const char* no_slowfs =
    "slowfs was not built: it needs libfuse3's development files (Debian: libfuse3-dev)";

#ifdef KW_SLOWFS
// The source mirrored at a mount point for as long as it lives.
struct SlowShare {
    TempDir mount;
    bool mounted = false;
    std::string why;  // why it could not be mounted

    SlowShare(const fs::path& source, unsigned delay_us, std::vector<std::string> options = {})
    {
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            why = "/dev/fuse cannot be used here";
            return;
        }
        std::vector<std::string> args{
            source.string(),  mount.path.string(), "-o", "delay_us=" + std::to_string(delay_us), "-o",
            "max_threads=128"};
        for (std::string& o : options) {
            args.push_back("-o");
            args.push_back(std::move(o));
        }
        const Result r = run(KW_SLOWFS, args);
        mounted = r.status == 0;
        if (!mounted)
            why = "slowfs could not mount: " + r.err;
    }
    ~SlowShare()
    {
        if (mounted &&
            run("/bin/sh", {"-c", "fusermount3 -u \"$0\" || umount \"$0\"", mount.path.string()}).status != 0)
            ADD_FAILURE() << "could not unmount " << mount.path;
    }
};
#endif

}  // namespace

TEST(SlowShare, ListsWhatTheFolderItselfShows)
{
#ifndef KW_SLOWFS
    GTEST_SKIP() << no_slowfs;
#else
    const TempDir source;
    const fs::path d = source.path / "share";
    fs::create_directories(d / "sub");
    fs::create_directory(d / ".hidden");
    fs::create_directory_symlink("sub", d / "linkdir");
    fs::create_symlink("nowhere", d / "dangling");
    write_file(d / "a.exe", std::string(1234, 'x'));
    sparse_file(d / "big.dat", 5ull << 30);
    write_file(d / "readme.txt", "hello");
    fs::permissions(d / "readme.txt", fs::perms::owner_read);
    // Names enough to need several blocks and, at 250 bytes each, more than one slab of names: the
    // names of a block move while its first entries are being queried.
    for (int i = 0; i < 4500; ++i) {
        std::string name = std::string("n").append(std::to_string(i)).append("-");
        name.append(250 - name.size(), static_cast<char>('a' + i % 26));
        write_file(d / (i % 7 == 0 ? name.substr(0, 249) + ".TXT" : name),
                   std::string(static_cast<std::size_t>(i % 50), 'z'));
    }

    // The folder is the share's root, as a mount point is listed: its ".." is the disk's below, which
    // answers at once while every other entry waits.
    const SlowShare share(d, 300);
    if (!share.mounted)
        GTEST_SKIP() << share.why;
    const Installed kw;
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"-d"}}) {
        const Result direct = kw(args, {.cwd = d});
        const Result shared = kw(args, {.cwd = share.mount.path});
        ASSERT_EQ(direct.status, 0);
        EXPECT_EQ(shared.status, 0);
        EXPECT_EQ(shared.err, "");
        EXPECT_EQ(shared.out.size(), direct.out.size());
        EXPECT_TRUE(shared.out == direct.out) << "the listings through the share and of the folder differ";
    }
#endif
}

TEST(SlowShare, AFolderThatFailsPartWayIsAFailure)
{
#ifndef KW_SLOWFS
    GTEST_SKIP() << no_slowfs;
#else
    // The share answers the first 30 entries, then every further read with EIO: the entries read are
    // listed in order, then the reason, and the run fails, in either edition's words.
    const TempDir source;
    const fs::path d = source.path / "share";
    fs::create_directories(d);
    for (int i = 0; i < 200; ++i)
        write_file(d / (std::string("f").append(std::to_string(1000 + i)).append(".txt")), "");
    const SlowShare share(source.path, 0, {"fail_after=30"});
    if (!share.mounted)
        GTEST_SKIP() << share.why;
    const std::string dir = (share.mount.path / "share").string();
    const struct {
        const char* program;
        const char* name;
        const std::string* ini;
        const char* ini_name;
        const char* before;
        const char* after;
    } rows[] = {
        {KW_BIN, "kw", &config, "kw.ini", "The directory  ", "  could not be read to its end: Input/output error"},
        {KV_BIN, "kv", &german_config, "kv.ini", "Das Verzeichnis  ",
         "  konnte nicht bis zum Ende gelesen werden: Input/output error"},
    };
    for (const auto& r : rows) {
        const Installed program(r.program, r.name, r.ini, r.ini_name);
        const Result plain = program({dir}, {}, true);
        EXPECT_EQ(plain.status, 1) << r.name;
        EXPECT_EQ(plain.err,
                  std::string(r.name).append(": ").append(r.before).append(dir).append(r.after).append("\n"));
        std::vector<std::string> lines;
        for (std::size_t at = 0; at < plain.out.size();) {
            const std::size_t end = plain.out.find('\n', at);
            lines.push_back(plain.out.substr(at, end - at));
            at = end == std::string::npos ? plain.out.size() : end + 1;
        }
        EXPECT_EQ(lines.size(), 30u) << r.name << ": the 30 entries read\n" << plain.out;
        EXPECT_TRUE(std::is_sorted(lines.begin() + 2, lines.end(), [](const std::string& a, const std::string& b) {
            return a.substr(a.find("f1")) < b.substr(b.find("f1"));
        })) << plain.out;
        // On the screen: the message after the lines, in its colors, and the failure's status.
        const Result screen = program({dir});
        EXPECT_EQ(screen.status, 1) << r.name;
        EXPECT_EQ(screen.err, "");
        const std::size_t at = screen.out.find(r.before);
        EXPECT_NE(at, std::string::npos) << screen.out;
        EXPECT_NE(screen.out.find(r.after, at), std::string::npos) << screen.out;
        EXPECT_LT(screen.out.rfind(".txt"), at) << "the message after the lines";
    }
#endif
}

TEST(SlowShare, TheFirstPageComesBeforeTheStatusesOfLaterEntries)
{
#ifndef KW_SLOWFS
    GTEST_SKIP() << no_slowfs;
#else
    // The share holds back the status of every entry named "late" until it is told: the first page
    // needs none of them, and is on the screen before they come; the next pages follow once they do.
    const TempDir source;
    const fs::path d = source.path / "share";
    fs::create_directories(d / "sub");
    for (int i = 0; i < 2000; ++i) {
        const std::string n = std::to_string(i);
        write_file(d / (std::string(i < 100 ? "a" : "late").append(4 - n.size(), '0').append(n)), "");
    }
    const SlowShare share(source.path, 0, {"hold_match=late"});
    if (!share.mounted)
        GTEST_SKIP() << share.why;
    const Installed kw;
    const std::string dir = (share.mount.path / "share").string();
    // Listed once whole first: FUSE looks up a name it has not seen with the directory locked, which
    // would hold the reading itself.
    ASSERT_EQ(kw({dir}, {}, true).status, 0);
    write_file(source.path / ".hold", "");
    Terminal term(kw.exe, {dir}, 25, 80);
    const std::string prompt = "Press any key to continue or  ESC  to quit.  (Help: kw -h)";
    const bool early = term.wait_for(prompt, 1, 60s);
    fs::remove(source.path / ".hold");  // on every way on, nothing stays held
    ASSERT_TRUE(early) << "no first page while later statuses were held back";
    EXPECT_EQ(term.row(0), "       DIR  ____D  .");
    EXPECT_EQ(term.row(3), "         0  ___A_  a0000");
    EXPECT_EQ(term.row(22), "         0  ___A_  a0019");
    // The last page comes once the share has answered the rest.
    bool at_prompt = true;
    for (int page = 2; !term.wait_for("late1999", 1, 0ms); ++page) {
        ASSERT_TRUE(term.wait_raw());
        term.type(" ");
        at_prompt = term.wait_for(prompt, page, 60s);
        ASSERT_TRUE(at_prompt || term.wait_for("late1999", 1, 0ms)) << "page " << page;
    }
    // A last page that is full has a prompt too. A key typed before the program waits for it would
    // be swept away with what was typed ahead, and the program would wait for ever.
    if (at_prompt) {
        ASSERT_TRUE(term.wait_raw());
        term.type("\x1b");
    }
    EXPECT_EQ(term.wait_exit(60s), 0);
#endif
}

TEST(SlowShare, AWaitSaysWhatItWaitsForAndAKeyEndsItAtOnce)
{
#ifndef KW_SLOWFS
    GTEST_SKIP() << no_slowfs;
#else
    // The share holds the status of every entry named "held" until it is told, as a share that stopped
    // answering does: the listing says on the screen what it waits for, and a key gives the terminal
    // back at once, as it was, with the queries still held.
    const TempDir source;
    const fs::path d = source.path / "share";
    fs::create_directories(d);
    for (int i = 0; i < 10; ++i)
        write_file(d / std::string("held").append(std::to_string(i)), "");
    const SlowShare share(source.path, 0, {"hold_match=held"});
    if (!share.mounted)
        GTEST_SKIP() << share.why;
    const Installed kw;
    const std::string dir = (share.mount.path / "share").string();
    // Listed once whole first: FUSE looks up a name it has not seen with the directory locked, which
    // would hold the reading itself.
    ASSERT_EQ(kw({dir}, {}, true).status, 0);
    write_file(source.path / ".hold", "");
    const struct {
        std::vector<std::string> args;
        std::string_view key;
        int status;
        int row;  // where the line is: the last row, or inline the cursor's
    } rows[] = {
        {{dir}, "\x1b", 0, 24},
        {{dir}, "q", 0, 24},
        {{dir}, "\x03", 128 + SIGINT, 24},
        {{"--inline", dir}, "\x1b", 0, 0},
    };
    // The names read so far: as many as the share gave before it held the rest (FUSE may ask for
    // the statuses with the names).
    const std::string line = "Reading " + dir + ":  ";
    for (const auto& r : rows) {
        Terminal term(kw.exe, r.args, 25, 200);  // wide enough for the whole folder
        const bool shown = term.wait_for(line, 1, 30s) && term.wait_raw();
        EXPECT_TRUE(shown) << r.args[0] << " " << r.key;
        if (!shown)
            continue;
        EXPECT_EQ(term.row(r.row).substr(0, line.size()), line);
        EXPECT_NE(term.row(r.row).find(" statuses so far  (ESC: quit)"), std::string::npos) << term.row(r.row);
        term.type(r.key);
        // At once, the queries still held: the kernel ends the process only once the share answers them.
        EXPECT_TRUE(term.wait_restored()) << r.args[0] << " " << r.key;
        EXPECT_EQ(term.row(r.row), "") << "the line taken away";
        fs::remove(source.path / ".hold");
        EXPECT_EQ(term.wait_exit(30s), r.status) << r.args[0] << " " << r.key;
        write_file(source.path / ".hold", "");
    }
    fs::remove(source.path / ".hold");
#endif
}

TEST(SlowShare, AFirstPageOfAThousandRowsTakesAFewThreadsNotOneAnEntry)
{
#ifndef KW_SLOWFS
    GTEST_SKIP() << no_slowfs;
#else
    // Every status waits 5 ms: the first page's are asked for at once, on a ring or a few threads.
    const TempDir source;
    const fs::path d = source.path / "share";
    fs::create_directories(d);
    for (int i = 0; i < 2000; ++i)
        write_file(d / std::string("f").append(std::to_string(10000 + i)), "");
    const SlowShare share(source.path, 5000);
    if (!share.mounted)
        GTEST_SKIP() << share.why;
    const Installed kw;
    Terminal term(kw.exe, {(share.mount.path / "share").string()}, 1000, 80);
    ASSERT_TRUE(term.wait_for("Press any key", 1, 60s));
    // The program's threads, not the kernel's that wait for a ring's queries (iou-wrk).
    int threads = 0, kernels = 0;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(term.pid()) + "/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        ++(name.starts_with("iou-") ? kernels : threads);
    }
    EXPECT_GT(threads, 0);
    // A thread an entry would be a thousand; the pass's own workers for the rest, where the system
    // gives no ring, are some hundred more than the page's few.
    EXPECT_LE(threads, 500) << "threads at the first prompt, besides " << kernels << " of the kernel's";
    ASSERT_TRUE(term.wait_raw(60s));
    term.type("q");
    EXPECT_EQ(term.wait_exit(60s), 0);
#endif
}
