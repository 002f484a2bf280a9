// The services of the host system that kw needs, in the forms the rest of the program expects. This
// header and the snapshot it includes are all that the portable program sees of the system; the
// tests link a scripted implementation in place of the real one.
#pragma once

#include <array>
#include <atomic>
#include <bitset>
#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/snapshot.h"

namespace platform {

// Paths come in the system's own form ("/usr/bin/kw", "C:\Tools\kw.exe"), and the user's words name
// them so: on a system of drive letters with backslashes, drive forms and drive D's root as the
// program has always taken them, elsewhere as typed.

// Whether this system names paths with drive letters (Windows).
bool drive_letters();
// The running program's own file, with every link resolved; empty when it cannot be found.
std::string executable_path();
// The current directory. When the system cannot name it (it was removed, or a folder above it cannot
// be read), $PWD where that names the same folder, else ".".
std::string current_directory();
// The folder of the system's own configuration files ("/etc/kw"); nullopt where there is none.
std::optional<std::string> system_config_folder();
// A path as the user's words name it: on a system of drive letters "C:" for a drive's root, else
// the path itself.
std::string drive_form(std::string_view native);

// The character set the terminal's texts are written in, from the locale (LC_CTYPE, from the
// environment): UTF-8 in a UTF-8 locale and in the C and POSIX locales, which today almost always sit
// on a UTF-8 terminal; code page 850 in an IBM850 or CP850 locale; any other set as itself.
struct TextCharset {
    enum Kind { utf8, cp850, other } kind = utf8;
    // The system's names and paths are UTF-8 whatever the terminal's set is (Windows, whose names
    // are UTF-16): the terminal's set is then code page 850, and they are converted to it.
    bool utf8_names = false;
    // For other: the byte of each character of code page 850 from 0x80 up in that set, "?" for one
    // it lacks.
    std::array<char, 128> upper{};
    // For other: bit b - 0x80 is set for each byte b from 0x80 to 0x9F that a name may not show as it
    // is, a C1 control in that set or a byte it has no character for. A byte that begins a character
    // of several bytes is clear. All are set for a set the system cannot convert from.
    std::bitset<32> c1_controls{0xFFFFFFFFu};
};
TextCharset text_charset();
// The screen columns a character takes on a UTF-8 terminal: 0, 1 or 2.
int char_width(char32_t c);
// What a listing line shows of the file that path names (a link followed): its attributes, size and
// time, the name left empty; nullopt when path names no file, or a directory.
std::optional<Entry> file_entry(std::string_view path);

// The bytes free to this user on the file system that holds path; nullopt when it does not say.
std::optional<std::uint64_t> free_bytes(std::string_view path);

// The names of a user and a group as the system's account database gives them; nullopt when it has
// none (the number is then what is shown) or the system has no such ids.
std::optional<std::string> user_name(std::uint32_t uid);
std::optional<std::string> group_name(std::uint32_t gid);
// What the symbolic link name in folder points to, as the link says it; nullopt when it is no link.
std::optional<std::string> link_target(std::string_view folder, std::string_view name);

// This machine's name, for file:// links; empty when it has none to give.
std::string host_name();
// A folder's absolute path with every link resolved, in the system's form; nullopt when it has none.
std::optional<std::string> absolute_path(std::string_view folder);

// Which of an entry's times its status gives as its time (Entry::mtime): the last change of its
// data (the default), of its status, the last access, or its birth. Set once, before the first
// directory is opened; a time the system does not keep is none (no_time).
enum class TimeKind { modified, changed, accessed, born };
void set_listed_time(TimeKind kind);
inline constexpr std::int64_t no_time = INT64_MIN;

// The value of an environment variable; nullopt when it is not set.
std::optional<std::string> environment(const char* name);

// The processors this process may run on, which may be fewer than the machine has; at least 1.
unsigned processors();

struct ScreenSize {
    int cols = 0;
    int rows = 0;
};
// The size of the terminal that standard output is; {0, 0} when it is not a terminal.
ScreenSize screen_size();
// Whether standard output is a terminal (or a console).
bool output_is_terminal();

// Sounds hz for ms milliseconds and returns when the tone has ended; as long a silence when no
// sound device can be used, or for hz <= 0.
void play_tone(int hz, int ms);
// A pause of ms milliseconds between tones.
void pause_tone(int ms);
// What read_key gives when it has no key.
inline constexpr int no_key = -1;         // there is no terminal to read a key from
inline constexpr int terminal_gone = -2;  // the terminal hung up: standard output went with it

// The keys that send sequences and that the pager tells apart, beyond any character's code.
inline constexpr int key_page_up = 0x10001;
inline constexpr int key_page_down = 0x10002;
inline constexpr int key_home = 0x10003;
inline constexpr int key_end = 0x10004;
inline constexpr int key_resize = 0x10005;  // not a key: the screen changed its size during the wait

// Waits for one key on the terminal without echo. ESC is 27; PgUp, PgDn, Home and End are the keys
// above, and key_resize ends the wait when the screen changes its size; any other key that sends a longer sequence
// starting with ESC gives 0; no_key or terminal_gone when there is none. Keys typed before the wait began may be
// dropped, so that none answers a prompt not yet seen. The terminal's signal keys keep their meaning; when a signal
// ends or stops the process meanwhile, the terminal's mode is restored and restore is written to standard output first;
// when a stopped process is continued, again is written (the prompt, drawn anew). Both must stay valid while the wait
// lasts. With typed_ahead, keys typed before the wait do answer it (the next letters of a text being typed).
int read_key(std::string_view restore, std::string_view again = {}, bool typed_ahead = false);

// What KeyWatch::next gives when no key came in the time given, or the watch was woken.
inline constexpr int no_key_yet = -3;
// The terminal's interrupt key (Ctrl+C) as a KeyWatch reads it.
inline constexpr int key_interrupt = 0x10006;

namespace detail {
struct KeyWatchState;
}

// Keys typed while the program waits on the system, read on a thread of their own: the user can end
// a run whose main thread is held in a query that a share does not answer. While one lives the
// terminal takes keys one at a time without echo, as at a prompt; keys not read stay for whoever
// reads the terminal next. Ended on the main thread, which runs the signal handlers it puts back; the
// rest on any. A signal that ends the
// process meanwhile restores the terminal and writes restore first, as read_key does; restore must
// stay valid while the watch lives.
class KeyWatch {
public:
    explicit KeyWatch(std::string_view restore);
    ~KeyWatch();
    KeyWatch(const KeyWatch&) = delete;
    KeyWatch& operator=(const KeyWatch&) = delete;

    // Whether there is a terminal whose keys are watched.
    bool watching() const { return state_ != nullptr; }
    // The next key within timeout_ms, as read_key gives it, or key_interrupt; no_key_yet when none
    // came by then or the watch was woken; no_key or terminal_gone when there is none to read.
    // Precondition: watching().
    int next(int timeout_ms);
    // From any thread: next() returns at once, now and from now on.
    void wake();
    // From now on Ctrl+C comes as key_interrupt, where the system lets it: the reader ends the run at
    // once, where the signal would wait for the main thread's query to end (elsewhere it ends the run
    // as it always does).
    void take_interrupt_key();

private:
    std::unique_ptr<detail::KeyWatchState> state_;
};

// Ends the process at once: threads still held in the system's queries are not waited for, and
// nothing registered to run at exit runs. The terminal a KeyWatch holds is given back first.
[[noreturn]] void exit_now(int status);
// Ends the process as the terminal's interrupt key does (a shell sees status 130), at once as
// exit_now does.
[[noreturn]] void end_interrupted();

// From now until the process ends, a signal that ends it (Ctrl+C, Ctrl+\, a request to terminate, a
// hang-up, a limit reached, any other whose default action ends it) writes bytes to standard output
// first, at whatever moment it comes, as far as the terminal takes them at once; a key wait's own
// restore bytes take their place while it waits. A later call replaces the bytes; empty ones write
// nothing. They must stay valid.
void write_on_interrupt(std::string_view bytes);
// Writes all bytes to standard output; 0, or the errno of the write that failed.
int write_out(std::string_view bytes);
// Writes to standard error; errors there are ignored.
void write_err(std::string_view text);
// Ends the process; the sound device is released first.
[[noreturn]] void exit_process(int status);
// Where the program is the only one of its console window (Windows: started by a double-click), the
// window would close with it before its listing could be read: from now on exit_process writes prompt
// there and waits for a key first. Elsewhere nothing. prompt must stay valid.
void hold_own_console(std::string_view prompt);
// The language the system's own reasons are given in where it has them (Windows: a LANGID, 0x0409
// English, 0x0407 German); elsewhere the C library's. Set once, at the start.
void set_message_language(unsigned short windows_language);
// Ends the process abnormally (SIGABRT).
[[noreturn]] void abort_process();

// Whether a text in the user's words names a directory that exists.
bool is_directory(std::string_view dir);
// Reads a regular file, up to its first MiB; nullopt when it cannot be opened or is no regular file.
std::optional<std::string> read_text_file(const std::string& path);
// When open_dir hands the snapshot out: with every status in, or as soon as every name is read, the
// statuses still being queried on other threads (where the system gives them apart from the names),
// so that the listing can work on the names meanwhile.
enum class Statuses {
    all,
    behind,       // as fast as the system gives them
    asked_first,  // leaving room for entries the caller asks first (statuses_now), until all_statuses_wanted()
};
// How far the reading of a directory has come, for a line that shows it while the listing waits.
// Written by the reading and the status queries as they go, read by any thread meanwhile (relaxed:
// counts to show, which order nothing).
struct Progress {
    std::atomic<std::uint64_t> names{0};     // names read so far
    std::atomic<std::uint64_t> statuses{0};  // statuses in so far
};
// Reads a directory named in the user's words with the status of every entry, in the order the
// system gives them (the listing puts them in its own); nullopt when it cannot be opened. progress,
// when given, is counted on for as long as the snapshot's queries go on.
std::optional<Snapshot> open_dir(std::string_view dir, Statuses statuses = Statuses::all, Progress* progress = nullptr);

// A time stamp as the local clock showed it.
struct LocalTime {
    int year;    // 0 to 9999
    int month;   // 1 to 12
    int day;     // 1 to 31
    int hour;    // 0 to 23
    int minute;  // 0 to 59
    int second;  // 0 to 60, for a leap second
    bool operator==(const LocalTime&) const = default;
};
// The local time of a time stamp (seconds since 1970) in the zone that TZ or the system sets; nullopt
// when it has none to show: the system cannot convert it, or its year is not 0 to 9999.
std::optional<LocalTime> local_time(std::int64_t t);

}  // namespace platform
