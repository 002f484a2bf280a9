// Paging in a real terminal: what a person sees page by page, the keys they press, and a terminal
// left exactly as it was.
#include <gtest/gtest.h>

#include <signal.h>

#include <thread>

#include "support/installed.h"
#include "support/terminal.h"

namespace fs = std::filesystem;
using namespace e2e;

namespace {

const std::string prompt = "Press any key to continue or  ESC  to quit.  (Help: kw -h)";

std::string two(int i) { return std::string(i < 10 ? "0" : "").append(std::to_string(i)); }

// Twelve directory lines (".", "..", d01 to d10), then forty file lines (f01 to f40).
struct Pages {
    TempDir dir;
    Pages()
    {
        for (int i = 1; i <= 10; ++i)
            fs::create_directory(dir.path / std::string("d").append(two(i)));
        for (int i = 1; i <= 40; ++i)
            write_file(dir.path / std::string("f").append(two(i)), "");
    }
    // Line n of the listing (from 1) as the screen shows it.
    static std::string line(int n)
    {
        if (n <= 2)
            return "       DIR  ____D  " + std::string(n == 1 ? "." : "..");
        if (n <= 12)
            return "       DIR  ____D  d" + two(n - 2);
        return "         0  ___A_  f" + two(n - 12);
    }
    std::string header() const
    {
        std::string d = dir.path.string();
        std::replace(d.begin(), d.end(), '/', '\\');
        return "(Continuing C:" + d + ")";
    }
};

struct Paged : ::testing::Test {
    Installed kw;
    Pages pages;
    std::unique_ptr<Terminal> term;

    void start(int rows, TerminalOptions opts = {})
    {
        opts.cwd = pages.dir.path;
        term = std::make_unique<Terminal>(kw.exe, std::vector<std::string>{}, rows, 80, opts);
    }
    // Screen rows from..to hold listing lines first, first+1, ...
    void expect_lines(int from, int to, int first)
    {
        for (int r = from; r <= to; ++r)
            EXPECT_EQ(term->row(r), Pages::line(first + r - from)) << "row " << r;
    }
    // The prompt has appeared count times, and the program waits for a key.
    bool at_prompt(int count = 1) { return term->wait_for(prompt, count) && term->wait_raw(); }
    void expect_restored() { EXPECT_TRUE(same_mode(term->mode(), term->initial_mode())); }
    // Waiting for a key: no echo, no line editing, but the signal keys still work.
    void expect_raw()
    {
        const struct termios m = term->mode();
        EXPECT_EQ(m.c_lflag & (ECHO | ICANON), 0u);
        EXPECT_NE(m.c_lflag & ISIG, 0u);
    }
};

}  // namespace

TEST_F(Paged, TwentyFiveRows)
{
    start(25);
    ASSERT_TRUE(at_prompt());
    expect_lines(0, 22, 1);
    EXPECT_EQ(term->row(23), prompt);
    expect_raw();

    term->type(" ");
    ASSERT_TRUE(at_prompt(2));
    EXPECT_EQ(term->row(0), pages.header());
    expect_lines(1, 22, 24);
    EXPECT_EQ(term->row(23), prompt);

    term->type("x");
    EXPECT_EQ(term->wait_exit(), 0);
    EXPECT_EQ(term->row(0), pages.header());
    expect_lines(1, 7, 46);
    EXPECT_EQ(term->row(8), "");
    expect_restored();
}

TEST_F(Paged, EscQuitsAndLeavesThePrompt)
{
    start(5);
    ASSERT_TRUE(at_prompt());
    expect_lines(0, 2, 1);
    EXPECT_EQ(term->row(3), prompt);
    term->type("\x1b");
    EXPECT_EQ(term->wait_exit(), 0);
    EXPECT_EQ(term->row(3), prompt);
    EXPECT_EQ(term->row(4), "");
    expect_restored();
}

TEST_F(Paged, KeysThatSendSequencesTurnOnePage)
{
    for (const char* key : {"\x1b[B", "\x1b[15~", "\x1bOP", "\x1bx", "\r"}) {
        start(5);
        ASSERT_TRUE(at_prompt());
        term->type(key);
        ASSERT_TRUE(at_prompt(2)) << key + 1;
        term->settle(300ms);
        EXPECT_EQ(term->row(0), pages.header()) << key + 1;
        expect_lines(1, 2, 4);
        term->type("\x1b");
        EXPECT_EQ(term->wait_exit(), 0) << key + 1;
        EXPECT_EQ(term->wait_for(prompt, 3, 0ms), false) << key + 1;  // exactly one page turned
        expect_restored();
    }
}

TEST_F(Paged, KeysComeFromTheTerminalNotStandardInput)
{
    start(5, {.stdin_null = true});
    ASSERT_TRUE(at_prompt());
    term->type(" ");
    ASSERT_TRUE(at_prompt(2));
    term->type("\x1b");
    EXPECT_EQ(term->wait_exit(), 0);
}

TEST_F(Paged, NoKeyToReadEndsTheListing)
{
    start(5, {.no_controlling_tty = true});
    EXPECT_EQ(term->wait_exit(), 0);
    EXPECT_TRUE(term->wait_for(prompt, 1, 0ms));
    EXPECT_FALSE(term->wait_for(prompt, 2, 0ms));
}

TEST_F(Paged, SignalsDuringTheWaitRestoreTheTerminal)
{
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        start(5);
        ASSERT_TRUE(at_prompt());
        expect_raw();
        ::kill(term->pid(), sig);
        EXPECT_EQ(term->wait_exit(), 128 + sig) << sig;
        expect_restored();
    }
}

TEST_F(Paged, StopAndContinueDuringTheWait)
{
    start(5);
    ASSERT_TRUE(at_prompt());
    ::kill(term->pid(), SIGTSTP);
    for (int i = 0; i < 200 && term->state() != 'T'; ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(term->state(), 'T');
    expect_restored();  // the shell gets its terminal back as it was

    ::kill(term->pid(), SIGCONT);
    for (int i = 0; i < 200 && (term->mode().c_lflag & ECHO) != 0; ++i)
        std::this_thread::sleep_for(10ms);
    expect_raw();  // waiting again
    term->type(" ");
    ASSERT_TRUE(at_prompt(2));
    term->type("\x1b");
    EXPECT_EQ(term->wait_exit(), 0);
    expect_restored();
}
