// kw and kv on today's terminals: texts in the locale's character set, names that cannot steer the
// terminal, bright colors that are bright where bold is not, NO_COLOR, and the terminal's own colors
// back however a run is ended.
#include "support/terminal.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>

#include "support/installed.h"
#include "support/lines.h"
#include "support/regex.h"

namespace fs = std::filesystem;
using namespace e2e;

namespace {

const std::string utf8 = "LC_ALL=C.UTF-8";
const std::string latin1 = "LC_ALL=de_DE.ISO-8859-1";  // an 8-bit set whose C1 controls are bytes

// The row of the screen that holds text, or -1.
int row_with(const Terminal& term, int rows, const std::string& text)
{
    for (int r = 0; r < rows; ++r)
        if (term.row(r).find(text) != std::string::npos)
            return r;
    return -1;
}

}  // namespace

TEST(Charset, GermanTextsFollowTheLocale)
{
    const Installed kv(KV_BIN, "kv", &german_config, "kv.ini");
    // On a UTF-8 terminal the letters and the help screen read as they should.
    Terminal help(kv.exe, {"-h"}, 25, 80, {.env = {utf8}, .utf8 = true});
    EXPECT_EQ(help.wait_exit(), 1);
    EXPECT_GE(row_with(help, 25, "aktuellen Verzeichnisses"), 0);
    EXPECT_GE(row_with(help, 25, "nicht geändert"), 0);
    EXPECT_GE(row_with(help, 25, "der letzten Änderung"), 0);
    Terminal missing(kv.exe, {"fehlt"}, 25, 80, {.env = {utf8}, .utf8 = true});
    EXPECT_EQ(missing.wait_exit(), 1);
    EXPECT_GE(row_with(missing, 25, "kann nicht geöffnet werden."), 0);
    // So they do in the C and POSIX locales, which sit on such terminals too.
    for (const char* locale : {"LC_ALL=C", "LC_ALL=POSIX"}) {
        Terminal c(kv.exe, {"-h"}, 25, 80, {.env = {locale}, .utf8 = true});
        EXPECT_EQ(c.wait_exit(), 1) << locale;
        EXPECT_GE(row_with(c, 25, "der letzten Änderung"), 0) << locale;
    }

    // The bytes: UTF-8 there and in the C and POSIX locales, which sit on UTF-8 terminals today; code
    // page 850 in a locale of that code page (the tests' own); in another 8-bit set, that set's.
    const struct {
        const char* locale;
        std::string changed, opened;  // "geändert" in the help, "geöffnet" in a message on standard error
    } bytes[] = {
        {"LC_ALL=C.UTF-8", "ge\xC3\xA4ndert",
         "ge\xC3\xB6"
         "ffnet"},
        {"LC_ALL=C", "ge\xC3\xA4ndert",
         "ge\xC3\xB6"
         "ffnet"},
        {"LC_ALL=POSIX", "ge\xC3\xA4ndert",
         "ge\xC3\xB6"
         "ffnet"},
        {"LC_ALL=de_DE.IBM850", "ge\x84ndert",
         "ge\x94"
         "ffnet"},
        {"LC_ALL=de_DE.ISO-8859-1", "ge\xE4ndert",
         "ge\xF6"
         "ffnet"},
    };
    for (const auto& b : bytes) {
        EXPECT_NE(kv({"-h"}, {.env = {b.locale}}).out.find(b.changed), std::string::npos) << b.locale;
        EXPECT_NE(kv({"fehlt"}, {.env = {b.locale}}, true).err.find(b.opened), std::string::npos) << b.locale;
    }
}

TEST(Names, CannotSteerTheTerminal)
{
    const TempDir d;
    // Name on disk, as UTF-8 output shows it, as code page 850 output shows it, as Latin-1 output
    // shows it.
    const struct {
        std::string name, utf8, cp850, latin1;
    } rows[] = {
        {"csi\xC2\x9B"
         "31m",
         "csi??31m",
         "csi\xC2\x9B"
         "31m",
         "csi\xC2?31m"},  // U+009B, CSI, encoded
        {"lone\x9B"
         "2J",
         "lone?2J",
         "lone\x9B"
         "2J",
         "lone?2J"},  // CSI as a byte of its own
        {"osc\xC2\x9D"
         "0;t\x07",
         "osc??0;t?",
         "osc\xC2\x9D"
         "0;t?",
         "osc\xC2?0;t?"},
        {"esc\x1b[2J", "esc?[2J", "esc?[2J", "esc?[2J"},
        {"bad\xFF\xFE", "bad??", "bad\xFF\xFE", "bad\xFF\xFE"},
        {"overlong\xC0\xAF", "overlong??", "overlong\xC0\xAF", "overlong\xC0\xAF"},
        {"surrogate\xED\xA0\x80", "surrogate???", "surrogate\xED\xA0\x80", "surrogate\xED\xA0?"},
        {"cut\xE6\x97", "cut??", "cut\xE6\x97", "cut\xE6?"},
        {"caf\xC3\xA9", "caf\xC3\xA9", "caf\xC3\xA9", "caf\xC3\xA9"},
        {"wide\xE6\x97\xA5", "wide\xE6\x97\xA5", "wide\xE6\x97\xA5", "wide\xE6?\xA5"},
        {"rlo\xE2\x80\xAE"
         "fdp",
         "rlo???fdp",
         "rlo\xE2\x80\xAE"
         "fdp",
         "rlo\xE2?\xAE"
         "fdp"},  // U+202E, the right-to-left override
    };
    for (const auto& r : rows)
        write_file(d.path / r.name, "");
    const Installed kw;
    const Result u = kw({d.path.string()}, {.env = {utf8}});
    const Result c = kw({d.path.string()});
    const Result l = kw({d.path.string()}, {.env = {latin1}});
    for (const auto& r : rows) {
        EXPECT_NE(u.out.find(lines::file("0", esc::marked(r.utf8), nul_color)), std::string::npos) << r.utf8;
        EXPECT_NE(c.out.find(lines::file("0", esc::marked(r.cp850), nul_color)), std::string::npos) << r.cp850;
        EXPECT_NE(l.out.find(lines::file("0", esc::marked(r.latin1), nul_color)), std::string::npos) << r.utf8;
    }
    // Nothing in the UTF-8 output is a C1 control, encoded or as a byte of its own; in code page 850
    // output those bytes are letters and stay; in Latin-1 output each of them is a C1 control.
    const std::regex encoded("\xC2[\x80-\x9F]"), alone("(^|[\\x00-\x7F])[\x80-\x9F]"), any("[\x80-\x9F]");
    EXPECT_FALSE(std::regex_search(u.out, encoded));
    EXPECT_FALSE(std::regex_search(u.out, alone));
    EXPECT_TRUE(std::regex_search(c.out, encoded));
    EXPECT_TRUE(std::regex_search(c.out, alone));
    EXPECT_FALSE(std::regex_search(l.out, any));
}

TEST(Names, CannotChangeTheColorOfWhatFollowsOnTheScreen)
{
    // On an 8-bit terminal 0x9B is CSI, which would turn "tail" red; on a UTF-8 terminal the override
    // would show "photo<RLO>gpj.exe" as "photoexe.jpg".
    const struct {
        std::string locale;
        bool utf8;
        std::string name, shown;
        int color;  // the name's, to its last letter
    } rows[] = {
        {latin1, false,
         "raw_\x9b"
         "31mtail",
         "raw_?31mtail", 8},
        {utf8, true, "photo\xE2\x80\xAEgpj.exe", "photo???gpj.exe", 10},
    };
    const Installed kw;
    for (const auto& r : rows) {
        const TempDir d;
        write_file(d.path / r.name, "");
        Terminal list(kw.exe, {d.path.string()}, 25, 80, {.env = {r.locale}, .utf8 = r.utf8});
        EXPECT_EQ(list.wait_exit(), 0) << r.locale;
        const int row = row_with(list, 25, r.shown);
        ASSERT_GE(row, 0) << r.shown << " in " << r.locale;
        const auto col = static_cast<int>(list.row(row).find(r.shown));
        EXPECT_EQ(list.fg_index(row, col), r.color) << r.shown;
        EXPECT_EQ(list.fg_index(row, col + static_cast<int>(r.shown.size()) - 1), r.color) << r.shown;
    }
}

TEST(Colors, BrightColorsAreBrightWhereBoldIsNot)
{
    // Every type word on its own type, shown by a terminal that does not brighten bold.
    const struct {
        const char* word;
        const char* ext;
        int index;  // the color the terminal shows
    } words[] = {
        {"bright white", "exe", 15}, {"white", "com", 7}, {"bright yellow", "bat", 11}, {"yellow", "cmd", 3},
        {"bright pink", "txt", 13},  {"pink", "log", 5},  {"bright red", "zip", 9},     {"red", "tar", 1},
        {"bright cyan", "gz", 14},   {"cyan", "c", 6},    {"bright green", "h", 10},    {"green", "cpp", 2},
        {"bright blue", "htm", 12},  {"blue", "ini", 4},  {"gray", "dat", 8},
    };
    const TempDir d;
    std::string ini = "VzFar\n'bright yellow on blue'\n";
    for (const auto& w : words) {
        std::string key = w.ext;
        for (char& ch : key)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        ini += "*." + key + "#\n" + w.word + "\n";
        write_file(d.path / (std::string{"n."} + w.ext), "");
    }
    const Installed kw(KW_BIN, "kw", &ini);
    Terminal list(kw.exe, {d.path.string()}, 25, 80, {.bold_is_bright = false});
    EXPECT_EQ(list.wait_exit(), 0);
    for (const auto& w : words) {
        const int r = row_with(list, 25, std::string{"  n."} + w.ext);
        ASSERT_GE(r, 0) << w.word;
        EXPECT_EQ(list.fg_index(r, 19), w.index) << w.word;
        EXPECT_EQ(list.fg_index(r, 12), 15) << "the flags column";
    }
    EXPECT_EQ(list.fg_index(row_with(list, 25, "DIR"), 7), 11) << "bright yellow on blue";

    // Every directory word.
    const struct {
        const char* word;
        int index;
    } dirs[] = {{"bright white", 15}, {"bright yellow", 11}, {"bright pink", 13}, {"bright red", 9},
                {"bright cyan", 14},  {"bright green", 10},  {"bright blue", 12}, {"gray", 8}};
    for (const auto& w : dirs) {
        const std::string dir_ini = "VzFar\n'" + std::string{w.word} + " on black'\n";
        const Installed kw_dir(KW_BIN, "kw", &dir_ini);
        Terminal t(kw_dir.exe, {d.path.string()}, 25, 80, {.bold_is_bright = false});
        EXPECT_EQ(t.wait_exit(), 0);
        EXPECT_EQ(t.fg_index(0, 7), w.index) << w.word;
    }

    // The program's own: the help screen's title and file names, the missing configuration.
    Terminal help(kw.exe, {"-h"}, 25, 80, {.bold_is_bright = false});
    EXPECT_EQ(help.wait_exit(), 1);
    EXPECT_EQ(help.fg_index(0, 5), 10);
    const int files = row_with(help, 25, "The files  kw.exe");
    ASSERT_GE(files, 0);
    EXPECT_EQ(help.fg_index(files, 11), 14);
    const Installed bare(KW_BIN, "kw", nullptr);
    Terminal missing(bare.exe, {}, 25, 80, {.bold_is_bright = false});
    EXPECT_EQ(missing.wait_exit(), 1);
    EXPECT_EQ(missing.fg_index(1, 2), 14);
}

TEST(Colors, NoColorMeansNone)
{
    const TempDir d;
    write_file(d.path / "run.exe", "");
    const Installed kw;
    const Installed bare(KW_BIN, "kw", nullptr);
    const std::regex color("\x1b\\[[0-9;]*m");
    const struct {
        const Installed& program;
        std::vector<std::string> args;
    } runs[] = {{kw, {d.path.string()}}, {kw, {d.path.string(), "-d"}}, {kw, {"-h"}}, {kw, {"missing"}}, {bare, {}}};
    for (const auto& run : runs) {
        Terminal none(run.program.exe, run.args, 25, 80, {.env = {"NO_COLOR=1"}});
        none.wait_exit();
        EXPECT_FALSE(std::regex_search(none.output(), color)) << none.output();
        EXPECT_NE(none.output().find("\x1b[2J\x1b[H"), std::string::npos);  // the screen is still cleared
        // Set but empty, it asks for nothing.
        Terminal empty(run.program.exe, run.args, 25, 80, {.env = {"NO_COLOR="}});
        empty.wait_exit();
        EXPECT_TRUE(std::regex_search(empty.output(), color));
        // A --color word of the command line says otherwise.
        const Result asked = run.program(run.args, {.env = {"NO_COLOR=1"}});
        EXPECT_TRUE(std::regex_search(asked.out, color));
        EXPECT_TRUE(asked.out.ends_with(reset));
    }
}

namespace {

// The last bytes of a run's output, the escape character shown as \e.
std::string last_bytes(const std::string& out)
{
    std::string shown;
    for (const char c : out.substr(out.size() - std::min<std::size_t>(out.size(), 60)))
        shown += c == '\x1b' ? std::string("\\e") : std::string(1, c);
    return shown;
}

}  // namespace

TEST(Interrupt, TheColorsComeBackWheneverASignalEndsTheRun)
{
    // Ctrl+C, Ctrl+\ and SIGTERM end a run by their signals, and the terminal gets its own colors
    // back first: during the failure tone, and in the middle of a page, while the terminal takes no
    // more of it (its reader reads on only once the signal is sent).
    const Installed kw;
    const TempDir names;
    for (int i = 0; i < 1000; ++i)
        write_file(names.path / std::to_string(1000 + i).append(230, 'x'), "");
    const std::string prompt = "Press any key";
    const struct {
        const char* what;
        std::vector<std::string> args;
        int rows, cols;
        std::string shown;  // on the screen by the time the signal comes
    } runs[] = {
        {"during the failure tone", {"/nonexistent"}, 25, 80, "or it does exist and can not be opened."},
        // A page of some 300 KB: far more than the terminal and the program's buffer hold.
        {"during a page", {names.path.string()}, 1000, 300, "___A_"},
    };
    const struct {
        const char* key;  // nullptr: the signal is sent
        int sig;
    } ends[] = {{"\x03", SIGINT}, {"\x1c", SIGQUIT}, {nullptr, SIGTERM}};
    for (const auto& run : runs)
        for (const auto& end : ends) {
            const std::string where = std::string(run.what) + ", signal " + std::to_string(end.sig);
            Terminal term(kw.exe, run.args, run.rows, run.cols);
            ASSERT_TRUE(term.wait_for(run.shown)) << where;
            if (end.key != nullptr)
                term.type(end.key);
            else
                ::kill(term.pid(), end.sig);
            EXPECT_EQ(term.wait_exit(), 128 + end.sig) << where;
            EXPECT_TRUE(term.output().ends_with("\x1b[0m")) << where << ": " << last_bytes(term.output());
            EXPECT_EQ(term.output().find(prompt), std::string::npos) << where << ": ended at a prompt";
        }
}

TEST(Interrupt, SignalsIgnoredFromTheStartStayIgnored)
{
    // Started as nohup starts a program: the signals do not end the run, which ends as it would have.
    const Installed kw;
    Terminal term(kw.exe, {"/nonexistent"}, 25, 80, {.ignored = {SIGINT, SIGQUIT, SIGTERM}});
    ASSERT_TRUE(term.wait_for("or it does exist and can not be opened."));
    for (const int sig : {SIGINT, SIGQUIT, SIGTERM})
        ::kill(term.pid(), sig);
    EXPECT_EQ(term.wait_exit(), 1);  // after the tone
    EXPECT_TRUE(term.output().ends_with(reset)) << last_bytes(term.output());
}
