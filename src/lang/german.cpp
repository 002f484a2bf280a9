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

// An umlaut or ß is one byte here but four characters in the source, so lines that hold them look
// longer than they print: "Gr\224\341e" is eleven characters in the source and five columns on the
// screen. Count the bytes when breaking or aligning a line. An octal escape ends after three
// digits, which keeps the "e" after \341 a letter of its own. The option words and their values,
// such as --sort=size, stay untranslated because take_choice compares the same literals in both
// editions; only placeholders such as WORT and LISTE are German. KW_OPTIONS and the kw folders
// keep their names too, while the configuration file is kv.ini.
constexpr std::string_view usage =
    "Aufruf: kv [OPTION]... [VERZEICHNIS | DATEI | MUSTER]...\n"
    "Zeigt VERZEICHNIS an (das aktuelle, wenn keines genannt ist): zuerst die Verzeichnisse, dann\n"
    "die Dateien mit Gr\224\341e und DOS-Attributen, jeder Name in der Farbe, die kv.ini seinem Typ\n"
    "gibt; auf einem Terminal seitenweise. Genannte DATEIen erscheinen zuerst, jede als eigene Zeile,\n"
    "dann jedes VERZEICHNIS unter seinem Namen. Ein MUSTER mit * oder ? gilt in seinem Verzeichnis.\n"
    "\n"
    "  -d               dazu Datum und Uhrzeit der letzten \216nderung jeder Datei\n"
    "  -X, -S, -t, -U   nach Endung, nach Gr\224\341e (die gr\224\341te zuerst), nach Zeit (die neueste\n"
    "                   zuerst) oder wie das Verzeichnis sie h\204lt; Verzeichnisse bleiben vorn\n"
    "  --sort=WORT      name (die Vorgabe), extension, size, time oder none\n"
    "  -r, --reverse    die Reihenfolge umgekehrt\n"
    "  --attributes=LISTE\n"
    "                   nur die Eintr\204ge mit den Kennzeichen der LISTE (R H S A D), jedes nach -\n"
    "                   f\201r die ohne es: --attributes=-H verbirgt versteckte, D zeigt nur Verzeichnisse\n"
    "  --total          eine letzte Zeile mit Verzeichnissen, Dateien und Bytes und den freien Bytes\n"
    "  --zero           jede Zeile endet mit NUL statt eines Zeilenumbruchs (f\201r xargs -0)\n"
    "  -l, --long       Rechte, Besitzer und Gruppe vor jedem Namen, das Ziel einer Verkn\201pfung\n"
    "                   danach, und das Datum jeder Zeile, auch der Verzeichnisse\n"
    "  --human, --si    Gr\224\341en wie 4.1K, 21G: in Potenzen von 1024 oder von 1000\n"
    "  --time=WORT      die Zeit der Datumsspalte: modified (die Vorgabe), changed, accessed oder born\n"
    "  --time-style=STIL\n"
    "                   dos (die Vorgabe: 03.01.2027   19:05:14), iso, long-iso, full-iso oder\n"
    "                   +FORMAT, wie strftime es nimmt\n"
    "  --json           ein JSON-Objekt je Zeile f\201r jeden Eintrag (Name, Art, Gr\224\341e, Kennzeichen\n"
    "                   und ob der Datentr\204ger sie h\204lt, Modus, Zeit, Ziel) und jeden Fehler\n"
    "  --hyperlink[=WANN]\n"
    "                   jeder Name eine Verkn\201pfung zu seiner Datei (OSC 8): always (immer, auch das\n"
    "                   Wort allein), auto (auf einem Terminal) oder never\n"
    "  --color[=WANN]   Farben always (immer, auch das Wort allein), auto (auf einem Terminal)\n"
    "                   oder never (nie)\n"
    "  --inline         die Anzeige an der Stelle des Cursors, wie Linux-Programme schreiben:\n"
    "                   kein L\224schen des Bildschirms, Fehler auf der Standardfehlerausgabe, kein Ton\n"
    "  --no-inline      das Bild der Konsole (die Voreinstellung): jede Seite auf leerem Bildschirm\n"
    "  --config         die geltenden Farben, Datei und Zeile jeder, und die nicht verwendeten Zeilen\n"
    "  -h, -?           die Hilfe\n"
    "  --help           dieser Text\n"
    "  --version        Name und Version des Programms\n"
    "  --               jedes Wort danach ist ein Name, keine Option\n"
    "\n"
    "An der Eingabeaufforderung einer Seite beendet ESC oder q die Anzeige; b, Bild-auf oder die\n"
    "R\201cktaste zeigt die Seite davor, g oder Pos1 die erste, G oder Ende die letzte; /TEXT und\n"
    "Eingabe die Seite mit dem n\204chsten Namen, der TEXT enth\204lt, n und N den n\204chsten und den davor;\n"
    "? die Tasten; jede andere Taste die n\204chste Seite. W\204hrend ein langsames Verzeichnis gelesen\n"
    "wird, sagt die letzte Zeile, wie weit es ist; ESC oder q beendet den Lauf dort sofort.\n"
    "\n"
    "Umgebung:\n"
    "  KW_OPTIONS       Optionen, die vor denen der Kommandozeile gelesen werden, z. B. --inline;\n"
    "                   ein Wort der Kommandozeile gilt vor einem gleicher Art von hier\n"
    "  NO_COLOR         keine Farben, au\341er ein Wort --color verlangt sie\n"
    "  CLICOLOR_FORCE, FORCE_COLOR\n"
    "                   Farben wie mit --color=always, au\341er ein Wort --color sagt anderes\n"
    "\n"
    "Farben: die kv.ini des Systems (neben dem Programm, sonst /etc/kw/kv.ini), dann die des\n"
    "Benutzers, $XDG_CONFIG_HOME/kw/kv.ini oder ~/.config/kw/kv.ini, die nur \204ndert, was sie nennt.\n"
    "\n"
    "Exit-Status: 0, wenn alles angezeigt wurde, 1 bei einem Fehler und nach der Hilfe.\n";

}  // namespace

// Entry i of each color array must mean the color of entry i in the English catalog: "hellgelb"
// and "bright yellow" are both entry 2 of .type_words. The color words are plain ASCII, "gruen"
// and "weiss", so they read the same in a configuration file of another encoding. Unlike the
// English ones, the entries of .dir_foreground end in a space, and those of .dir_background begin
// with one. In 'hellweiss auf weiss' the single space belongs to both, so each half has to be
// sought by itself; joined, they would hold two spaces. With '.' as .digit_group, 1234567 is
// grouped as 1.234.567.
const Catalog german{
    .name = "kv",
    .system_language = 0x0407,
    .config_name = "kv.ini",
    .missing_file = {"Die Dateien  kv.exe  und  kv.ini  befinden", " sich nicht im selben Verzeichnis!"},
    .looked_for = {"  Gesucht:  ", "  und  "},
    .no_dir = {"Ein Verzeichnis  ", "  gibt es hier nicht,\n",
               "oder es existiert und kann nicht ge\224ffnet werden.\n"},
    .no_memory = {"Der Speicher reicht nicht, um  ", "  anzuzeigen.\n"},
    .cut_short = {"Das Verzeichnis  ", "  konnte nicht bis zum Ende gelesen werden: "},
    .prompt = "Mit  ESC  beenden oder  weiter  mit irgendeiner Taste    (Hilfe: kv -h)",
    .key_help = "b Bild-auf: zur\201ck  g Pos1: erste  G Ende: letzte  /: suchen  n N: weiter  ESC q: Ende",
    .not_found = "Nicht gefunden: ",
    .search_wrapped = "Vom anderen Ende: ",
    .waiting = {"Lese ", ":  ", " Namen, ", " Status bisher  (ESC: Ende)"},
    .continuing = "(Fortsetzung von ",
    .closing = "\nEine Taste schlie\341t dieses Fenster.",
    .folder_header = " Verzeichnis von ",
    .total_folders = {"Verzeichnis", "Verzeichnisse"},
    .total_files = {"Datei", "Dateien"},
    .total_bytes = {"Byte", "Bytes"},
    .total_free = "frei",
    .digit_group = '.',
    .unknown_option = "unbekannte Option ",
    .try_help = "Mit 'kv -h' erscheint die Hilfe.",
    .in_kw_options = " in KW_OPTIONS",
    .help_clears = 1,
    .help = help,
    .usage = usage,
    .config_headings = {"Gelesene Dateien:", "Geltende Farben:", "Nicht verwendete Zeilen:"},
    .not_named = "(nirgends genannt: schlicht)",
    .directories = "Verzeichnisse",
    .unused_reasons = {"kein Schl\201ssel auf einer Zeile, die einen tragen sollte",
                       "kein Farbwort von kv (die Farbe davor bleibt)",
                       "ein Schl\201ssel in Kleinbuchstaben (Schl\201ssel sind gro\341: *.RS#)",
                       "ein Schl\201ssel statt einer Farbe: eine Zeile davor verschiebt die Paare"},
    .dir_foreground = {"'hellweiss ", "'hellgelb ", "'hellmagenta ", "'hellrot ", "'hellcyan ", "'hellgruen ",
                       "'hellblau ", "'hellgrau "},
    .dir_background = {" auf weiss'", " auf gelb'", " auf magenta'", " auf rot'", " auf cyan'", " auf gruen'",
                       " auf blau'", " auf schwarz'"},
    .type_words = {"hellweiss", "weiss", "hellgelb", "gelb", "hellmagenta", "magenta", "hellrot", "rot", "hellcyan",
                   "cyan", "hellgruen", "gruen", "hellblau", "blau", "grau"},
};

}  // namespace lang
