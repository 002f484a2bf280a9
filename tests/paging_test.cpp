// Paging in a real terminal: what a person sees page by page, the keys they press, and a terminal
// left exactly as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "support/installed.h"
#include "support/regex.h"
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
    std::string header() const { return "(Continuing " + dir.path.string() + ")"; }
};

struct Paged : ::testing::Test {
    Installed kw;
    Pages pages;
    std::unique_ptr<Terminal> term;

    void start(int rows, TerminalOptions opts = {}, std::vector<std::string> args = {})
    {
        opts.cwd = pages.dir.path;
        term = std::make_unique<Terminal>(kw.exe, std::move(args), rows, 80, opts);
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

TEST_F(Paged, EscQuitsAndTakesThePromptAway)
{
    start(5);
    ASSERT_TRUE(at_prompt());
    expect_lines(0, 2, 1);
    EXPECT_EQ(term->row(3), prompt);
    term->type("\x1b");
    EXPECT_EQ(term->wait_exit(), 0);
    expect_lines(0, 2, 1);
    EXPECT_EQ(term->row(3), "");
    EXPECT_EQ(term->row(4), "");
    expect_restored();
}

TEST_F(Paged, BackAndForthOverThePages)
{
    // Ten rows: the first page holds lines 1 to 8, every later one its header and seven lines.
    start(10);
    ASSERT_TRUE(at_prompt());
    term->type(" ");
    ASSERT_TRUE(at_prompt(2));
    term->type(" ");
    ASSERT_TRUE(at_prompt(3));
    EXPECT_EQ(term->row(0), pages.header());
    expect_lines(1, 7, 16);
    // The page before, by each of its keys, as it was drawn; the first one as the first page.
    term->type("\x1b[5~");  // PgUp
    ASSERT_TRUE(at_prompt(4));
    EXPECT_EQ(term->row(0), pages.header());
    expect_lines(1, 7, 9);
    term->type("b");
    ASSERT_TRUE(at_prompt(5));
    expect_lines(0, 7, 1);
    term->type("\x7f");  // Backspace on the first page: the first page still
    ASSERT_TRUE(at_prompt(6));
    expect_lines(0, 7, 1);
    // On again from there, then the first page from a later one.
    term->type(" ");
    ASSERT_TRUE(at_prompt(7));
    expect_lines(1, 7, 9);
    term->type("\x1b[H");  // Home
    ASSERT_TRUE(at_prompt(8));
    expect_lines(0, 7, 1);
    // The last page: the listing's end, as paging on to it ends it.
    term->type("G");
    EXPECT_EQ(term->wait_exit(), 0);
    EXPECT_EQ(term->row(0), pages.header());
    expect_lines(1, 2, 51);
    expect_restored();
}

TEST_F(Paged, AQuestionMarkShowsTheKeysUntilTheNextKey)
{
    const std::string help = "b PgUp: back  g Home: first  G End: last  /: find  n N: again  ESC q: quit";
    start(10);
    ASSERT_TRUE(at_prompt());
    term->type("?");
    ASSERT_TRUE(term->wait_for(help));
    EXPECT_EQ(term->row(8), help);
    expect_lines(0, 7, 1);
    // The next key answers the prompt as it would have.
    term->type(" ");
    ASSERT_TRUE(at_prompt(2));
    expect_lines(1, 7, 9);
    term->type("q");
    EXPECT_EQ(term->wait_exit(), 0);
    expect_restored();
}

TEST_F(Paged, FindANameOnALaterPageOnAnEarlierOneAndNone)
{
    start(10);
    ASSERT_TRUE(at_prompt());
    // A later page: the one that holds f20 (pages of seven lines after the first's eight), its name
    // drawn in reverse video; case-blind.
    term->type("/F2");
    ASSERT_TRUE(term->wait_for("/F2"));
    term->type("0\r");
    ASSERT_TRUE(at_prompt(2));
    EXPECT_EQ(term->row(0), pages.header());
    expect_lines(1, 7, 30);
    EXPECT_NE(term->output().find("\x1b[7mf20\x1b[27m"), std::string::npos);
    // The next match comes round the end: the only one again, and the prompt's line says so.
    term->type("n");
    ASSERT_TRUE(term->wait_for("From the other end: F20"));
    expect_lines(1, 7, 30);
    // None: said on the prompt's line, and the page stays.
    term->type("/zz\r");
    ASSERT_TRUE(term->wait_for("Not found: zz"));
    expect_lines(1, 7, 30);
    // An earlier one: from the current page on, round the end, to the first page.
    term->type("/d0\r");
    ASSERT_TRUE(at_prompt(4));
    expect_lines(0, 7, 1);
    // ESC leaves the line of the text to find.
    term->type("/x\x1b");
    ASSERT_TRUE(at_prompt(5));
    term->type("q");
    EXPECT_EQ(term->wait_exit(), 0);
    expect_restored();
}

TEST_F(Paged, InlineListsWhereTheCursorIsAndLeavesTheListingAlone)
{
    for (const bool from_environment : {false, true}) {
        if (from_environment)
            start(10, {.env = {"KW_OPTIONS=--inline"}});
        else
            start(10, {}, {"--inline"});
        ASSERT_TRUE(at_prompt());
        expect_lines(0, 7, 1);
        EXPECT_EQ(term->row(8), prompt);
        // The prompt goes, and the next page follows the last, with no header: the lines scroll up.
        term->type(" ");
        ASSERT_TRUE(at_prompt(2));
        expect_lines(0, 7, 9);
        EXPECT_EQ(term->row(8), prompt);
        term->type("q");
        EXPECT_EQ(term->wait_exit(), 0);
        expect_lines(0, 7, 9);
        EXPECT_EQ(term->row(8), "");
        expect_restored();
        const std::string& out = term->output();
        EXPECT_EQ(out.find("\x1b[2J"), std::string::npos);
        EXPECT_EQ(out.find("(Continuing"), std::string::npos);
        for (int n = 1; n <= 16; ++n) {
            const std::string name = Pages::line(n).substr(19);
            const std::string line = "m" + name + "\x1b[0;37;40m\r\n";  // after its color
            const std::size_t at = out.find(line);
            EXPECT_NE(at, std::string::npos) << name;
            EXPECT_EQ(out.find(line, at + 1), std::string::npos) << name << " twice";
        }
    }
}

TEST_F(Paged, KeysThatSendSequencesTurnOnePage)
{
    for (const char* key : {"\x1b[B", "\x1b[15~", "\x1bOP", "\x1bx", "\r"}) {
        start(5);
        ASSERT_TRUE(at_prompt());
        term->type(key);
        ASSERT_TRUE(at_prompt(2)) << key + 1;
        EXPECT_EQ(term->row(0), pages.header()) << key + 1;
        expect_lines(1, 2, 4);
        term->type("\x1b");
        EXPECT_EQ(term->wait_exit(), 0) << key + 1;
        EXPECT_EQ(term->wait_for(prompt, 3, 0ms), false) << key + 1;  // exactly one page turned
        expect_restored();
    }
}

TEST_F(Paged, QQuitsLikeEsc)
{
    for (const char* key : {"q", "Q"}) {
        start(5);
        ASSERT_TRUE(at_prompt());
        term->type(key);
        EXPECT_EQ(term->wait_exit(), 0) << key;
        EXPECT_FALSE(term->wait_for(prompt, 2, 0ms)) << key;
        EXPECT_EQ(term->row(3), "") << key;
    }
}

TEST_F(Paged, KeysTypedBeforeThePromptDoNotAnswerIt)
{
    // A held key: had the first page been turned by it, the ESC would meet the second prompt.
    start(5, {.typed_ahead = "   "});
    ASSERT_TRUE(at_prompt());
    term->type("\x1b");
    EXPECT_EQ(term->wait_exit(), 0);
    EXPECT_FALSE(term->wait_for(prompt, 2, 0ms));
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

TEST_F(Paged, NoKeyToReadListsTheRestUnpaged)
{
    // A terminal that is no controlling one: no key can be read, so the listing goes on to its end
    // below the first page, not ending there as if the user had quit.
    start(25, {.no_controlling_tty = true});
    ASSERT_EQ(term->wait_exit(), 0);
    EXPECT_FALSE(term->wait_for(prompt, 2, 0ms));
    int last = -1;  // the row of the listing's last line
    for (int r = 0; r < 25; ++r) {
        EXPECT_NE(term->row(r), prompt) << "the prompt taken away, row " << r;
        if (term->row(r) == Pages::line(52))
            last = r;
    }
    ASSERT_GE(last, 23) << "the last line on the screen";
    expect_lines(last - 23, last, 29);  // the end of the listing, in order
}

TEST_F(Paged, SignalsDuringTheWaitRestoreTheTerminal)
{
    // Every signal whose default action ends the process: the terminal and its colors come back
    // first, then the signal ends it as it would have.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF, SIGABRT,
                    SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGPIPE, SIGSYS, SIGRTMIN, SIGRTMAX}) {
        start(5);
        ASSERT_TRUE(at_prompt());
        expect_raw();
        ::kill(term->pid(), sig);
        EXPECT_EQ(term->wait_exit(), 128 + sig) << sig;
        expect_restored();
        EXPECT_TRUE(term->output().ends_with(prompt + "\r\n" + reset)) << sig;
    }
    // Inline too (its pages are not cleared; the terminal comes back the same).
    for (int sig : {SIGINT, SIGTERM}) {
        start(5, {}, {"--inline"});
        ASSERT_TRUE(at_prompt());
        expect_raw();
        ::kill(term->pid(), sig);
        EXPECT_EQ(term->wait_exit(), 128 + sig) << sig;
        expect_restored();
    }
}

TEST_F(Paged, InheritedIgnoreStaysIgnored)
{
    // Started as nohup starts it: SIGHUP and SIGINT ignored. When the terminal goes away the key read
    // sees the end, and the listing ends as after ESC.
    start(5, {.ignored = {SIGHUP, SIGINT}});
    ASSERT_TRUE(at_prompt());
    ::kill(term->pid(), SIGINT);
    ::kill(term->pid(), SIGHUP);
    // A signal that ended the program would have done so before it reads the key typed after it.
    term->type(" ");
    ASSERT_TRUE(at_prompt(2));
    term->hang_up();
    EXPECT_EQ(term->wait_exit(), 0);
}

TEST_F(Paged, StopAndContinueDuringTheWait)
{
    start(5);
    ASSERT_TRUE(at_prompt());
    ::kill(term->pid(), SIGTSTP);
    ASSERT_TRUE(term->wait_stopped());
    expect_restored();  // the shell gets its terminal back as it was

    ::kill(term->pid(), SIGCONT);
    ASSERT_TRUE(at_prompt(2));  // drawn again below what the shell wrote meanwhile
    expect_raw();               // waiting again
    term->type(" ");
    ASSERT_TRUE(at_prompt(3));
    EXPECT_EQ(term->row(0), pages.header());  // the key answered the prompt: the next page
    term->type("\x1b");
    EXPECT_EQ(term->wait_exit(), 0);
    expect_restored();
}

TEST_F(Paged, AStopThatComesDuringAStopLeavesTheTerminalAsItWas)
{
    // A continue and at once another stop, again and again: each stop must find the terminal given
    // back, never raw from the continue before it.
    start(5);
    ASSERT_TRUE(at_prompt());
    ::kill(term->pid(), SIGTSTP);
    ASSERT_TRUE(term->wait_stopped());
    // The state letter of /proc/PID/stat: T while stopped.
    const auto state = [this] {
        std::ifstream stat("/proc/" + std::to_string(term->pid()) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const std::size_t at = text.rfind(')');
        return at == std::string::npos || at + 2 >= text.size() ? '?' : text[at + 2];
    };
    for (int round = 0; round < 30; ++round) {
        ::kill(term->pid(), SIGCONT);
        // Odd rounds: the stop while the continue is being handled, not before it is seen.
        while (round % 2 == 1 && state() == 'T') {
        }
        ::kill(term->pid(), SIGTSTP);
        ASSERT_TRUE(term->wait_stopped()) << round;
        ASSERT_TRUE(same_mode(term->mode(), term->initial_mode())) << "stopped raw, round " << round;
    }
    ::kill(term->pid(), SIGCONT);
    ASSERT_TRUE(term->wait_raw());
    term->type("\x1b");
    EXPECT_EQ(term->wait_exit(), 0);
    expect_restored();
}

TEST_F(Paged, AContinueAsAWaitEndsLeavesTheTerminalAsItWas)
{
    // A SIGCONT that meets a wait while it gives the terminal back must not put raw mode back: the
    // next prompt would keep raw mode as the mode to restore, and the run would end raw. After each
    // key the signal comes again and again, until the terminal is back or the next page is there.
    start(5);
    int prompts = 0;
    while (at_prompt(prompts + 1)) {
        ++prompts;
        term->type(" ");
        const auto deadline = std::chrono::steady_clock::now() + 10s;  // should the run end without a page
        do
            ::kill(term->pid(), SIGCONT);
        while ((term->mode().c_lflag & ICANON) == 0 && !term->wait_for(pages.header(), prompts, 0ms) &&
               std::chrono::steady_clock::now() < deadline);
    }
    EXPECT_EQ(term->wait_exit(), 0);
    EXPECT_EQ(prompts, 25);  // 3 lines, then 2 a page: every page was turned
    EXPECT_EQ(term->mode().c_lflag & (ECHO | ICANON), term->initial_mode().c_lflag & (ECHO | ICANON));
    expect_restored();
}

TEST_F(Paged, SignalKeysKeepTheirMeaning)
{
    // Ctrl+C and Ctrl+\ end the run by their signals, with the terminal as it was and its colors back.
    for (const auto& [key, sig] : {std::pair{"\x03", SIGINT}, std::pair{"\x1c", SIGQUIT}}) {
        start(5);
        ASSERT_TRUE(at_prompt());
        term->type(key);
        EXPECT_EQ(term->wait_exit(), 128 + sig) << sig;
        expect_restored();
        EXPECT_TRUE(term->output().ends_with(prompt + "\r\n" + reset)) << sig;
    }
    // Ctrl+Z suspends; continued, the prompt waits again.
    start(5);
    ASSERT_TRUE(at_prompt());
    term->type("\x1a");
    ASSERT_TRUE(term->wait_stopped());
    expect_restored();
    ::kill(term->pid(), SIGCONT);
    ASSERT_TRUE(at_prompt(2));
    term->type(" ");
    ASSERT_TRUE(at_prompt(3));
    term->type("\x1b");
    EXPECT_EQ(term->wait_exit(), 0);
}

namespace {

// Directories and files with names of 30 to 200 characters, in listing order, with the lines the
// screen shows for them.
struct LongNames {
    TempDir dir;
    std::vector<std::string> lines;  // with and without the date column

    explicit LongNames(bool with_dates)
    {
        const std::string date = with_dates ? "01.01.2024   00:00:00 " : "";
        for (int i = 0; i < 36; ++i) {
            const bool is_dir = i < 6;
            std::string name = std::string(is_dir ? "d" : "f").append(two(i)).append("-");
            name.append(static_cast<std::size_t>(30 + i * 47 % 171) - name.size(), static_cast<char>('a' + i % 26));
            const fs::path p = dir.path / name;
            if (is_dir) {
                fs::create_directory(p);
                lines.push_back(std::string(7 + date.size(), ' ') + "DIR  ____D  " + name);
            } else {
                write_file(p, "");
                const struct timespec times[2] = {{1704067200, 0}, {1704067200, 0}};
                ::utimensat(AT_FDCWD, p.c_str(), times, 0);
                lines.push_back(date + "         0  ___A_  " + name);
            }
        }
    }
    // The header shows the directory word as typed.
    std::string header() const { return "(Continuing " + dir.path.string() + ")"; }
};

// The screen as one text, every row padded to the width: a line that wraps is one piece of it.
std::string screen_text(const Terminal& term, int rows, int cols)
{
    std::string all;
    for (int r = 0; r < rows; ++r) {
        std::string row = term.row(r);
        row.resize(static_cast<std::size_t>(cols), ' ');
        all += row;
    }
    return all;
}

}  // namespace

TEST(PagedByRows, EveryEntryOfEveryPageIsOnTheScreenWhileThePromptWaits)
{
    Installed kw;
    for (const auto& [rows, cols] : {std::pair{25, 80}, std::pair{10, 40}}) {
        for (bool with_dates : {false, true}) {
            const LongNames names(with_dates);
            std::vector<std::string> args{names.dir.path.string()};
            if (with_dates)
                args.push_back("-d");
            Terminal term(kw.exe, args, rows, cols, {.env = {"TZ=UTC0"}});
            const std::string where = std::to_string(rows) + "x" + std::to_string(cols) + (with_dates ? " -d" : "");
            std::size_t next = 0;  // the first entry not seen yet
            for (int page = 1; next < names.lines.size(); ++page) {
                const bool prompt_shown = term.wait_for(prompt, page, 5s) && term.wait_raw();
                if (!prompt_shown) {
                    ASSERT_EQ(term.wait_exit(), 0) << where;
                }
                const std::string screen = screen_text(term, rows, cols);
                if (page > 1) {
                    EXPECT_EQ(screen.find(names.header()), 0u) << where << " page " << page;
                }
                const std::size_t first = next;
                while (next < names.lines.size() && screen.find(names.lines[next]) != std::string::npos)
                    ++next;
                ASSERT_GT(next, first) << where << ": entry " << first << " was never on the screen";
                for (std::size_t later = next; later < names.lines.size(); ++later)
                    EXPECT_EQ(screen.find(names.lines[later]), std::string::npos) << where << " entry " << later;
                if (!prompt_shown)
                    break;
                term.type(" ");
            }
            EXPECT_EQ(next, names.lines.size()) << where;
            term.type("\x1b");
            EXPECT_EQ(term.wait_exit(), 0) << where;
        }
    }
}

TEST(PagedByRows, AResizeAtAPromptRedrawsThePage)
{
    Installed kw;
    const LongNames names(false);
    Terminal term(kw.exe, {names.dir.path.string()}, 25, 80);
    ASSERT_TRUE(term.wait_for(prompt) && term.wait_raw());
    // Smaller: the page again from its first line, as much of it as the smaller screen holds.
    term.resize(12, 80);
    ASSERT_TRUE(term.wait_for(prompt, 2) && term.wait_raw());
    std::string screen = screen_text(term, 12, 80);
    EXPECT_NE(screen.find(names.lines.front()), std::string::npos) << screen;
    EXPECT_NE(screen.find(prompt), std::string::npos);
    std::size_t shown = 0;
    for (const std::string& line : names.lines)
        shown += screen.find(line) != std::string::npos;
    EXPECT_GT(shown, 0u);
    EXPECT_LT(shown, names.lines.size());
    // On: the page after that one, in the smaller screen, under its header.
    term.type(" ");
    ASSERT_TRUE(term.wait_for(prompt, 3) && term.wait_raw());
    screen = screen_text(term, 12, 80);
    EXPECT_EQ(screen.find(names.header()), 0u);
    EXPECT_NE(screen.find(names.lines[shown]), std::string::npos) << screen;
    term.type("\x1b");
    EXPECT_EQ(term.wait_exit(), 0);
}

TEST(PagedByRows, WideNamesWrapAsTheTerminalWrapsThem)
{
    // A two-cell character that meets a row's last cell starts the next row, leaving that cell empty:
    // these lines are exactly two rows wide, and take three. Each name starts with a letter of its
    // own in place of the first "a", which tells the entries apart on their first row.
    const std::string cjk = "\xe6\xbc\xa2";  // U+6F22, two cells
    const auto repeat = [](const std::string& text, int n) {
        std::string r;
        for (int i = 0; i < n; ++i)
            r += text;
        return r;
    };
    const struct {
        int rows, cols;
        std::string tail;  // of every name, after its letter
    } screens[] = {
        {10, 40, repeat(cjk, 9).append("b").append(repeat(cjk, 20)).append("c")},
        {25, 80, std::string("b").append(repeat(cjk, 30)).append(79, 'x')},
    };
    const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    Installed kw;
    for (const auto& s : screens) {
        TempDir dir;
        for (const char letter : letters)
            write_file(dir.path / std::string(1, letter).append(s.tail), "");
        Terminal term(kw.exe, {dir.path.string()}, s.rows, s.cols, {.env = {"LC_ALL=C.UTF-8"}, .utf8 = true});
        const std::string where = std::to_string(s.rows) + "x" + std::to_string(s.cols);
        std::vector<int> seen(letters.size());
        for (int page = 1;; ++page) {
            const bool prompt_shown = term.wait_for(prompt, page, 5s) && term.wait_raw();
            if (!prompt_shown) {
                ASSERT_EQ(term.wait_exit(), 0) << where << "\n" << term.output();
            }
            if (page > 1) {
                EXPECT_EQ(term.row(0), "(Continuing " + dir.path.string() + ")") << where << " page " << page;
            }
            for (int r = 0; r < s.rows; ++r) {
                const std::string row = term.row(r);
                for (std::size_t i = 0; i < letters.size(); ++i)
                    seen[i] += row.find(std::string("___A_  ").append(1, letters[i]).append(s.tail, 0, 3)) !=
                               std::string::npos;
            }
            if (!prompt_shown)
                break;
            term.type(" ");
        }
        for (std::size_t i = 0; i < letters.size(); ++i)
            EXPECT_EQ(seen[i], 1) << where << ": the entry of " << letters[i];
    }
}

TEST(PagedLargeFolder, EachPageIsThatOfTheWholeListingAndTheWiderSizeColumnStartsWhereNeeded)
{
    // Enough entries for the first page to be shown before the last statuses are in: directories,
    // links to a directory and to a file (whose kind only their status tells), and late in the order
    // a size of twelve digits, which the first page does not know of.
    const TempDir d;
    fs::create_directory(d.path / "adir");
    fs::create_directory(d.path / "cdir");
    fs::create_directory_symlink("adir", d.path / "blink");
    fs::create_symlink("f0001.txt", d.path / "alink");
    for (int i = 0; i < 3000; ++i) {
        std::string n = std::to_string(i);
        write_file(d.path / std::string("f").append(4 - n.size(), '0').append(n).append(".txt"),
                   std::string(i % 7, 'x'));
    }
    sparse_file(d.path / "zbig.dat", 100ull << 30);
    Installed kw;
    // The whole listing, as written into a pipe: every size known, the column twelve wide.
    const Result whole = kw({d.path.string()}, {.env = {"TZ=UTC0"}}, true);
    ASSERT_EQ(whole.status, 0);
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < whole.out.size();) {
        const std::size_t end = whole.out.find('\n', at);
        lines.push_back(whole.out.substr(at, end - at));
        at = end + 1;
    }
    ASSERT_EQ(lines.size(), 3007u);
    ASSERT_EQ(lines[3], "         DIR  ____D  blink");
    ASSERT_EQ(lines.back(), "107374182400  ___A_  zbig.dat");

    Terminal term(kw.exe, {d.path.string()}, 25, 80, {.env = {"TZ=UTC0"}});
    ASSERT_TRUE(term.wait_for(prompt) && term.wait_raw());
    // The first page: its lines with the column as wide as its own sizes need.
    for (int r = 0; r < 23; ++r)
        EXPECT_EQ(term.row(r), lines[static_cast<std::size_t>(r)].substr(2)) << "row " << r;
    EXPECT_EQ(term.row(23), prompt);
    // Every later page: the lines that follow, in the column that every size fits.
    std::size_t next = 23;
    for (int page = 2; page <= 4; ++page) {
        term.type(" ");
        ASSERT_TRUE(term.wait_for(prompt, page) && term.wait_raw());
        EXPECT_EQ(term.row(0), "(Continuing " + d.path.string() + ")");
        for (int r = 1; r < 23; ++r)
            EXPECT_EQ(term.row(r), lines[next++]) << "page " << page << " row " << r;
    }
    // Back to the first page, drawn now from the whole listing: the column every size fits.
    term.type("g");
    ASSERT_TRUE(term.wait_for(prompt, 5) && term.wait_raw());
    for (int r = 0; r < 23; ++r)
        EXPECT_EQ(term.row(r), lines[static_cast<std::size_t>(r)]) << "row " << r;
    term.type("\x1b");
    EXPECT_EQ(term.wait_exit(), 0);
}
