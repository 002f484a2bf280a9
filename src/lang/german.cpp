// The German edition, kv. Texts are code page 850 bytes: \x84 ä, \x8E Ä, \x94 ö, \x81 ü, \xE1 ß.
#include "config/palette.h"
#include "lang/catalog.h"

namespace lang {

namespace {

using palette::f07, palette::f10, palette::f11, palette::f15;

constexpr Fragment help[] = {
    {f10, "                   Anwendung auf einem OS/2 HPFS-Dateisystem", 1},
    {f10, "                   =========================================", 1},
    {f07, "       (Wegen der Farb-Einstellungen die Datei  kv.ini  genau beachten!)", 2},
    {f07, "Die Eingabe   ", 0},
    {f15, "kv", 2},
    {f07, "bewirkt die Anzeige von Dateien des ", 0},
    {f15, "aktuellen Verzeichnisses", 0},
    {f07, " ohne Datum und", 1},
    {{}, "Uhrzeit. Die Eingabe", 1},
    {f15, "                       kv  Laufwerk oder Verzeichnis", 0},
    {f07, "  (mit Angabe des Pfades)", 2},
    {{}, "bewirkt die Anzeige von Dateien dieses ", 0},
    {f15, "Laufwerks oder Verzeichnisses", 1},
    {f07, "ohne Datum und Uhrzeit.", 2},
    {{}, "Der Kommandozeilenparameter   ", 0},
    {f15, "-d", 0},
    {f07, "   als letzte Eingabe bewirkt in beiden", 1},
    {{}, "vorstehend geschilderten F\x84llen die Anzeige von Dateien mit Datum und Uhrzeit", 1},
    {{}, "der letzten \x8Enderung. Falls eine Datei seit ihrer Entstehung nicht ge\x84ndert", 1},
    {{}, "worden ist, werden Datum und Uhrzeit ihrer Entstehung angezeigt.", 1},
    {{}, "Verzeichnisse werden stets ohne Datum und Uhrzeit angezeigt.", 2},
    {{}, "Die Dateien  ", 0},
    {f11, "kv.exe", 0},
    {f07, "  und  ", 0},
    {f11, "kv.ini", 0},
    {f07, "  m\x81ssen sich im selben Verzeichnis befinden", 1},
    {{}, "und \x81" "ber den Pfad erreichbar sein.", 2},
};

}  // namespace

const Catalog german{
    .config_name = "kv.ini",
    .missing_file = {"Die Dateien  kv.exe  und  kv.ini  befinden", " sich nicht im selben Verzeichnis!"},
    .no_dir = {"Ein Verzeichnis  ", "  gibt es hier nicht,\n", "oder es existiert und kann nicht ge\x94" "ffnet werden.\n"},
    .prompt = "Mit  ESC  beenden oder  weiter  mit irgendeiner Taste    (Hilfe: kv -h)",
    .continuing = "(Fortsetzung von ",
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
