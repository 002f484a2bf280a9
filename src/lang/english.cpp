// The English edition, kw.
#include "lang/catalog.h"
#include "palette/palette.h"

namespace lang {

namespace {

using palette::plain, palette::bright_green, palette::bright_cyan, palette::bright_white;

// The wording is the program's own, "modificated" and "schown" included: it is shown as it always was.
constexpr Fragment help[] = {
    {bright_green, "     Usage on OS/2 HPFS File System         Usage on OS/2 HPFS File System", 1},
    {{}, "     =====================================================================", 1},
    {plain, "         (In the file  kw.ini  you will find details to adjust colors)", 2},
    {plain, "If you type  ", 0},
    {bright_white, "kw", 2},
    {plain, "kw.exe shows all files without date and time", 0},
    {{}, " which are located in the actual", 1},
    {{}, "directory. If you type  ", 1},
    {bright_white, "                           kw drive  ", 0},
    {plain, "or", 0},
    {bright_white, "  kw directory", 0},
    {plain, "  (with path)", 2},
    {{}, "kw.exe shows all files in different colors (without date and time)", 1},
    {{}, "which are located in ", 0},
    {bright_white, "drive", 0},
    {plain, " or in ", 0},
    {bright_white, "directory.", 2},
    {plain, "The command line argument  ", 0},
    {bright_white, "-d", 0},
    {plain, "  as the  ", 0},
    {bright_white, "last", 0},
    {plain, "  command line argument has the", 1},
    {{}, "effect that in both previous cases date and time of the last modification of", 1},
    {{}, "files are shown. If a file was not modificated since its creation date", 1},
    {{}, "and time of its creation are schown.", 1},
    {{}, "Directories are shown without date and time.", 2},
    {{}, "The files  ", 0},
    {bright_cyan, "kw.exe", 0},
    {plain, "  and  ", 0},
    {bright_cyan, "kw.ini", 0},
    {plain, "  must be located in the same directory.", 2},
};

// The neighbouring literals join into one text, so a line breaks only where "\n" stands, and a
// literal without it would run into the next. The view points at storage that lasts for the whole
// run, so the catalog can hold it without a copy. The words that listing/choice.cpp takes are
// spelled out here by hand: a sort, time or style word added to its tables also needs a line here
// and in the German text. The descriptions start at column 19, counted from 0, and an option too
// wide for that, such as --attributes=LIST, stands on a line of its own with its description
// below.
constexpr std::string_view usage =
    "Usage: kw [OPTION]... [DIRECTORY | FILE | PATTERN]...\n"
    "Lists DIRECTORY (the current one when none is named): its folders first, then its files with\n"
    "their size and DOS flags, each name in the color that kw.ini gives its type; one screen at a\n"
    "time on a terminal. FILEs named are listed first, as lines of their own, then each DIRECTORY\n"
    "under its name. A PATTERN with * or ? is matched in its folder.\n"
    "\n"
    "  -d               the date and time of each file's last change as well\n"
    "  -X, -S, -t, -U   by extension, by size (the largest first), by time (the newest first), or as\n"
    "                   the folder holds them; folders stay first\n"
    "  --sort=WORD      name (the default), extension, size, time or none\n"
    "  -r, --reverse    the order reversed\n"
    "  --attributes=LIST\n"
    "                   only the entries with the flags of LIST (R H S A D), each after - for those\n"
    "                   without it: --attributes=-H hides hidden ones, D lists only folders\n"
    "  --total          a last line of the folders, files and bytes listed, and the bytes free\n"
    "  --zero           every line ends with NUL instead of a line break (for xargs -0)\n"
    "  -l, --long       the permissions, owner and group before each name, a link's target after\n"
    "                   it, and the date of every line, folders too\n"
    "  --human, --si    sizes as 4.1K, 21G: in powers of 1024, or of 1000\n"
    "  --time=WORD      the date column's time: modified (the default), changed, accessed or born\n"
    "  --time-style=STYLE\n"
    "                   dos (the default: 03.01.2027   19:05:14), iso, long-iso, full-iso, or\n"
    "                   +FORMAT as strftime takes it\n"
    "  --json           a JSON object a line for every entry (name, kind, size, flags and whether\n"
    "                   the disk keeps them, mode, time, target) and every failure\n"
    "  --hyperlink[=WHEN]\n"
    "                   each name a link to its file (OSC 8): always (the word alone too), auto (on a\n"
    "                   terminal) or never\n"
    "  --color[=WHEN]   colors always (the word alone too), auto (on a terminal) or never\n"
    "  --inline         the listing where the cursor is, as Linux tools write: no screen clear,\n"
    "                   failures on standard error, no tone\n"
    "  --no-inline      the console's picture (the default): each page on a cleared screen\n"
    "  --config         the colors in force, the file and line of each, and the lines not used\n"
    "  -h, -?           the help screen\n"
    "  --help           this text\n"
    "  --version        the program's name and version\n"
    "  --               every word after it is a name, not an option\n"
    "\n"
    "At a page's prompt ESC or q ends the listing; b, PgUp or Backspace shows the page before, g or\n"
    "Home the first, G or End the last; /TEXT and Enter the page with the next name that holds TEXT,\n"
    "n and N the next and the one before; ? the keys; any other key the next page. While a slow\n"
    "folder is read, the last row says how far it has come; ESC or q ends the run there at once.\n"
    "\n"
    "Environment:\n"
    "  KW_OPTIONS       options read before the command line's, e.g. --inline; a word on the command\n"
    "                   line wins over one of the same kind here\n"
    "  NO_COLOR         no colors, unless a --color word asks for them\n"
    "  CLICOLOR_FORCE, FORCE_COLOR\n"
    "                   colors as with --color=always, unless a --color word says otherwise\n"
    "\n"
    "Colors: the system's kw.ini (beside the program, else /etc/kw/kw.ini), then the user's\n"
    "$XDG_CONFIG_HOME/kw/kw.ini or ~/.config/kw/kw.ini, which changes only what it names.\n"
    "\n"
    "Exit status: 0 when all was listed, 1 on a failure and after the help screen.\n";

}  // namespace

// The designators must follow the order in which Catalog declares its fields, and one left out
// becomes empty or zero without an error. Too few words in an array do the same to its last
// entries. Pieces carry their own spaces: .waiting makes "Reading C:  120 names, 40 statuses so
// far  (ESC: quit)" from a folder C and the counts 120 and 40. In .type_words "bright white"
// stands before "white", which it contains, so a search in this order for a word within a text
// meets the longer one first. Sorting the words would break that and the match with the German
// entries.
const Catalog english{
    .name = "kw",
    .system_language = 0x0409,
    .config_name = "kw.ini",
    .missing_file = {"The files  kw.exe  and  kw.ini  are not located", " in the same directory"},
    .looked_for = {"  Looked for:  ", "  and  "},
    .no_dir = {"A drive or a directory  ", "  does not exist here\n", "or it does exist and can not be opened.\n"},
    .no_memory = {"There is not enough memory to list  ", "\n"},
    .cut_short = {"The directory  ", "  could not be read to its end: "},
    .prompt = "Press any key to continue or  ESC  to quit.  (Help: kw -h)",
    .key_help = "b PgUp: back  g Home: first  G End: last  /: find  n N: again  ESC q: quit",
    .not_found = "Not found: ",
    .search_wrapped = "From the other end: ",
    .waiting = {"Reading ", ":  ", " names, ", " statuses so far  (ESC: quit)"},
    .continuing = "(Continuing ",
    .closing = "\nPress any key to close this window.",
    .folder_header = " Directory of ",
    .total_folders = {"folder", "folders"},
    .total_files = {"file", "files"},
    .total_bytes = {"byte", "bytes"},
    .total_free = "free",
    .digit_group = ',',
    .unknown_option = "unknown option ",
    .try_help = "Try 'kw -h' for the help screen.",
    .in_kw_options = " in KW_OPTIONS",
    .help_clears = 2,
    .help = help,
    .usage = usage,
    .config_headings = {"Files read:", "Colors in force:", "Lines not used:"},
    .not_named = "(named nowhere: plain)",
    .directories = "directories",
    .unused_reasons = {"no key on a line where one was due", "no color word of kw (the color before stays)",
                       "a key in lower case (keys are capitals: *.RS#)",
                       "a key where a color was due: a line before it shifted the pairs"},
    .dir_foreground = {"'bright white", "'bright yellow", "'bright pink", "'bright red", "'bright cyan",
                       "'bright green", "'bright blue", "'gray"},
    .dir_background = {" on white'", " on yellow'", " on pink'", " on red'", " on cyan'", " on green'", " on blue'",
                       " on black'"},
    .type_words = {"bright white", "white", "bright yellow", "yellow", "bright pink", "pink", "bright red", "red",
                   "bright cyan", "cyan", "bright green", "green", "bright blue", "blue", "gray"},
};

}  // namespace lang
