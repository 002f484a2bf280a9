#include "driver/driver.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "console/output.h"
#include "support/escapes.h"
#include "support/fake_platform.h"

namespace {

using esc::clear;

// One run as main makes it; returns the exit status.
int run(const lang::Catalog& cat, std::vector<std::string_view> args)
{
    const int status = fake::exit_status([&] { out::quit(driver::run(cat, args)); });
    out::flush();
    return status;
}

}  // namespace

using Driver = fake::Fresh;

TEST_F(Driver, CommandLine)
{
    const struct {
        std::vector<std::string_view> args;
        const char* current;
        const char* dir;
        bool with_dates;
    } rows[] = {
        {{}, "C:", "C:", false},
        {{}, "C:\\home\\me", "C:\\home\\me", false},
        {{}, "D:", "d:\\", false},
        {{"-d"}, "C:\\home", "C:\\home", true},
        {{"C:\\"}, "C:", "C:", false},
        {{"C:\\OS2\\"}, "C:", "C:\\OS2", false},
        {{"D:\\"}, "C:", "d:\\", false},
        {{"D:"}, "C:", "d:\\", false},
        {{"d:"}, "C:", "d:\\", false},
        {{"D:", "-d"}, "C:", "d:\\", true},
        {{"D:\\", "-d"}, "C:", "D:\\", true},
        {{"E:"}, "C:", "E:", false},
        {{"c:/os2/"}, "C:", "c:\\os2", false},
        {{"c:/os2/", "-d"}, "C:", "c:/os2/", true},
        {{"-H"}, "C:", "-H", false},
        {{"/h"}, "C:", "\\h", false},
        {{"-D"}, "C:", "-D", false},
        {{"-h", "-d"}, "C:", "-h", true},
        {{"a", "b"}, "C:", "a", false},
        {{"a", "b", "-d"}, "C:", "a", false},
        {{"a/", "-d", "-d"}, "C:", "a", false},
        {{""}, "C:\\home", "C:\\home", false},
        {{"", "-d"}, "C:\\home", "C:\\home", true},
        {{"/"}, "C:\\home", "\\", false},  // the root, not an empty text
        {{"\\\\"}, "C:\\home", "\\", false},
    };
    for (const auto& r : rows) {
        const driver::Request req = driver::decide(r.args, r.current);
        std::string line;
        for (auto a : r.args)
            line += " [" + std::string{a} + "]";
        EXPECT_EQ(req.dir, r.dir) << line;
        EXPECT_EQ(req.with_dates, r.with_dates) << line;
    }
}

TEST_F(Driver, HelpScreen)
{
    EXPECT_EQ(run(lang::english, {"-h"}), 1);  // no configuration file needed
    const std::string& s = fake::state().out;
    ASSERT_EQ(s.substr(0, 3 * clear.size()), clear + clear + clear);
    EXPECT_EQ(s.substr(3 * clear.size(), 88),
              "\x1b[1;32;92;40m     Usage on OS/2 HPFS File System         Usage on OS/2 HPFS File System\n");
    EXPECT_EQ(std::count(s.begin(), s.end(), '\n'), 21);
    EXPECT_TRUE(s.ends_with("\x1b[0;37;40m  must be located in the same directory.\n\n" + esc::reset));
    EXPECT_TRUE(fake::state().opened.empty());

    fake::reset();
    EXPECT_EQ(run(lang::german, {"-h"}), 1);
    const std::string& g = fake::state().out;
    EXPECT_EQ(g.substr(0, 2 * clear.size() + 13), clear + clear + "\x1b[1;32;92;40m");
    EXPECT_EQ(std::count(g.begin(), g.end(), '\n'), 22);
    EXPECT_TRUE(g.ends_with("und \201ber den Pfad erreichbar sein.\n\n" + esc::reset));
}

TEST_F(Driver, HelpOnlyAlone)
{
    fake::state().files["/tools/kw.ini"] = "";
    EXPECT_EQ(run(lang::english, {"-h", "x"}), 0);
    EXPECT_EQ(fake::state().opened, std::vector<std::string>{"-h"});
}

TEST_F(Driver, ListsWithTheConfigurationBesideTheExecutable)
{
    fake::state().cwd = "/home/me";
    fake::state().files["/tools/kw.ini"] = "VzFar\n'bright red on red'\n";
    fake::state().snapshot->add("sub", platform::attr_directory, 0, 0);
    EXPECT_EQ(run(lang::english, {}), 0);
    EXPECT_EQ(fake::state().opened, std::vector<std::string>{"C:\\home\\me"});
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
    fake::state().files["/opt/tools/kv.ini"] = "";
    EXPECT_EQ(run(lang::german, {}), 0);
    fake::reset();
    fake::state().exe = "/opt/tools/lister";
    fake::state().files["/opt/tools/kw.ini"] = "";
    EXPECT_EQ(run(lang::german, {}), 1);
}

TEST_F(Driver, MissingConfigurationOnAClearedScreen)
{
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
        EXPECT_TRUE(fake::state().out.starts_with(clear + clear + "\n")) << r.exe;
        EXPECT_TRUE(fake::state().opened.empty());
    }
}

TEST_F(Driver, UnopenableDirectoryStillStartsOnAClearedScreen)
{
    fake::state().files["/tools/kw.ini"] = "";
    fake::state().snapshot.reset();
    EXPECT_EQ(run(lang::english, {"nowhere"}), 1);
    EXPECT_TRUE(fake::state().out.starts_with(clear + "\n\x1b[1;31;91;40mA drive"));
}

TEST_F(Driver, PagesToTheScreenHeight)
{
    fake::state().screen = {80, 4};
    fake::state().files["/tools/kw.ini"] = "";
    for (const char* n : {"a", "b", "c"})
        fake::state().snapshot->add(n, platform::attr_archive, 0, 0);
    fake::state().keys = {27};
    EXPECT_EQ(run(lang::english, {}), 0);
    EXPECT_EQ(fake::state().keys_read, 1);
    EXPECT_EQ(fake::state().out.find("  c"), std::string::npos);
}
