// The services of the host system that kw needs, in the forms the rest of the program expects.
// Everything that touches the operating system is behind these functions; the tests link a fake
// implementation in place of the real one.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// File attribute bits as the listing knows them.
inline constexpr std::uint8_t attr_readonly = 0x01;
inline constexpr std::uint8_t attr_hidden = 0x02;
inline constexpr std::uint8_t attr_system = 0x04;
inline constexpr std::uint8_t attr_directory = 0x10;
inline constexpr std::uint8_t attr_archive = 0x20;

// One entry of a directory snapshot; the name lives in the snapshot's arena, NUL-terminated there.
struct DirEntry {
    std::uint32_t name_off = 0;
    std::uint16_t name_len = 0;
    std::uint8_t attrs = 0;     // attr_* bits
    std::uint8_t err = 0;       // errno of the failed status query, 0 when the status is known
    std::uint64_t size = 0;
    std::int64_t mtime = 0;     // seconds since the epoch
};

// A directory as it was when it was opened: every entry with its status.
struct Snapshot {
    std::string names;
    std::vector<DirEntry> entries;     // as the directory delivered them
    std::vector<std::uint32_t> order;  // indexes into entries, in listing order

    std::string_view name(const DirEntry& e) const { return {names.data() + e.name_off, e.name_len}; }
    std::size_t size() const { return order.size(); }
    // The k-th entry in listing order. The entries and names a little further on are fetched into the
    // cache meanwhile: in a large directory they lie far apart in memory.
    const DirEntry& listed(std::size_t k) const
    {
        if (k + 16 < order.size())
            __builtin_prefetch(&entries[order[k + 16]]);
        if (k + 8 < order.size())
            __builtin_prefetch(names.data() + entries[order[k + 8]].name_off);
        return entries[order[k]];
    }
    const char* c_name(const DirEntry& e) const { return names.data() + e.name_off; }
    void add(std::string_view name, std::uint8_t attrs, std::uint64_t size, std::int64_t mtime, int err = 0)
    {
        order.push_back(static_cast<std::uint32_t>(entries.size()));
        entries.push_back({static_cast<std::uint32_t>(names.size()), static_cast<std::uint16_t>(name.size()),
                           attrs, static_cast<std::uint8_t>(err), size, mtime});
        names.append(name);
        names.push_back('\0');
    }
};

struct ScreenSize {
    int cols = 0;
    int rows = 0;
};

// Full path of the running executable: "C:" and the resolved path with backslashes; empty if unknown.
std::string execname();
// The current drive letter, upper case.
char getdrive();
// The current directory in slash form, "/" for the root.
std::string getcwd();
// Size of the terminal that standard output is; {0, 0} when it is not a terminal.
ScreenSize scrsize();

// A tone of hz for ms milliseconds; returns when it has ended.
void beep(int hz, int ms);
// A pause of ms milliseconds.
void sleep_ms(int ms);
// Waits for one key from the terminal without echo; its first code, or -1 when no key can be read.
int read_kbd();

// Writes all bytes to standard output; false when the write failed.
bool write_out(const char* data, std::size_t size);
// Writes to standard error; errors there are ignored.
void write_err(std::string_view text);
// The system's text for an error number.
std::string error_text(int err);
[[noreturn]] void exit_process(int status);
// Ends the process abnormally (SIGABRT).
[[noreturn]] void abort_process();

// Reads a whole text file named in drive form; nullopt when it cannot be opened.
std::optional<std::string> read_text_file(std::string_view path);
// Reads a directory named in drive form with the status of every entry; nullopt when it cannot be opened.
std::optional<Snapshot> open_dir(std::string_view dir);
// The 26-character local-time text of a time stamp, "Wed Jun 30 21:49:08 1993\n" and a NUL.
using TimeText = std::array<char, 26>;
TimeText ctime_text(std::int64_t t);

}  // namespace platform
