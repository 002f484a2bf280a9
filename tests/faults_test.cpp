// Faults found under attack: each must end in the program's own words, never in a crash, a hang, a
// wrong listing or a terminal left broken.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "support/installed.h"
#include "support/lines.h"

namespace fs = std::filesystem;
using namespace e2e;

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

const std::string missing_message = "The files  kw.exe  and  kw.ini  are not located in the same directory";

}  // namespace

TEST(Faults, ConfigurationThatIsNoRegularFileCountsAsMissing)
{
    const TempDir d;
    write_file(d.path / "x.txt", "");
    const struct {
        const char* what;
        void (*make)(const fs::path& ini);
    } rows[] = {
        {"a FIFO", [](const fs::path& ini) { ::mkfifo(ini.c_str(), 0644); }},
        {"/dev/zero", [](const fs::path& ini) { fs::create_symlink("/dev/zero", ini); }},
        {"a directory", [](const fs::path& ini) { fs::create_directory(ini); }},
    };
    for (const auto& r : rows) {
        const Installed kw(KW_BIN, "kw", nullptr);
        r.make(kw.exe.parent_path() / "kw.ini");
        const Result res = kw({d.path.string()}, {.timeout = std::chrono::seconds(20)});
        EXPECT_FALSE(res.timed_out) << r.what;
        EXPECT_EQ(res.status, 1) << r.what;
        EXPECT_NE(res.out.find(missing_message), std::string::npos) << r.what;
    }
    // A file of a tebibyte that is all holes: read up to its first MiB, which holds no entry.
    const Installed kw(KW_BIN, "kw", nullptr);
    sparse_file(kw.exe.parent_path() / "kw.ini", 1ull << 40);
    const Result res = kw({d.path.string()}, {.timeout = std::chrono::seconds(20)});
    EXPECT_FALSE(res.timed_out);
    EXPECT_EQ(res.status, 0);
    EXPECT_TRUE(res.out.ends_with(lines::file("0", "x.txt", "") + reset));
}

TEST(Faults, ProgramFolderWithABackslash)
{
    // The program's own folder is used as the system names it; a backslash there is a letter.
    const TempDir root;
    const fs::path folder = root.path / "a\\b";
    fs::create_directory(folder);
    fs::copy_file(KW_BIN, folder / "kw");
    write_file(folder / "kw.ini", config);
    const TempDir d;
    write_file(d.path / "run.exe", "");
    const Result r = run(folder / "kw", {"--color=always", d.path.string()});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.ends_with(lines::file("0", "run.exe", exe_color) + reset));
}

TEST(Faults, CurrentDirectoryDeeperThanPathMax)
{
    const TempDir top;
    const std::string step(60, 'd');
    int fd = ::open(top.path.c_str(), O_RDONLY | O_DIRECTORY);
    fs::path deep = top.path;
    for (int i = 0; i < 80; ++i) {  // 4,880 characters and more
        ASSERT_EQ(::mkdirat(fd, step.c_str(), 0755), 0);
        const int next = ::openat(fd, step.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
        deep /= step;
    }
    ::close(::openat(fd, "inside.txt", O_WRONLY | O_CREAT, 0644));
    ::close(fd);
    ASSERT_GT(deep.string().size(), 4096u);
    const Installed kw;
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{""}}) {
        const Result r = kw(args, {.cwd = deep});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, clear + lines::dir(dir_color, ".") + lines::dir(dir_color, "..") +
                             lines::file("0", "inside.txt", txt_color) + reset);
    }
    // The tree is deeper than the paths the file system functions take.
    EXPECT_EQ(std::system(("rm -rf '" + top.path.string() + "/" + step + "'").c_str()), 0);
}

TEST(Faults, OutOfMemoryIsAFailureInTheProgramsOwnWords)
{
    if (sanitized)
        GTEST_SKIP() << "a sanitizer's own memory does not fit an address-space limit";
    const TempDir d;
    for (int i = 0; i < 30000; ++i)
        write_file(d.path / (std::string(100, 'n') + std::to_string(i)), "");
    const Installed kw;
    const Result full = kw({d.path.string()});
    ASSERT_EQ(full.status, 0);
    const std::string shown = d.path.string();  // the directory word as messages show it: as typed
    int failed = 0, listed = 0;
    for (unsigned long mib = 8; mib <= 64; mib += 4) {
        const unsigned long limit = mib << 20;
        if (kw({"-h"}, {.address_space = limit}).status != 1)
            continue;  // too little even to start
        const Result r = kw({d.path.string()}, {.address_space = limit});
        EXPECT_EQ(r.signal, 0) << mib << " MiB";
        if (r.status == 0) {
            EXPECT_EQ(r.out, full.out) << mib << " MiB";
            ++listed;
        } else {
            EXPECT_EQ(r.status, 1) << mib << " MiB";
            EXPECT_NE(r.out.find("There is not enough memory to list  " + f11 + shown), std::string::npos)
                << mib << " MiB";
            EXPECT_TRUE(r.out.ends_with(reset)) << mib << " MiB";
            ++failed;
        }
    }
    EXPECT_GT(failed, 0);  // the limits reached the failure
    EXPECT_GT(listed, 0);  // and the listing
}
