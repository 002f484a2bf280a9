// The colors of the listing: one slot for directories and one per file type, each empty or holding
// one complete color escape string.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace config {

struct Colors {
    std::string ffDIR, ffCMD, ffCOM, ffEXE, ffSYS, ffTXT, ffZIP, ffARJ, ffTAR, ffTGZ, fffGZ, ffPAS, ffCPP,
        fffCC, ffffC, ffffH, fffRC, ffRES, ffDEF, ffHTM, fHTML, ffBTM, ffDLL, ffBAT, ffNUL, ffRPM, ffDRV,
        ffLOG, ffBMP, ffDBF, ffDLG, ffBAK, ffCFG, ffMSG, ffTTF, ffDAT, ffINI, ffRAR;
};

// A file type: its key in the configuration file and its extension in a name (four blanks for
// names without a dot).
struct FileType {
    std::string_view key;
    std::string_view extension;
    std::string Colors::*slot;

    // The key without its "#": what the configuration file's pattern matching looks for.
    constexpr std::string_view pattern() const { return key.substr(0, key.size() - 1); }
};

// In the order in which the configuration file's keys are tested.
inline constexpr std::array<FileType, 37> file_types{{
    {"*.SYS#", ".SYS", &Colors::ffSYS},  {"*.INI#", ".INI", &Colors::ffINI},  {"*.HTM#", ".HTM", &Colors::ffHTM},
    {"*.HTML#", ".HTML", &Colors::fHTML}, {"*.CPP#", ".CPP", &Colors::ffCPP},  {"*.CC#", ".CC", &Colors::fffCC},
    {"*.C#", ".C", &Colors::ffffC},      {"*.DLL#", ".DLL", &Colors::ffDLL},  {"*.ARJ#", ".ARJ", &Colors::ffARJ},
    {"*.RAR#", ".RAR", &Colors::ffRAR},  {"*.ZIP#", ".ZIP", &Colors::ffZIP},  {"*.TAR#", ".TAR", &Colors::ffTAR},
    {"*.RPM#", ".RPM", &Colors::ffRPM},  {"*.TGZ#", ".TGZ", &Colors::ffTGZ},  {"*.GZ#", ".GZ", &Colors::fffGZ},
    {"*.CMD#", ".CMD", &Colors::ffCMD},  {"*.BAT#", ".BAT", &Colors::ffBAT},  {"*.BTM#", ".BTM", &Colors::ffBTM},
    {"*.DRV#", ".DRV", &Colors::ffDRV},  {"*.EXE#", ".EXE", &Colors::ffEXE},  {"*.COM#", ".COM", &Colors::ffCOM},
    {"*.LOG#", ".LOG", &Colors::ffLOG},  {"*.BMP#", ".BMP", &Colors::ffBMP},  {"*.H#", ".H", &Colors::ffffH},
    {"*.PAS#", ".PAS", &Colors::ffPAS},  {"*.DBF#", ".DBF", &Colors::ffDBF},  {"*.DLG#", ".DLG", &Colors::ffDLG},
    {"*.BAK#", ".BAK", &Colors::ffBAK},  {"*.#", "    ", &Colors::ffNUL},     {"*.CFG#", ".CFG", &Colors::ffCFG},
    {"*.DEF#", ".DEF", &Colors::ffDEF},  {"*.MSG#", ".MSG", &Colors::ffMSG},  {"*.RES#", ".RES", &Colors::ffRES},
    {"*.RC#", ".RC", &Colors::fffRC},    {"*.TTF#", ".TTF", &Colors::ffTTF},  {"*.DAT#", ".DAT", &Colors::ffDAT},
    {"*.TXT#", ".TXT", &Colors::ffTXT},
}};

}  // namespace config
