// The Debian package as dpkg would lay it out: unpacked into a folder of its own, its programs run.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/installed.h"
#include "support/lines.h"

namespace fs = std::filesystem;
using namespace e2e;

TEST(Package, UnpackedProgramsRunWithTheirConfiguration)
{
    const char* deb = std::getenv("KW_DEB");
    if (deb == nullptr || *deb == '\0')
        GTEST_SKIP() << "KW_DEB names no package: cpack -G DEB in build/default makes one, and .ci/run does";
    const TempDir root;
    ASSERT_EQ(run("/usr/bin/dpkg-deb", {"-x", deb, root.path.string()}).status, 0);
    const Result conffiles = run("/usr/bin/dpkg-deb", {"-I", deb, "conffiles"});
    EXPECT_EQ(conffiles.out, "/etc/kw/kv.ini\n/etc/kw/kw.ini\n");

    const fs::path& r = root.path;
    for (const char* program : {"kw", "kv"}) {
        EXPECT_EQ(fs::read_symlink(r / "usr/bin" / program), fs::path("../lib/kw") / program);
        const std::string ini = std::string{program} + ".ini";
        EXPECT_TRUE(fs::is_regular_file(r / "etc/kw" / ini)) << ini;
        EXPECT_EQ(fs::read_symlink(r / "usr/lib/kw" / ini), fs::path("/etc/kw") / ini);
        EXPECT_TRUE(fs::is_regular_file(r / "usr/share/man/man1" / (std::string{program} + ".1.gz")));
    }
    EXPECT_TRUE(fs::is_regular_file(r / "usr/share/doc/kw/copyright"));
    for (const char* completion :
         {"usr/share/bash-completion/completions/kw", "usr/share/bash-completion/completions/kv",
          "usr/share/zsh/vendor-completions/_kw", "usr/share/fish/vendor_completions.d/kw.fish",
          "usr/share/fish/vendor_completions.d/kv.fish"})
        EXPECT_TRUE(fs::is_regular_file(r / completion)) << completion;

    // The link beside the programs points to /etc, which is not this root: the unpacked samples are
    // reached as a user's own configuration, in the same kw folder.
    const TempDir d;
    write_file(d.path / "tool.exe", "");
    const std::string sample_dir = "\x1b[1;33;93;44m";  // 'bright yellow on blue' in both samples
    for (const char* program : {"kw", "kv"}) {
        const Result listed = run(r / "usr/bin" / program, {"--color=always", d.path.string()},
                                  {.env = {"XDG_CONFIG_HOME=" + (r / "etc").string()}});
        EXPECT_EQ(listed.status, 0) << program;
        EXPECT_EQ(listed.out, clear + lines::dir(sample_dir, ".") + lines::dir(sample_dir, "..") +
                                  lines::file("0", "tool.exe", "\x1b[1;32;92;40m") + reset)
            << program;
        EXPECT_EQ(run(r / "usr/bin" / program, {"--version"}).out, std::string{program} + " 1.1.0\n");
    }
}
