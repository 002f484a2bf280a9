// The colors of the listing: one for directories and one per file type, each empty or holding one
// complete color escape string.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace config {

// A file type: its key in the configuration file and its extension in a name (four blanks for
// names without a dot).
struct FileType {
    std::string_view key;
    std::string_view extension;

    // The key without its "#": what the configuration file's pattern matching looks for.
    constexpr std::string_view pattern() const { return key.substr(0, key.size() - 1); }
};

// In the order in which the configuration file's keys are tested.
inline constexpr std::array<FileType, 37> file_types{{
    {"*.SYS#", ".SYS"}, {"*.INI#", ".INI"}, {"*.HTM#", ".HTM"}, {"*.HTML#", ".HTML"}, {"*.CPP#", ".CPP"},
    {"*.CC#", ".CC"},   {"*.C#", ".C"},     {"*.DLL#", ".DLL"}, {"*.ARJ#", ".ARJ"},   {"*.RAR#", ".RAR"},
    {"*.ZIP#", ".ZIP"}, {"*.TAR#", ".TAR"}, {"*.RPM#", ".RPM"}, {"*.TGZ#", ".TGZ"},   {"*.GZ#", ".GZ"},
    {"*.CMD#", ".CMD"}, {"*.BAT#", ".BAT"}, {"*.BTM#", ".BTM"}, {"*.DRV#", ".DRV"},   {"*.EXE#", ".EXE"},
    {"*.COM#", ".COM"}, {"*.LOG#", ".LOG"}, {"*.BMP#", ".BMP"}, {"*.H#", ".H"},       {"*.PAS#", ".PAS"},
    {"*.DBF#", ".DBF"}, {"*.DLG#", ".DLG"}, {"*.BAK#", ".BAK"}, {"*.#", "    "},      {"*.CFG#", ".CFG"},
    {"*.DEF#", ".DEF"}, {"*.MSG#", ".MSG"}, {"*.RES#", ".RES"}, {"*.RC#", ".RC"},     {"*.TTF#", ".TTF"},
    {"*.DAT#", ".DAT"}, {"*.TXT#", ".TXT"},
}};

// The kinds of entry that have no extension to color them by, each with its key in the configuration
// file and the two-letter names LS_COLORS gives them (the second, if any, a stand-in for the first).
struct EntryKind {
    std::string_view key;
    std::string_view ls_name, ls_other;
};
inline constexpr std::array<EntryKind, 7> entry_kinds{{
    {"*LINK#", "ln", ""},        // a symbolic link
    {"*ORPHAN#", "or", ""},      // one that leads nowhere
    {"*FIFO#", "pi", ""},        // a named pipe
    {"*SOCKET#", "so", ""},      //
    {"*DEVICE#", "bd", "cd"},    // a block or character device
    {"*SETUID#", "su", ""},      // a program that runs as its owner
    {"*WRITABLE#", "ow", "tw"},  // a folder others may write to
}};
enum class KindSlot : std::size_t { link, orphan, fifo, socket, device, setuid, writable };

// A key of the configuration file for a type beyond file_types: "*.", 1 to 16 capitals, digits, "_",
// "-" or "+", and "#".
inline constexpr std::size_t max_added_extension = 16;

// Extensions looked up by a view of their text, without making a string of it.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

struct Colors {
    std::string dir;                                   // directory lines
    std::array<std::string, file_types.size()> types;  // file names, by their type's place in file_types
    // The types the file adds, by their extension in capitals with its dot (".PY").
    std::unordered_map<std::string, std::string, TextHash, std::equal_to<>> added;
    std::array<std::string, entry_kinds.size()> kinds;  // by their place in entry_kinds; empty: by type

    const std::string& kind(KindSlot slot) const { return kinds[static_cast<std::size_t>(slot)]; }

    // The color of the type with this extension as file_types writes it (".EXE", "    ").
    std::string& type(std::string_view extension) { return types.at(index_of(extension)); }
    const std::string& type(std::string_view extension) const { return types.at(index_of(extension)); }

private:
    static std::size_t index_of(std::string_view extension)
    {
        std::size_t i = 0;
        while (i < file_types.size() && file_types[i].extension != extension)
            ++i;
        assert(i < file_types.size() && "not an extension of file_types");
        return i;
    }
};

}  // namespace config
