/*
 * Checks how the text of a color file becomes terminal color sequences, and how several such files
 * are found and combined. Short texts go straight into config::read, and a table of them is
 * checked row by row through color_of; the shipped samples are read from the source tree first.
 * The tests of config::load put their files into the shared fake::state() before the call, or
 * leave it without files to see the failure. The reader takes lines in pairs, a key line and then
 * a value line, so many expected results depend on where a line stands and not just on what it
 * says.
 */
#include "config/reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

#include "support/fake_platform.h"

using config::Colors;

namespace {

// Both strings must be defined above the table of cases, whose rows copy them while it is being
// initialized: objects at namespace scope in one file are initialized in the order they are
// defined.
const std::string long80(80, 'x');  // a line that still fits one read
// After the line "c", this one fills the value's place with its first part and the next key's
// place with its rest. "*.EXE#" then stands where a value is expected, so .EXE gets no color. With
// long80 in its place the pairs stay whole and .EXE turns bright green.
const std::string long90(90, 'x');  // a line that takes two reads

// One row: a text, the catalog whose color words apply to it, and the color one slot must have
// afterwards.
struct Case {
    const char* name;
    // A reference, so a row needs no copy of the catalog and only binds to it while the table is
    // built.
    const lang::Catalog& cat;
    // A std::string and not a pointer, because some rows join literals with long80 or long90.
    std::string text;
    // "DIR" has no dot, so it can't be mistaken for an extension. Four blanks are the slot for
    // names without a dot, which the key "*.#" colors.
    const char* slot;  // "DIR", or the extension of a file type as the type table writes it
    // A plain color is written as 0;3n;4n and a bright one as 1;3n;9n;4n, where 3n and 9n are the
    // foreground and 4n the background. Bright yellow on blue is thus 1;33;93;44. An empty string
    // means the slot was given no color.
    const char* expected;
};

// Some results are easy to misread. "red and white" gives white, since the order of the word table
// decides and not the place in the line. 'bright white on blue' without its first apostrophe keeps
// background 44 but loses the bright foreground; without its last it keeps 1;37;97 and falls back
// to background 40. In "*.EXE#", "red", "*.COM#" the third line has no partner and is paired with
// the value still at hand, so .COM turns red too.
const Case cases[] = {
    // The directory color.
    {"foreground and background", lang::english, "VzFar\n'bright yellow on blue'\n", "DIR", "\x1b[1;33;93;44m"},
    {"no foreground phrase", lang::english, "VzFar\n'white on blue'\n", "DIR", "\x1b[0;37;44m"},
    {"no opening apostrophe", lang::english, "VzFar\nbright white on blue'\n", "DIR", "\x1b[0;37;44m"},
    {"no closing apostrophe", lang::english, "VzFar\n'bright white on blue\n", "DIR", "\x1b[1;37;97;40m"},
    {"white on white", lang::english, "VzFar\n'bright white on white'\n", "DIR", "\x1b[1;37;97;47m"},
    {"gray", lang::english, "VzFar\n'gray on black'\n", "DIR", "\x1b[1;30;90;40m"},
    {"later directory entry wins", lang::english, "VzFar\n'bright red on cyan'\nVzFar\n'bright blue on red'\n", "DIR",
     "\x1b[1;34;94;41m"},
    {"no directory entry", lang::english, "*.EXE#\nred\n", "DIR", "\x1b[0;37;40m"},
    {"empty file", lang::english, "", "DIR", "\x1b[0;37;40m"},
    {"key word anywhere in the line", lang::english, "the VzFar entry\nsay 'bright green on pink' here\n", "DIR",
     "\x1b[1;32;92;45m"},

    // Type colors.
    {"type color", lang::english, "*.EXE#  programs\nbright green\n", ".EXE", "\x1b[1;32;92;40m"},
    {"table order, not line order", lang::english, "*.EXE#\nred and white\n", ".EXE", "\x1b[0;37;40m"},
    {"a word inside another", lang::english, "*.EXE#\ncovered\n", ".EXE", "\x1b[0;31;40m"},
    {"lower-case key", lang::english, "*.sys#\nred\n", ".SYS", ""},
    {"key without #", lang::english, "*.SYS\nred\n", ".SYS", ""},
    {"later type entry wins", lang::english, "*.TXT#\nred\n*.TXT#\nblue\n", ".TXT", "\x1b[0;34;40m"},
    {"key on a value line", lang::english, "comment\n*.EXE#\n", ".EXE", ""},
    {"HTML is not HTM", lang::english, "*.HTML#\nred\n", ".HTM", ""},
    {"HTML slot", lang::english, "*.HTML#\nred\n", ".HTML", "\x1b[0;31;40m"},
    {"TGZ is not GZ", lang::english, "*.TGZ#\nred\n", ".GZ", ""},
    {"CC is not C", lang::english, "*.CC#\nred\n", ".C", ""},
    {"first key in table order", lang::english, "*.COM# and *.EXE#\nred\n", ".EXE", "\x1b[0;31;40m"},
    {"no word: color of the entry before", lang::english, "*.#\ngray\n*.TXT#\nnothing\n", ".TXT", "\x1b[1;30;90;40m"},
    {"no word and no earlier color", lang::english, "*.TXT#\nnothing\n", ".TXT", ""},
    {"pattern without key recolors", lang::english, "*.EXE#\nbright green\nsee *.EXE files\nred\n", ".EXE",
     "\x1b[0;31;40m"},
    {"any *. recolors names without a dot", lang::english, "*.#\ngray\nnotes on *.txt\nblue\n", "    ",
     "\x1b[0;34;40m"},
    {"type without an entry", lang::english, "*.EXE#\nred\n", ".TXT", ""},

    // The pairing of lines and the end of the file.
    {"odd line count pairs the last line with the value before", lang::english, "*.EXE#\nred\n*.COM#", ".COM",
     "\x1b[0;31;40m"},
    {"odd line count with final line break", lang::english, "*.EXE#\nred\n*.COM#\n", ".COM", "\x1b[0;31;40m"},
    {"80 characters fit one read", lang::english, "c\n" + long80 + "\n*.EXE#\nbright green\n", ".EXE",
     "\x1b[1;32;92;40m"},
    {"90 characters shift the pairing", lang::english, "c\n" + long90 + "\n*.EXE#\nbright green\n", ".EXE", ""},
    {"CRLF reads like LF", lang::english, "c\r\n" + long80 + "\r\n*.EXE#\r\nbright green\r\n", ".EXE",
     "\x1b[1;32;92;40m"},
    {"lone CR is kept", lang::english, "VzFar\r'bright red on red'\n", "DIR", "\x1b[0;37;40m"},

    // The German color words.
    {"German directory color", lang::german, "VzFar\n'hellweiss auf blau'\n", "DIR", "\x1b[1;37;97;44m"},
    {"German foreground needs a blank", lang::german, "VzFar\n'hellweiss'\n", "DIR", "\x1b[0;37;40m"},
    {"English foreground without a blank", lang::english, "VzFar\n'bright white'\n", "DIR", "\x1b[1;37;97;40m"},
    {"German grau is no directory word", lang::german, "VzFar\n'grau auf schwarz'\n", "DIR", "\x1b[0;37;40m"},
    {"German hellgrau", lang::german, "VzFar\n'hellgrau auf schwarz'\n", "DIR", "\x1b[1;30;90;40m"},
    {"German type hellgrau", lang::german, "*.LOG#\nhellgrau\n", ".LOG", "\x1b[1;30;90;40m"},
    {"German type hellrot before rot", lang::german, "*.LOG#\nhellrot\n", ".LOG", "\x1b[1;31;91;40m"},
    {"English file read by kv: cyan only", lang::german, "*.LOG#\nbright cyan\n", ".LOG", "\x1b[0;36;40m"},
    {"English file read by kv: other words", lang::german, "*.LOG#\nbright green\n", ".LOG", ""},
    {"German file read by kw", lang::english, "*.LOG#\nhellcyan\n", ".LOG", "\x1b[0;36;40m"},

    // Types the file adds, beyond the table's, by the same rules.
    {"a type of its own", lang::english, "*.PY#  Python\nbright yellow\n", ".PY", "\x1b[1;33;93;40m"},
    {"an added type twice: the later wins", lang::english, "*.PY#\nred\n*.PY#\nblue\n", ".PY", "\x1b[0;34;40m"},
    {"like the table's EXE, a type of its own", lang::english, "*.EXEX#\nred\n", ".EXEX", "\x1b[0;31;40m"},
    {"... which leaves EXE alone", lang::english, "*.EXEX#\nred\n", ".EXE", ""},
    {"16 characters", lang::english, "*.ABCDEFGHIJKLMNOP#\nred\n", ".ABCDEFGHIJKLMNOP", "\x1b[0;31;40m"},
    {"17 characters are no key", lang::english, "*.ABCDEFGHIJKLMNOPQ#\nred\n", ".ABCDEFGHIJKLMNOPQ", ""},
    {"lower case is no key", lang::english, "*.py#\nred\n", ".PY", ""},
    {"digits and signs", lang::english, "*.7Z#\nred\n*.C++#\nblue\n", ".7Z", "\x1b[0;31;40m"},
    {"the table's key first in a line", lang::english, "*.PY# or *.EXE#\nred\n", ".PY", ""},
    {"an added type recolored by its pattern", lang::english, "*.PY#\nred\nsee *.PY files\nblue\n", ".PY",
     "\x1b[0;34;40m"},
};

// The color of "DIR", of a type of the table, or of a type the file adds ("" when it adds none).
const std::string& color_of(const Colors& c, std::string_view slot)
{
    // The function returns a reference, so the empty result needs an object that outlives the
    // call.
    static const std::string none;
    // The other two results refer into c, so the caller must keep c alive while it uses them.
    if (slot == "DIR")
        return c.dir;
    // Asking the table first means type() is called only with extensions the table holds; one such
    // as ".PY" goes on to the map of added types.
    if (std::any_of(config::file_types.begin(), config::file_types.end(),
                    [&](const config::FileType& t) { return t.extension == slot; }))
        return c.type(slot);
    // The lookup takes the string_view as it is, which works only while the map's comparison
    // accepts other types than its key.
    const auto it = c.added.find(slot);
    return it != c.added.end() ? it->second : none;
}

}  // namespace

using Reader = fake::Fresh;

TEST_F(Reader, Cases)
{
    // EXPECT_EQ lets the loop go on after a failure, and the row's name tells which one failed.
    // The Colors returned by read is a temporary, but it lives until the comparison is done, so
    // the reference from color_of stays valid.
    for (const Case& c : cases)
        EXPECT_EQ(color_of(config::read(c.text, c.cat), c.slot), c.expected) << c.name;
}

TEST_F(Reader, EightLineExample)
{
    // The eight lines make four pairs. The last is "*.TXT#" with an empty line: it names no color
    // word, so .TXT takes the color of the entry before it, the gray of "*.#".
    const Colors c = config::read(
        "VzFar  directories\n'bright yellow on blue'\n*.EXE#  programs\nbright green\n*.#\ngray\n*.TXT#\n\n",
        lang::english);
    EXPECT_EQ(c.dir, "\x1b[1;33;93;44m");
    EXPECT_EQ(c.type(".EXE"), "\x1b[1;32;92;40m");
    EXPECT_EQ(c.type("    "), "\x1b[1;30;90;40m");
    EXPECT_EQ(c.type(".TXT"), "\x1b[1;30;90;40m");
    // No line names .COM, and the colors of the entries around it don't spread to it.
    EXPECT_EQ(c.type(".COM"), "");
}

namespace {

std::string sample(const char* name)
{
    // Binary mode keeps the bytes as they are on disk, line breaks included. KW_SOURCE_DIR has to
    // come from the build as a string. A file that can't be opened gives an empty string, which
    // the caller must check for.
    std::ifstream in(std::string{KW_SOURCE_DIR} + "/share/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

// The configuration files we ship: every line within 80 characters, every slot given a color.
TEST_F(Reader, SampleFilesColorEverything)
{
    // The catalogs are passed by address because std::tuple would otherwise deduce a value and
    // copy them. Both tuples must also deduce to the same type to stand in one list.
    for (const auto& [name, cat, dir] : {std::tuple{"kw.ini", &lang::english, "\x1b[1;33;93;44m"},
                                         std::tuple{"kv.ini", &lang::german, "\x1b[1;33;93;44m"}}) {
        const std::string text = sample(name);
        // An ASSERT, since a missing file would make the line check below pass without looking at
        // a single line.
        ASSERT_FALSE(text.empty()) << name;
        std::istringstream lines(text);
        // getline removes only the line feed, so a carriage return would count toward the 80. A
        // longer line could take two reads and shift every pair after it, as the row with 90
        // characters shows.
        for (std::string line; std::getline(lines, line);)
            EXPECT_LE(line.size(), 80u) << name << ": " << line;
        const Colors c = config::read(text, *cat);
        EXPECT_EQ(c.dir, dir) << name;
        // The lengths stand for the two forms of a color: "\x1b[0;37;40m" has 10 characters and
        // "\x1b[1;37;97;40m" has 13. A slot without a color has length 0 and fails.
        for (const config::FileType& t : config::file_types)
            EXPECT_TRUE(c.type(t.extension).size() == 10u || c.type(t.extension).size() == 13u) << name << " " << t.key;
        EXPECT_EQ(c.type(".EXE"), "\x1b[1;32;92;40m") << name;
        EXPECT_EQ(c.type(".TXT"), "\x1b[1;37;97;40m") << name;
        EXPECT_EQ(c.type("    "), "\x1b[0;37;40m") << name;
        // The common types of a Linux system, each with a color, the same in both editions.
        for (const char* ext :
             {".PY",  ".SH",  ".SO",  ".MD",  ".JSON", ".XML", ".YML", ".YAML", ".TOML", ".JS", ".TS",  ".CSS", ".JPG",
              ".PNG", ".GIF", ".SVG", ".PDF", ".MP3",  ".MP4", ".XZ",  ".ZST",  ".BZ2",  ".7Z", ".DEB", ".ISO"}) {
            const auto it = c.added.find(std::string_view{ext});
            // This must stop the test, because the next line dereferences the iterator.
            ASSERT_NE(it, c.added.end()) << name << " " << ext;
            EXPECT_TRUE(it->second.size() == 10u || it->second.size() == 13u) << name << " " << ext;
        }
        // at() would throw for a missing key, but ".SO" is in the list just checked.
        EXPECT_EQ(c.added.at(".SO"), "\x1b[0;31;40m") << name;
    }
    // Compares the whole maps, extensions and sequences alike, so a type added to one sample has
    // to be added to the other in the same color, though each names it in its own language.
    EXPECT_EQ(config::read(sample("kw.ini"), lang::english).added, config::read(sample("kv.ini"), lang::german).added);
}

// As Notepad saves "Unicode": UTF-16 with its byte-order mark, in either order, CR LF, letters beyond
// ASCII and beyond the first plane in the descriptions.
TEST_F(Reader, UnicodeFilesAreReadAsTheirText)
{
    // Builds the file's bytes by hand, so the result doesn't depend on the byte order of the
    // machine running the test. 'V', U+0056, becomes 56 00 in little-endian order and 00 56 in
    // big-endian order.
    const auto utf16 = [](std::u16string_view text, bool little) {
        std::string bytes = little ? "\xFF\xFE" : "\xFE\xFF";
        // The loop goes over 16-bit units, not characters. U+1F600 is the two units D83D and DE00,
        // and each has its bytes ordered by itself: 3D D8 00 DE when little.
        for (const char16_t c : text) {
            const auto low = static_cast<char>(c & 0xFF), high = static_cast<char>(c >> 8);
            bytes += little ? low : high;
            bytes += little ? high : low;
        }
        return bytes;
    };
    for (const bool little : {true, false}) {
        const Colors english = config::read(
            utf16(u"VzFar\r\n'bright yellow on blue'\r\n*.EXE#\r\nbright green\r\n", little), lang::english);
        EXPECT_EQ(english.dir, "\x1b[1;33;93;44m") << little;
        EXPECT_EQ(english.type(".EXE"), "\x1b[1;32;92;40m") << little;
        // The letters beyond ASCII stand after the key on its line, so they must neither hide the
        // key nor upset the pairing with "hellgruen" on the next line.
        const Colors german =
            config::read(utf16(u"*.EXE# f\u00fcr Programme \U0001F600\r\nhellgruen\r\n", little), lang::german);
        EXPECT_EQ(german.type(".EXE"), "\x1b[1;32;92;40m") << little;
    }
}

TEST_F(Reader, NoFileIsNoColors)
{
    // The failure is the caller's to report: the reader writes nothing and sounds nothing.
    const std::string system[] = {"/tools/kw.ini", "/etc/kw/kw.ini"};
    // No files are put into the fake's state here, so none of the three paths leads to one and
    // load has nothing to return.
    EXPECT_FALSE(config::load(system, std::vector<std::string>{"/home/me/.config/kw/kw.ini"}, lang::english));
    EXPECT_EQ(fake::state().out, "");
    EXPECT_TRUE(fake::state().sounds.empty());
}

TEST_F(Reader, TheUsersFileChangesOnlyWhatItNames)
{
    // The order matters: the first of these paths that exists is the base, and the other is then
    // not read at all.
    const std::string system[] = {"/tools/kw.ini", "/etc/kw/kw.ini"};
    const std::string user = "/home/me/.config/kw/kw.ini";
    const std::string shipped = "VzFar\n'bright blue on blue'\n*.EXE#\nred\n*.TXT#\ngreen\n";
    const std::string blue_dirs = "\x1b[1;34;94;44m", red = "\x1b[0;31;40m", blue = "\x1b[0;34;40m",
                      green = "\x1b[0;32;40m", yellow = "\x1b[0;33;40m";
    // The user's file is laid over the base, entry by entry. In the row where it names only the
    // directories, .EXE and .TXT keep the base's colors. Where it is the only file, it serves as
    // the base itself: exe_from is 0, the directories get the default color and .TXT has none.
    const struct {
        const char* what;
        std::map<std::string, std::string> files;
        std::vector<std::string> read;  // the files read, the base first
        std::string dir, exe, txt;
        int exe_from;  // the file of files that gave it
    } rows[] = {
        {"beside the program", {{"/tools/kw.ini", shipped}}, {"/tools/kw.ini"}, blue_dirs, red, green, 0},
        {"the system's folder", {{"/etc/kw/kw.ini", shipped}}, {"/etc/kw/kw.ini"}, blue_dirs, red, green, 0},
        {"beside the program first",
         {{"/tools/kw.ini", shipped}, {"/etc/kw/kw.ini", "*.EXE#\nblue\n"}},
         {"/tools/kw.ini"},
         blue_dirs,
         red,
         green,
         0},
        // Two lines adding a type of its own leave every other color the system's.
        {"the user's adds",
         {{"/tools/kw.ini", shipped}, {user, "*.EXE#\nblue\n*.RS#\nyellow\n"}},
         {"/tools/kw.ini", user},
         blue_dirs,
         blue,
         green,
         1},
        {"the user's directories",
         {{"/tools/kw.ini", shipped}, {user, "VzFar\n'bright red on red'\n"}},
         {"/tools/kw.ini", user},
         "\x1b[1;31;91;41m",
         red,
         green,
         0},
        {"the user's alone", {{user, "*.EXE#\nblue\n"}}, {user}, "\x1b[0;37;40m", blue, "", 0},
    };
    for (const auto& r : rows) {
        fake::reset();
        fake::state().files = r.files;
        // The span views the single string user without copying it. The path is passed in every
        // row, also where no such file exists, and load then leaves it out of files.
        const std::optional<config::Loaded> l = config::load(system, std::span(&user, 1), lang::english);
        // Must stop the test on failure, since the lines below dereference l.
        ASSERT_TRUE(l) << r.what;
        EXPECT_EQ(l->files, r.read) << r.what;
        EXPECT_EQ(l->colors.dir, r.dir) << r.what;
        EXPECT_EQ(l->colors.type(".EXE"), r.exe) << r.what;
        EXPECT_EQ(l->colors.type(".TXT"), r.txt) << r.what;
        // types_from is indexed by a type's position in the type table, so 19 and 0 here, and 36
        // further down, have to follow if the table's order changes.
        EXPECT_EQ(l->types_from[19], r.exe_from) << r.what;  // *.EXE#
        EXPECT_EQ(l->types_from[0], -1) << r.what;           // *.SYS#: named nowhere
    }
    fake::reset();
    fake::state().files = {{"/tools/kw.ini", shipped}, {user, "*.EXE#\nblue\n*.RS#\nyellow\n"}};
    const config::Loaded l = config::load(system, std::span(&user, 1), lang::english).value();
    EXPECT_EQ(l.colors.added.at(".RS"), yellow);
    EXPECT_EQ(l.added_from.at(".RS"), 1);
    EXPECT_EQ(l.readings[1].added_lines.at(".RS"), 3);
    EXPECT_EQ(l.readings[0].type_lines[36], 5);  // *.TXT# on line 5 of the system's
}

TEST_F(Reader, EveryLineThatGivesNoColorIsNoted)
{
    using config::Unused;
    const struct {
        const char* what;
        std::string text;
        // Line number and reason, in the order of the lines. The vectors are compared whole, so a
        // note too many fails as well as a missing one.
        std::vector<std::pair<int, Unused>> unused;
    } rows[] = {
        {"all used", "VzFar\n'bright red on blue'\n*.EXE#\nred\n\n\n", {}},
        // A comment shifts the pairs: the key stands on a value's line, and the one after it too.
        {"a comment first",
         "; my colors\n*.EXE#\nred\n*.TXT#\ngreen\n",
         {{2, Unused::shifted_pair}, {4, Unused::shifted_pair}}},
        {"comments in pairs", "# my colors\n# as I like them\n*.EXE#\nred\n", {}},
        {"a shifted key in lower case", "; mine\n*.rs#\nred\n", {{2, Unused::lower_case_key}}},
        {"a key in lower case", "*.rs#\nred\n", {{1, Unused::lower_case_key}}},
        {"words the edition has not",
         "*.EXE#\nBright Red\n*.TXT#\nbright orange\n",
         {{2, Unused::unknown_color}, {4, Unused::unknown_color}}},
        {"no key", "hello\nred\n*.EXE#\nred\n", {{1, Unused::no_key}}},
        {"the directories' words", "VzFar\npurple\n", {{2, Unused::unknown_color}}},
    };
    for (const auto& r : rows)
        EXPECT_EQ(config::read_noting(r.text, lang::english).unused, r.unused) << r.what;
}
