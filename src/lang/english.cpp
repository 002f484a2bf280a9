// The English edition, kw.
#include "config/palette.h"
#include "lang/catalog.h"

namespace lang {

namespace {

using palette::f07, palette::f10, palette::f11, palette::f15;

constexpr Fragment help[] = {
    {f10, "     Usage on OS/2 HPFS File System         Usage on OS/2 HPFS File System", 1},
    {{}, "     =====================================================================", 1},
    {f07, "         (In the file  kw.ini  you will find details to adjust colors)", 2},
    {f07, "If you type  ", 0},
    {f15, "kw", 2},
    {f07, "kw.exe shows all files without date and time", 0},
    {{}, " which are located in the actual", 1},
    {{}, "directory. If you type  ", 1},
    {f15, "                           kw drive  ", 0},
    {f07, "or", 0},
    {f15, "  kw directory", 0},
    {f07, "  (with path)", 2},
    {{}, "kw.exe shows all files in different colors (without date and time)", 1},
    {{}, "which are located in ", 0},
    {f15, "drive", 0},
    {f07, " or in ", 0},
    {f15, "directory.", 2},
    {f07, "The command line argument  ", 0},
    {f15, "-d", 0},
    {f07, "  as the  ", 0},
    {f15, "last", 0},
    {f07, "  command line argument has the", 1},
    {{}, "effect that in both previous cases date and time of the last modification of", 1},
    {{}, "files are shown. If a file was not modificated since its creation date", 1},
    {{}, "and time of its creation are schown.", 1},
    {{}, "Directories are shown without date and time.", 2},
    {{}, "The files  ", 0},
    {f11, "kw.exe", 0},
    {f07, "  and  ", 0},
    {f11, "kw.ini", 0},
    {f07, "  must be located in the same directory.", 2},
};

}  // namespace

const Catalog english{
    .config_name = "kw.ini",
    .missing_file = {"The files  kw.exe  and  kw.ini  are not located", " in the same directory"},
    .no_dir = {"A drive or a directory  ", "  does not exist here\n", "or it does exist and can not be opened.\n"},
    .prompt = "Press any key to continue or  ESC  to quit.  (Help: kw -h)",
    .continuing = "(Continuing ",
    .help_clears = 2,
    .help = help,
    .dir_foreground = {"'bright white", "'bright yellow", "'bright pink", "'bright red", "'bright cyan",
                       "'bright green", "'bright blue", "'gray"},
    .dir_background = {" on white'", " on yellow'", " on pink'", " on red'", " on cyan'", " on green'", " on blue'",
                       " on black'"},
    .type_words = {"bright white", "white", "bright yellow", "yellow", "bright pink", "pink", "bright red", "red",
                   "bright cyan", "cyan", "bright green", "green", "bright blue", "blue", "gray"},
};

}  // namespace lang
