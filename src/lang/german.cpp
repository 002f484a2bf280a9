// The German edition, kv. Texts are code page 850 bytes: \x84 ä, \x8E Ä, \x94 ö, \x81 ü, \xE1 ß;
// written in octal (\224, \201, \341) where a hex digit follows, which would join a hex escape.
#include "lang/catalog.h"
#include "palette/palette.h"

namespace lang {

namespace {

using palette::plain, palette::bright_green, palette::bright_cyan, palette::bright_white;

// The wording is the program's own and is shown as it always was.
constexpr Fragment help[] = {
    {bright_green, "                   Anwendung auf einem OS/2 HPFS-Dateisystem", 1},
    {bright_green, "                   =========================================", 1},
    {plain, "       (Wegen der Farb-Einstellungen die Datei  kv.ini  genau beachten!)", 2},
    {plain, "Die Eingabe   ", 0},
    {bright_white, "kv", 2},
    {plain, "bewirkt die Anzeige von Dateien des ", 0},
    {bright_white, "aktuellen Verzeichnisses", 0},
    {plain, " ohne Datum und", 1},
    {{}, "Uhrzeit. Die Eingabe", 1},
    {bright_white, "                       kv  Laufwerk oder Verzeichnis", 0},
    {plain, "  (mit Angabe des Pfades)", 2},
    {{}, "bewirkt die Anzeige von Dateien dieses ", 0},
    {bright_white, "Laufwerks oder Verzeichnisses", 1},
    {plain, "ohne Datum und Uhrzeit.", 2},
    {{}, "Der Kommandozeilenparameter   ", 0},
    {bright_white, "-d", 0},
    {plain, "   als letzte Eingabe bewirkt in beiden", 1},
    {{}, "vorstehend geschilderten F\x84llen die Anzeige von Dateien mit Datum und Uhrzeit", 1},
    {{}, "der letzten \x8Enderung. Falls eine Datei seit ihrer Entstehung nicht ge\x84ndert", 1},
    {{}, "worden ist, werden Datum und Uhrzeit ihrer Entstehung angezeigt.", 1},
    {{}, "Verzeichnisse werden stets ohne Datum und Uhrzeit angezeigt.", 2},
    {{}, "Die Dateien  ", 0},
    {bright_cyan, "kv.exe", 0},
    {plain, "  und  ", 0},
    {bright_cyan, "kv.ini", 0},
    {plain, "  m\x81ssen sich im selben Verzeichnis befinden", 1},
    {{}, "und \201ber den Pfad erreichbar sein.", 2},
};

}  // namespace

// The extern declaration in catalog.h gives this const object external linkage; without it the
// name would be local to this source. config_name is joined to a folder kw in this edition too, so
// with HOME set and no XDG_CONFIG_HOME the first path ends in .config/kw/kv.ini. no_memory is
// split around the directory because the verb follows it. In no_dir, \x94 before "ffnet" would be
// read as \x94ff, too large for a char, while octal \224 stops after three digits. The
// dir_foreground words end in a blank and the dir_background words begin with one, unlike english,
// where the blank is in the background word alone.
const Catalog german{
    .name = "kv",
    .config_name = "kv.ini",
    .missing_file = {"Die Dateien  kv.exe  und  kv.ini  befinden", " sich nicht im selben Verzeichnis!"},
    .looked_for = {"  Gesucht:  ", "  und  "},
    .no_dir = {"Ein Verzeichnis  ", "  gibt es hier nicht,\n",
               "oder es existiert und kann nicht ge\224ffnet werden.\n"},
    .no_memory = {"Der Speicher reicht nicht, um  ", "  anzuzeigen.\n"},
    .cut_short = {"Das Verzeichnis  ", "  konnte nicht bis zum Ende gelesen werden: "},
    .prompt = "Mit  ESC  beenden oder  weiter  mit irgendeiner Taste    (Hilfe: kv -h)",
    .continuing = "(Fortsetzung von ",
    .unknown_option = "unbekannte Option ",
    .try_help = "Mit 'kv -h' erscheint die Hilfe.",
    .help_clears = 1,
    .help = help,
    .dir_foreground = {"'hellweiss ", "'hellgelb ", "'hellmagenta ", "'hellrot ", "'hellcyan ", "'hellgruen ",
                       "'hellblau ", "'hellgrau "},
    .dir_background = {" auf weiss'", " auf gelb'", " auf magenta'", " auf rot'", " auf cyan'", " auf gruen'",
                       " auf blau'", " auf schwarz'"},
    .type_words = {"hellweiss", "weiss", "hellgelb", "gelb", "hellmagenta", "magenta", "hellrot", "rot", "hellcyan",
                   "cyan", "hellgruen", "gruen", "hellblau", "blau", "grau"},
};

}  // namespace lang
