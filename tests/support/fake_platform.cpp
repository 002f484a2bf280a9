#include "support/fake_platform.h"

#include <cstdio>
#include <cstring>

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
    current.snapshot = platform::Snapshot{};
}

}  // namespace fake

namespace platform {

using fake::current;

std::string execname() { return current.exe; }
char getdrive() { return 'C'; }
std::string getcwd() { return current.cwd; }
ScreenSize scrsize() { return current.screen; }

void beep(int hz, int ms)
{
    if (current.sounds.empty())
        current.out_at_sound = current.out.size();
    current.sounds.push_back({hz, ms});
}

void sleep_ms(int ms)
{
    if (current.sounds.empty())
        current.out_at_sound = current.out.size();
    current.sounds.push_back({0, ms});
}

int read_kbd()
{
    ++current.keys_read;
    if (current.keys.empty())
        return -1;
    const int key = current.keys.front();
    current.keys.pop_front();
    return key;
}

bool write_out(const char* data, std::size_t size)
{
    current.out.append(data, size);
    return true;
}

void write_err(std::string_view text) { current.err.append(text); }
std::string error_text(int err) { return std::strerror(err); }
void exit_process(int status) { throw fake::Exit{status}; }
void abort_process() { throw fake::Exit{134, true}; }

std::optional<std::string> read_text_file(std::string_view path)
{
    const auto it = current.files.find(std::string{path});
    if (it == current.files.end())
        return std::nullopt;
    return it->second;
}

std::optional<Snapshot> open_dir(std::string_view dir)
{
    current.opened.emplace_back(dir);
    return current.snapshot;
}

TimeText ctime_text(std::int64_t t)
{
    // Times in the tests are given as the text itself: t indexes a table of them.
    static const char* texts[] = {"Wed Jun 30 21:49:08 1993\n", "Mon Jan  1 00:00:00 2024\n",
                                  "Sat Sep  9 09:09:09 2023\n", "Tue Oct 10 10:10:10 2023\n",
                                  "Fri Dec 31 23:59:59 1999\n", "Xyz Foo 15 12:00:00 2020\n"};
    TimeText text{};
    std::memcpy(text.data(), texts[static_cast<std::size_t>(t) % (sizeof texts / sizeof texts[0])], 25);
    return text;
}

}  // namespace platform
