// The platform services on Linux and other POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/attrs.h"
#include "platform/order.h"
#include "platform/path.h"
#include "platform/platform.h"
#include "platform/tone.h"
#include "platform/tty.h"

namespace platform {

std::string execname()
{
    std::string buf(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0)
            return {};
        if (static_cast<std::size_t>(n) < buf.size()) {
            buf.resize(static_cast<std::size_t>(n));
            return drive_form(buf);
        }
        buf.resize(buf.size() * 2);
    }
}

char getdrive() { return 'C'; }

std::string getcwd()
{
    char* cwd = ::getcwd(nullptr, 0);
    if (cwd == nullptr)
        return "/";
    std::string text{cwd};
    std::free(cwd);
    return text;
}

ScreenSize scrsize()
{
    struct winsize ws {};
    if (!::isatty(STDOUT_FILENO) || ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0)
        return {};
    return {ws.ws_col, ws.ws_row};
}

void beep(int hz, int ms) { play_tone(hz, ms); }

void sleep_ms(int ms) { pause_tone(ms); }

int read_kbd() { return read_key(); }

bool write_out(const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                wait_writable(STDOUT_FILENO);
                continue;
            }
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void write_err(std::string_view text)
{
    while (!text.empty()) {
        const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::string error_text(int err) { return std::strerror(err); }

void exit_process(int status)
{
    close_sound();
    std::exit(status);
}

void abort_process()
{
    close_sound();
    std::abort();
}

std::optional<std::string> read_text_file(std::string_view path)
{
    const int fd = ::open(native_path(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string text;
    char buf[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)  // a read error ends the text like the end of the file
            break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

std::optional<Snapshot> open_dir(std::string_view dir)
{
    const int fd = ::open(native_path(dir).c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    DIR* d = ::fdopendir(fd);
    if (d == nullptr) {
        ::close(fd);
        return std::nullopt;
    }
    Snapshot snap;
    while (const struct dirent* e = ::readdir(d))
        snap.add(e->d_name, 0, 0, 0);
    for (DirEntry& e : snap.entries) {
        const char* cname = snap.c_name(e);
        struct stat st {};
        if (::fstatat(fd, cname, &st, AT_NO_AUTOMOUNT) != 0) {
            const int err = errno;
            // A dangling or looping link still has a status of its own.
            if (::fstatat(fd, cname, &st, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) != 0) {
                e.err = static_cast<std::uint8_t>(err);
                continue;
            }
        }
        e.attrs = attrs_of(st.st_mode, snap.name(e));
        e.size = static_cast<std::uint64_t>(st.st_size);
        e.mtime = static_cast<std::int64_t>(st.st_mtime);
    }
    ::closedir(d);
    sort_for_listing(snap);
    return snap;
}

std::string ctime_text(std::int64_t t)
{
    static constexpr const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t tt = static_cast<std::time_t>(t);
    struct tm tm {};
    if (::localtime_r(&tt, &tm) == nullptr)
        tm = {};
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", days[(tm.tm_wday % 7 + 7) % 7],
                  months[(tm.tm_mon % 12 + 12) % 12], tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  tm.tm_year + 1900);
    return buf;
}

}  // namespace platform
