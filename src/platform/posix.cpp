// The platform services on Linux and other POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "platform/order.h"
#include "platform/path.h"
#include "platform/platform.h"
#include "platform/status_pass.h"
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
        // readlink cuts a long target short without an error and adds no terminating zero, so a
        // result that fills the buffer may be incomplete: 256 bytes returned into 256 means
        // another try with 512.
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
    // Given a null buffer and size 0, glibc allocates as much as the path needs; the block is
    // freed here once its text is copied.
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
    // write may take only part of the bytes, so data and size move on by what it took. An
    // interrupted call is repeated, and a full non-blocking output is waited for instead of being
    // tried in a tight loop. On false, some of the bytes may already be out.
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
        // Unlike write_out, this does not wait on EAGAIN: any failure but an interruption drops
        // the rest of the text.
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
    // abort runs no exit handlers or destructors, so the sound device has to be released before
    // it.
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

namespace {

// Room for the entries as the directory's own size suggests, so that the arrays need not be copied
// while they grow; untouched room costs address space only.
void make_room(int fd, Snapshot& snap)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size <= 0)
        return;
    const auto size = static_cast<std::size_t>(st.st_size);
    try {
        // A directory of 4096 bytes gets room for 4096 / 12 + 16 = 357 entries and 4160 bytes of
        // names; the caps bound what a huge reported size can reserve.
        snap.entries.reserve(std::min<std::size_t>(size / 12 + 16, 8u << 20));
        snap.order.reserve(snap.entries.capacity());
        snap.names.reserve(std::min<std::size_t>(size + 64, 256u << 20));
    } catch (const std::bad_alloc&) {  // then they grow as they must
    }
}

}  // namespace

std::optional<Snapshot> open_dir(std::string_view dir)
{
    const int fd = ::open(native_path(dir).c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    // On success the stream owns fd and closedir closes it; on failure fd is still ours to close.
    DIR* d = ::fdopendir(fd);
    if (d == nullptr) {
        ::close(fd);
        return std::nullopt;
    }
    Snapshot snap;
    make_room(fd, snap);
    {
        // Statuses are queried while the names are still being read, and while they are sorted.
        StatusPass status(fd, snap);
        std::size_t published = 0;
        while (const struct dirent* e = ::readdir(d)) {
            const std::size_t len = std::strlen(e->d_name);
            // The workers read the entries and the names; nothing may move them under their feet.
            const bool grows = snap.entries.size() == snap.entries.capacity() ||
                               snap.names.size() + len + 1 > snap.names.capacity();
            if (grows)
                status.pause();
            snap.add({e->d_name, len}, 0, 0, 0);
            if (grows)
                status.resume();
            // Entries reach the workers in batches, the rest after the loop: with 2500 names the
            // published count goes 1024, 2048, 2500.
            if (snap.entries.size() - published >= 1024)
                status.publish(published = snap.entries.size());
        }
        status.publish(snap.entries.size());
        status.finish_reading();
        // Sorting writes only snap.order and reads names that no longer change once reading has
        // ended, so it can overlap the status queries.
        sort_for_listing(snap);
        // The pass works on snap and fd, so it ends before closedir closes the descriptor and snap
        // is returned.
        status.finish();
    }
    ::closedir(d);
    return snap;
}

TimeText ctime_text(std::int64_t t)
{
    static constexpr char days[] = "SunMonTueWedThuFriSat";
    static constexpr char months[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    const std::time_t tt = static_cast<std::time_t>(t);
    struct tm tm {};
    // A time that cannot be converted leaves all fields zero, which prints as "Sun Jan  0 00:00:00
    // 1900".
    if (::localtime_r(&tt, &tm) == nullptr)
        tm = {};
    TimeText text{};
    char* p = text.data();
    auto two = [&p](int v, char lead) {
        *p++ = v >= 10 ? static_cast<char>('0' + v / 10 % 10) : lead;
        *p++ = static_cast<char>('0' + v % 10);
    };
    // Each name is three letters, so weekday 3 starts at offset 9, "Wed"; the double remainder
    // keeps even a negative index inside the table.
    std::memcpy(p, days + 3 * ((tm.tm_wday % 7 + 7) % 7), 3);
    p += 3;
    *p++ = ' ';
    std::memcpy(p, months + 3 * ((tm.tm_mon % 12 + 12) % 12), 3);
    p += 3;
    *p++ = ' ';
    two(tm.tm_mday, ' ');
    *p++ = ' ';
    two(tm.tm_hour, '0');
    *p++ = ':';
    two(tm.tm_min, '0');
    *p++ = ':';
    two(tm.tm_sec, '0');
    *p++ = ' ';
    const int year = std::clamp(tm.tm_year + 1900, 0, 9999);  // the text has room for four digits
    // Takes the digits from the thousands down, with leading zeros: 1987 gives 1, 9, 8, 7.
    for (int div = 1000; div > 0; div /= 10)
        *p++ = static_cast<char>('0' + year / div % 10);
    *p++ = '\n';
    return text;
}

}  // namespace platform
