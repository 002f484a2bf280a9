#include "support/fake_platform.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <utility>

#include "console/output.h"

namespace fake {

namespace {
State current;
}

State& state() { return current; }

void reset()
{
    out::flush();  // anything left over from an earlier test goes to the old state
    current = State{};
    out::set_mode({});
    current.snapshot = platform::Snapshot{};
}

}  // namespace fake

namespace platform {

using fake::current;

std::string executable_path() { return current.exe; }
std::string current_directory() { return current.cwd; }
std::optional<std::string> system_config_folder() { return "/etc/kw"; }
std::optional<std::uint64_t> free_bytes(std::string_view) { return current.free_bytes; }
std::string host_name() { return "box"; }
void set_listed_time(TimeKind kind) { current.listed_time = kind; }
std::optional<std::string> absolute_path(std::string_view folder)
{
    if (folder.starts_with('/'))
        return std::string{folder};
    return current.cwd + (current.cwd.ends_with('/') ? "" : "/") + std::string{folder == "." ? "" : folder};
}
std::optional<std::string> user_name(std::uint32_t uid)
{
    return uid == 0      ? std::optional<std::string>{"root"}
           : uid == 1000 ? std::optional<std::string>{"me"}
                         : std::nullopt;
}
std::optional<std::string> group_name(std::uint32_t gid)
{
    return gid == 0     ? std::optional<std::string>{"root"}
           : gid == 100 ? std::optional<std::string>{"users"}
                        : std::nullopt;
}
std::optional<std::string> link_target(std::string_view, std::string_view name)
{
    const auto it = current.links.find(std::string{name});
    return it == current.links.end() ? std::nullopt : std::optional<std::string>{it->second};
}
std::optional<Entry> file_entry(std::string_view path)
{
    const auto it = current.file_entries.find(std::string{path});
    if (it == current.file_entries.end())
        return std::nullopt;
    return it->second;
}

// drive_form is the POSIX layer's own (src/platform/posix/path.cpp, linked into the unit tests).

bool drive_letters() { return current.drive_letters; }
TextCharset text_charset()
{
    TextCharset set;
    set.kind = current.utf8 ? TextCharset::utf8 : TextCharset::cp850;
    return set;
}

int char_width(char32_t c)
{
    // Enough of the real table for the tests: combining accents, and wide CJK and emoji.
    if (c >= 0x300 && c <= 0x36F)
        return 0;
    if ((c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
        (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFF60) || (c >= 0x1F300 && c <= 0x1FAFF))
        return 2;
    return 1;
}

std::optional<std::string> environment(const char* name)
{
    const auto it = current.env.find(name);
    if (it == current.env.end())
        return std::nullopt;
    return it->second;
}

unsigned processors() { return current.processors; }

ScreenSize screen_size()
{
    // The screen keeps its size, unless the test resizes it: each measurement takes the next size.
    if (!current.resizes.empty()) {
        current.screen = current.resizes.front();
        current.resizes.pop_front();
    }
    return current.screen;
}

void play_tone(int hz, int ms)
{
    if (current.sounds.empty())
        current.out_at_sound = current.out.size();
    current.sounds.push_back({hz, ms});
}

void pause_tone(int ms)
{
    if (current.sounds.empty())
        current.out_at_sound = current.out.size();
    current.sounds.push_back({0, ms});
}

bool output_is_terminal() { return current.terminal; }

bool is_directory(std::string_view dir)
{
    return std::find(current.directories.begin(), current.directories.end(), dir) != current.directories.end();
}

int read_key(std::string_view restore, std::string_view again, bool)
{
    ++current.keys_read;
    if (current.at_key)
        current.at_key();
    current.restore_at_key = restore;
    current.again_at_key = again;
    if (current.keys.empty())
        return platform::no_key;
    const int key = current.keys.front();
    current.keys.pop_front();
    return key;
}

void write_on_interrupt(std::string_view bytes) { current.interrupt_bytes = bytes; }

int write_out(std::string_view bytes)
{
    if (current.write_error != 0)
        return current.write_error;
    current.out.append(bytes);
    return 0;
}

void write_err(std::string_view text) { current.err.append(text); }
void exit_process(int status) { throw fake::Exit{status}; }
void exit_now(int status) { throw fake::Exit{status}; }
void hold_own_console(std::string_view) {}
void set_message_language(unsigned short) {}
void end_interrupted() { throw fake::Exit{130}; }

// No terminal's keys are watched: the listing waits as if nobody typed.
namespace detail {
struct KeyWatchState {};
}  // namespace detail
KeyWatch::KeyWatch(std::string_view) {}
KeyWatch::~KeyWatch() = default;
int KeyWatch::next(int) { return no_key; }
void KeyWatch::wake() {}
void KeyWatch::take_interrupt_key() {}
void abort_process() { throw fake::Exit{134, true}; }

std::optional<std::string> read_text_file(const std::string& path)
{
#ifdef _WIN32
    // Windows takes "/" and "\\" alike, and std::filesystem joins with "\\" there.
    std::string key = path;
    std::replace(key.begin(), key.end(), '\\', '/');
    const auto it = current.files.find(key);
#else
    const auto it = current.files.find(path);
#endif
    if (it == current.files.end())
        return std::nullopt;
    return it->second;
}

std::optional<Snapshot> open_dir(std::string_view dir, Statuses, Progress*)
{
    current.opened.emplace_back(dir);
    if (current.out_of_memory)
        throw std::bad_alloc{};
    // A snapshot is listed once; a test lists again only after giving a new one.
    if (const auto it = current.snapshots.find(std::string{dir}); it != current.snapshots.end()) {
        platform::Snapshot snap = std::move(it->second);
        current.snapshots.erase(it);
        return snap;
    }
    return std::exchange(current.snapshot, std::nullopt);
}

std::optional<LocalTime> local_time(std::int64_t t)
{
    if (t < 0)  // a time that has none to show
        return std::nullopt;
    // Times in the tests are given by the local time itself: t indexes a table of them.
    static constexpr LocalTime times[] = {{1993, 6, 30, 21, 49, 8},
                                          {2024, 1, 1, 0, 0, 0},
                                          {2023, 9, 9, 9, 9, 9},
                                          {2023, 10, 10, 10, 10, 10},
                                          {1999, 12, 31, 23, 59, 59}};
    return times[static_cast<std::size_t>(t) % std::size(times)];
}

}  // namespace platform
