// tools/install-deps against stand-ins for dpkg-query and apt-get that record what they were asked:
// only what is missing is installed, nothing is done when all is there, and a machine it cannot serve
// is told so.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/run_program.h"

namespace fs = std::filesystem;
using namespace e2e;

namespace {

const fs::path script = fs::path(KW_SOURCE_DIR) / "tools" / "install-deps";

struct Machine {
    TempDir dir;
    fs::path bin = dir.path / "bin";
    fs::path calls = dir.path / "calls";

    // A PATH of the tools the script uses; with apt, also the stand-ins. installed: the packages that
    // dpkg-query reports; uid: what id -u says; apt_fails: apt-get install fails with a message.
    Machine(bool with_apt, const std::string& installed, int uid = 0, bool apt_fails = false)
    {
        fs::create_directory(bin);
        for (const char* tool : {"basename", "cat", "env", "mktemp", "rm"})
            fs::create_symlink(fs::path("/usr/bin") / tool, bin / tool);
        script_file("id", "echo " + std::to_string(uid));
        if (!with_apt)
            return;
        script_file("dpkg-query",
                    "for p in " + installed + "; do [ \"$3\" = \"$p\" ] && printf installed; done; exit 0");
        script_file("apt-get", "echo \"$*\" >> '" + calls.string() + "'\n" +
                                   (apt_fails ? "[ \"$1\" = install ] && { echo 'E: no such package'; exit 100; }\n"
                                              : std::string()) +
                                   "exit 0");
    }
    void script_file(const std::string& name, const std::string& body) const
    {
        write_file(bin / name, "#!/bin/sh\n" + body + "\n");
        fs::permissions(bin / name, fs::perms::owner_all);
    }
    Result run_script(const std::string& step) const
    {
        return run("/bin/sh", {script.string(), step}, {.env = {"PATH=" + bin.string()}});
    }
    std::string apt_calls() const
    {
        std::ifstream in(calls);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

const std::string build_packages = "cmake ninja-build g++ libasound2";

}  // namespace

TEST(InstallDeps, InstallsOnlyWhatIsMissing)
{
    const Machine m(true, "cmake g++");
    const Result r = m.run_script("build");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "install-deps: installing ninja-build libasound2\n");
    EXPECT_EQ(m.apt_calls(), "update -q\ninstall -y -q --no-install-recommends ninja-build libasound2\n");

    // The test step needs the build step's packages too.
    const Machine t(true, build_packages);
    const Result tr = t.run_script("test");
    EXPECT_EQ(tr.status, 0) << tr.err;
    EXPECT_NE(tr.out.find(" libvterm-dev "), std::string::npos) << tr.out;
    EXPECT_EQ(tr.out.find("cmake"), std::string::npos) << tr.out;
}

TEST(InstallDeps, DoesNothingWhenAllIsThere)
{
    const Machine m(true, build_packages);
    const Result r = m.run_script("build");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(m.apt_calls(), "");
}

TEST(InstallDeps, SaysWhatItCannotDo)
{
    const struct {
        const char* what;
        Machine machine;
        std::string step;
        int status;
        std::string err_holds;
    } rows[] = {
        {"no apt", Machine(false, ""), "test", 0, "Install by hand: CMake 3.25"},
        {"not root, no sudo", Machine(true, "", 1000), "build", 1, "run this as root or install them"},
        {"apt-get fails", Machine(true, "", 0, true), "build", 1, "E: no such package"},
        {"no such step", Machine(true, ""), "all", 2, "usage: install-deps build|test|bench|ci"},
    };
    for (const auto& row : rows) {
        const Result r = row.machine.run_script(row.step);
        EXPECT_EQ(r.status, row.status) << row.what;
        EXPECT_NE(r.err.find(row.err_holds), std::string::npos) << row.what << ": " << r.err;
    }
    // A machine without apt is told every package by its Debian name.
    const Result r = rows[0].machine.run_script("test");
    EXPECT_NE(r.err.find("libvterm-dev"), std::string::npos) << r.err;
}
