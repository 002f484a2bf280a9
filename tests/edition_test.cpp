// The German edition kv as a user runs it: its texts as code page 850 bytes, its own configuration file.
#include <gtest/gtest.h>

#include "support/installed.h"
#include "support/lines.h"
#include "support/regex.h"

namespace fs = std::filesystem;
using namespace e2e;

namespace {

using esc::f10, esc::f15;

// A folder with one subdirectory and a file of each colored type of the test configurations.
struct Small {
    // Declared first because the constructor writes into it. Its files go with the object, so a
    // test must keep its Small alive until its last run.
    TempDir dir;
    Small()
    {
        // The contents set the sizes that listing() expects: two bytes in run.exe give "2", the
        // empty notes gives "0". A change here needs one there.
        fs::create_directory(dir.path / "sub");
        write_file(dir.path / "run.exe", "12");
        write_file(dir.path / "notes", "");
    }
    // Expected output for this folder, from the clearing of the screen up to the last file.
    // Callers append reset themselves. An empty color string stands for a type shown without a
    // color of its own.
    static std::string listing(const std::string& dirs = dir_color, const std::string& exe = exe_color,
                               const std::string& nul = nul_color)
    {
        return clear + lines::dir(dirs, ".") + lines::dir(dirs, "..") + lines::dir(dirs, "sub") +
               lines::file("0", "notes", nul) + lines::file("2", "run.exe", exe);
    }
};

}  // namespace

TEST(German, HelpScreen)
{
    // With nullptr no configuration file is installed, so the help must come out without one.
    const Installed kv(KV_BIN, "kv", nullptr);
    const Result r = kv({"-h"});
    EXPECT_EQ(r.status, 1);
    ASSERT_TRUE(r.out.starts_with(clear + clear + f10));  // start-up clear and one of its own
    ASSERT_TRUE(r.out.ends_with(reset));
    // Cuts off both clears and the final reset, which the two assertions above have made certain
    // are there. The leading f10 stays in and is the first entry of expected_colors.
    const std::string help = r.out.substr(2 * clear.size(), r.out.size() - 2 * clear.size() - reset.size());
    const std::regex sgr("\x1b\\[[0-9;]*m");
    std::vector<std::string> colors;
    for (auto it = std::sregex_iterator(help.begin(), help.end(), sgr); it != std::sregex_iterator(); ++it)
        colors.push_back(it->str());
    // Repeats count: two f10 and then two f07 in a row are sequences the program really writes,
    // not merged ones.
    const std::vector<std::string> expected_colors{f10, f10, f07, f07, f15, f07, f15, f07, f15,
                                                   f07, f15, f07, f15, f07, f11, f07, f11, f07};
    EXPECT_EQ(colors, expected_colors);
    // The umlauts are single bytes of code page 850, such as \x84 for ä and \216 for Ä. Before a
    // letter that is also a hex digit the escape must be octal: in "\201ber" a \x81 would swallow
    // the b.
    EXPECT_EQ(std::regex_replace(help, sgr, ""),
              "                   Anwendung auf einem OS/2 HPFS-Dateisystem\n"
              "                   =========================================\n"
              "       (Wegen der Farb-Einstellungen die Datei  kv.ini  genau beachten!)\n"
              "\n"
              "Die Eingabe   kv\n"
              "\n"
              "bewirkt die Anzeige von Dateien des aktuellen Verzeichnisses ohne Datum und\n"
              "Uhrzeit. Die Eingabe\n"
              "                       kv  Laufwerk oder Verzeichnis  (mit Angabe des Pfades)\n"
              "\n"
              "bewirkt die Anzeige von Dateien dieses Laufwerks oder Verzeichnisses\n"
              "ohne Datum und Uhrzeit.\n"
              "\n"
              "Der Kommandozeilenparameter   -d   als letzte Eingabe bewirkt in beiden\n"
              "vorstehend geschilderten F\x84llen die Anzeige von Dateien mit Datum und Uhrzeit\n"
              "der letzten \216nderung. Falls eine Datei seit ihrer Entstehung nicht ge\x84ndert\n"
              "worden ist, werden Datum und Uhrzeit ihrer Entstehung angezeigt.\n"
              "Verzeichnisse werden stets ohne Datum und Uhrzeit angezeigt.\n"
              "\n"
              "Die Dateien  kv.exe  und  kv.ini  m\x81ssen sich im selben Verzeichnis befinden\n"
              "und \201ber den Pfad erreichbar sein.\n"
              "\n");
    // Colors and text were compared apart, so this ties one change of color to its place: after
    // the line break, not before it.
    EXPECT_NE(help.find(f15 + "Laufwerks oder Verzeichnisses\n" + f07 + "ohne Datum"), std::string::npos);
}

TEST(German, Messages)
{
    const Installed kv(KV_BIN, "kv", &config, "kw.ini");  // kw's file is not kv's
    const Result missing = kv({});
    EXPECT_EQ(missing.status, 1);
    // The message names both places searched, first beside the program, then under /etc/kw.
    EXPECT_EQ(missing.out, clear + clear + "\n" + f07 +
                               "  \x1b[1;36;96;46mDie Dateien  kv.exe  und  kv.ini  befinden sich "
                               "nicht im selben Verzeichnis!" +
                               f07 + "\n  Gesucht:  " + (kv.exe.parent_path() / "kv.ini").string() +
                               "  und  /etc/kw/kv.ini\n" + reset);

    const Installed kv2(KV_BIN, "kv", &german_config, "kv.ini");
    // The word is relative, so the run starts in the installation's root, which has no entry
    // called fehlt.
    const Result nodir = kv2({"fehlt"}, {.cwd = kv2.root.path});
    EXPECT_EQ(nodir.status, 1);
    EXPECT_EQ(nodir.out, clear + "\n" + f12 + "Ein Verzeichnis  " + f11 + "fehlt" + f12 +
                             "  gibt es hier nicht,\noder es existiert und kann nicht ge\224ffnet werden.\n" + f07 +
                             reset);
}

TEST(German, ListsLikeTheEnglishEditionWithItsOwnWords)
{
    const Small d;
    const Installed kw(KW_BIN, "kw", &config, "kw.ini");
    const Installed kv(KV_BIN, "kv", &german_config, "kv.ini");
    // Each edition reads a configuration in its own language, yet both are held to the same bytes.
    EXPECT_EQ(kw({}, {.cwd = d.dir.path}).out, Small::listing() + reset);
    EXPECT_EQ(kv({}, {.cwd = d.dir.path}).out, Small::listing() + reset);
}

TEST(German, ConfigurationOfTheOtherEdition)
{
    // The keys are understood, the color words are not: everything falls back.
    const Small d;
    const Installed kv(KV_BIN, "kv", &config, "kv.ini");
    // Directories fall back to f07, while the file types get no color sequence, hence the two
    // empty strings.
    EXPECT_EQ(kv({}, {.cwd = d.dir.path}).out, Small::listing(f07, "", "") + reset);
}

TEST(German, FixedConfigurationNameBesideTheOtherEdition)
{
    // Both programs in one folder, each with its own file, kv under another name.
    const Small d;
    const Installed kw(KW_BIN, "kw", &config, "kw.ini");
    // Only the directory color is set. Bright red on green becomes 1;31;91;42, and the types stay
    // uncolored.
    const std::string other = "VzFar\n'hellrot auf gruen'\n";
    // The copy is called lister, so a configuration name derived from the program's file name
    // would miss kv.ini.
    fs::copy_file(KV_BIN, kw.root.path / "bin" / "lister");
    write_file(kw.root.path / "bin" / "kv.ini", other);
    const Result r = run(kw.root.path / "bin" / "lister", {"--color=always"}, {.cwd = d.dir.path});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, Small::listing("\x1b[1;31;91;42m", "", "") + reset);
    EXPECT_EQ(kw({}, {.cwd = d.dir.path}).out, Small::listing() + reset);
}
