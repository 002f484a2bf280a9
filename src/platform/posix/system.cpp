// The platform services on Linux and other POSIX systems.
#include <fcntl.h>
#include <grp.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <pwd.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

#include "charset/cp850.h"
#include "charset/utf8.h"
#include "handles.h"
#include "path.h"
#include "platform/platform.h"
#include "platform/snapshot_writer.h"
#include "platform/tuning.h"
#include "range_read.h"
#include "status_pass.h"
#include "tone.h"
#include "tty.h"

namespace platform {

namespace detail {

ssize_t (*read_records)(int fd, void* buffer, std::size_t size) = ::getdents64;

}  // namespace detail

std::string executable_path()
{
    std::string buf(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0)
            return {};
        if (static_cast<std::size_t>(n) < buf.size()) {
            buf.resize(static_cast<std::size_t>(n));
            return buf;
        }
        buf.resize(buf.size() * 2);
    }
}

std::string current_directory()
{
    char* cwd = ::getcwd(nullptr, 0);
    if (cwd == nullptr) {
        // Never a folder the user is not in: $PWD only where it is this one.
        const char* pwd = std::getenv("PWD");
        struct stat here {
        }, named{};
        if (pwd != nullptr && pwd[0] == '/' && ::stat(".", &here) == 0 && ::stat(pwd, &named) == 0 &&
            here.st_dev == named.st_dev && here.st_ino == named.st_ino)
            return pwd;
        return ".";
    }
    std::string text{cwd};
    std::free(cwd);
    return text;
}

std::optional<std::string> system_config_folder() { return "/etc/kw"; }

namespace {

// The bytes from 0x80 to 0x9F that a name in codeset may not show, each converted on its own: one
// that becomes a C1 control (U+0080 to U+009F) would steer an 8-bit terminal, and one the set does
// not define would be shown as the terminal guesses. One that begins a longer character is a letter's
// first byte and stays.
std::bitset<32> c1_controls_of(const std::string& codeset)
{
    std::bitset<32> controls;
    controls.set();
    const detail::Iconv from{"UTF-8", codeset.c_str()};
    if (!from)
        return controls;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        char byte = static_cast<char>(0x80 + i);
        char* in = &byte;
        std::size_t in_left = 1;
        char out[16];
        char* at = out;
        std::size_t out_left = sizeof out;
        if (::iconv(from.get(), &in, &in_left, &at, &out_left) != static_cast<std::size_t>(-1))
            controls[i] = at - out >= 2 && out[0] == '\xC2' && static_cast<unsigned char>(out[1]) <= 0x9F;
        else
            controls[i] = errno != EINVAL;
        ::iconv(from.get(), nullptr, nullptr, nullptr, nullptr);  // a fresh start for the next
    }
    return controls;
}

}  // namespace

TextCharset text_charset()
{
    const char* locale = ::setlocale(LC_CTYPE, "");
    const std::string_view codeset = ::nl_langinfo(CODESET);
    TextCharset set;
    if (codeset == "UTF-8" || locale == nullptr || std::strcmp(locale, "C") == 0 || std::strcmp(locale, "POSIX") == 0)
        return set;
    if (codeset == "IBM850" || codeset == "CP850") {
        set.kind = TextCharset::cp850;
        return set;
    }
    set.kind = TextCharset::other;
    set.c1_controls = c1_controls_of(std::string{codeset});
    set.upper.fill('?');
    const detail::Iconv to{std::string{codeset}.c_str(), "UTF-8"};
    if (!to)
        return set;  // a set the system cannot convert to: "?" for every letter beyond ASCII
    for (std::size_t i = 0; i < set.upper.size(); ++i) {
        char utf8[4];
        const std::size_t n = charset::utf8_of(charset::cp850_upper[i], utf8);
        char* in = utf8;
        std::size_t in_left = n;
        char out[4];
        char* at = out;
        std::size_t out_left = sizeof out;
        if (::iconv(to.get(), &in, &in_left, &at, &out_left) != static_cast<std::size_t>(-1) && at - out == 1)
            set.upper[i] = out[0];
        ::iconv(to.get(), nullptr, nullptr, nullptr, nullptr);  // a fresh start for the next
    }
    return set;
}

int char_width(char32_t c)
{
    // The widths of a UTF-8 terminal whatever the locale: the C locale knows none beyond ASCII, so
    // there they come from C.UTF-8 (made once, and only there).
    static const locale_t utf8 = std::string_view{::nl_langinfo(CODESET)} == "UTF-8"
                                     ? static_cast<locale_t>(nullptr)
                                     : ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    const locale_t before = utf8 != static_cast<locale_t>(nullptr) ? ::uselocale(utf8) : nullptr;
    const int w = ::wcwidth(static_cast<wchar_t>(c));
    if (before != static_cast<locale_t>(nullptr))
        ::uselocale(before);
    return w < 0 ? 1 : w;  // a character the locale does not know takes a column of its own
}

std::optional<std::string> environment(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr)
        return std::nullopt;
    return value;
}

ScreenSize screen_size()
{
    struct winsize ws {};
    if (!::isatty(STDOUT_FILENO) || ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0)
        return {};
    return {ws.ws_col, ws.ws_row};
}

bool drive_letters() { return false; }

bool output_is_terminal() { return ::isatty(STDOUT_FILENO) == 1; }

bool is_directory(std::string_view dir)
{
    struct stat st {};
    return ::stat(detail::native_path(dir).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int write_out(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                detail::wait_writable(STDOUT_FILENO);
                continue;
            }
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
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

void hold_own_console(std::string_view) {}  // a terminal stays when its program ends

void set_message_language(unsigned short) {}  // strerror speaks the C locale's

void exit_process(int status)
{
    detail::close_sound();
    std::exit(status);
}

void abort_process()
{
    detail::close_sound();
    std::abort();
}

std::optional<std::string> read_text_file(const std::string& path)
{
    // Opened without waiting (a FIFO would block until a writer comes) and taken only when it is a
    // regular file: a FIFO, a device or a directory is no text file.
    const detail::Fd fd{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    std::string text;
    char buf[tuning::file_read_size];
    while (text.size() < tuning::text_file_limit) {
        const ssize_t n = ::read(fd.get(), buf, std::min(sizeof buf, tuning::text_file_limit - text.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)  // a read error ends the text like the end of the file
            break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    return text;
}

unsigned processors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

namespace {

// An open directory and the queries of its entries' statuses, kept together for as long as a
// snapshot handed out early needs them.
struct OpenDir {
    OpenDir(detail::Fd dir, bool asked_first, bool far)
        : fd(std::move(dir)), status(fd.get(), asked_first, tuning::slow_query_ns, far)
    {
    }
    detail::Fd fd;
    detail::StatusPass status;
};

}  // namespace

std::string host_name()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

std::optional<std::string> absolute_path(std::string_view folder)
{
    char* resolved = ::realpath(detail::native_path(folder).c_str(), nullptr);
    if (resolved == nullptr)
        return std::nullopt;
    std::string path{resolved};
    std::free(resolved);
    return path;
}

namespace {

// A name from the account database: lookup is getpwuid_r or getgrgid_r, name_of takes the name from
// what it found; the room grows while the database says it is too small.
template <class Record, class Lookup, class NameOf>
std::optional<std::string> account_name(std::uint32_t id, Lookup lookup, NameOf name_of)
{
    Record record{};
    Record* found = nullptr;
    std::vector<char> room(4096);
    while (lookup(id, &record, room.data(), room.size(), &found) == ERANGE && room.size() < (1u << 20))
        room.resize(room.size() * 2);
    if (found == nullptr)
        return std::nullopt;
    return std::string{name_of(*found)};
}

}  // namespace

std::optional<std::string> user_name(std::uint32_t uid)
{
    return account_name<struct passwd>(uid, ::getpwuid_r, [](const struct passwd& p) { return p.pw_name; });
}

std::optional<std::string> group_name(std::uint32_t gid)
{
    return account_name<struct group>(gid, ::getgrgid_r, [](const struct group& g) { return g.gr_name; });
}

std::optional<std::string> link_target(std::string_view folder, std::string_view name)
{
    std::string path = detail::native_path(folder);
    if (!path.empty() && path.back() != '/')
        path += '/';
    path.append(name);
    std::string target(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0)
            return std::nullopt;
        if (static_cast<std::size_t>(n) < target.size()) {
            target.resize(static_cast<std::size_t>(n));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

std::optional<std::uint64_t> free_bytes(std::string_view path)
{
    struct statvfs fs {};
    if (::statvfs(detail::native_path(path).c_str(), &fs) != 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
}

std::optional<Entry> file_entry(std::string_view path)
{
    // Asked of the folder it is in, as an entry of a listing is, so that its DOS bits come alike.
    const std::string native = detail::native_path(path);
    const std::size_t slash = native.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : native.substr(0, slash);
    const std::string name = slash == std::string::npos ? native : native.substr(slash + 1);
    if (name.empty())
        return std::nullopt;
    const detail::Fd dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    struct stat st {};
    if (!dir || ::fstatat(dir.get(), name.c_str(), &st, 0) != 0 || S_ISDIR(st.st_mode))
        return std::nullopt;
    struct stat own {};
    const bool link = ::fstatat(dir.get(), name.c_str(), &own, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(own.st_mode);
    detail::Record r{};
    detail::Owner owner{};
    detail::query_entry(dir.get(), r, &owner, name.c_str(), 0, detail::dos_source(dir.get()), nullptr, false);
    if (r.error != 0)
        return std::nullopt;
    return Entry{{}, r.attrs, 0, r.size, r.mtime, r.mode, owner.uid, owner.gid, link, r.dos != 0};
}

std::optional<Snapshot> open_dir(std::string_view dir, Statuses statuses, Progress* progress)
{
    const auto opening = std::chrono::steady_clock::now();
    detail::Fd fd{::open(detail::native_path(dir).c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC)};
    if (!fd)
        return std::nullopt;
    // An open that waited went to a share, whose every question costs a round trip.
    const bool far = std::chrono::steady_clock::now() - opening >= std::chrono::nanoseconds(tuning::slow_query_ns);
    Snapshot snap;
    // Declared after the snapshot: on every way out its workers end before the blocks they fill go.
    const auto open = std::make_shared<OpenDir>(std::move(fd), statuses == Statuses::asked_first, far);
    detail::StatusPass& status = open->status;
    const int dir_fd = open->fd.get();
    if (progress != nullptr)
        status.count_into(&progress->statuses);
    // Statuses are queried while the names are still being read; the listing's order needs them all,
    // for the directories go first.
    std::optional<detail::RangeRead> ranges;
    if (const unsigned readers = detail::range_readers(dir_fd, processors()); readers > 0)
        ranges.emplace(dir_fd, readers, snap);
    int error = 0;  // of a read that failed part-way
    if (ranges && ranges->started()) {
        status.names_read_apart();
        ranges->read([&status, &snap, progress](detail::Block& b) {
            status.added(b);
            if (progress != nullptr)
                progress->names.store(snap.size(), std::memory_order_relaxed);
        });
        error = ranges->error();
        ranges.reset();  // its threads are not needed for the sort
    } else {
        detail::DirReader reader{dir_fd};
        std::uint64_t read = 0;
        while (const char* name = reader.next()) {
            status.added(detail::append(snap, name, detail::kind_of_type(detail::type_of_name(name))));
            if (progress != nullptr)  // a plain store: this thread alone writes it
                progress->names.store(++read, std::memory_order_relaxed);
        }
        error = reader.error();
    }
    // A folder removed while it is read answers ENOENT, which the C library's readdir takes for the end:
    // so does the listing, for a folder that is gone. Elsewhere (a share whose connection was cut) the
    // same answer is a failed read.
    struct stat st {};
    if (error == ENOENT && ::fstat(dir_fd, &st) == 0 && st.st_nlink == 0)
        error = 0;
    if (error != 0)
        detail::set_read_error(snap, std::generic_category().message(error));
    status.read_all();
    if (statuses != Statuses::all) {
        detail::StatusPass* const pass = &status;  // kept alive by the owner, the last to go
        detail::set_pending(
            snap, {[pass](std::span<const detail::Asked> asked) { return pass->query_now(asked); },
                   [pass] { pass->finish(); }, [pass] { pass->give_up(); }, [pass] { pass->all_wanted(); }, open});
    } else {
        status.finish();
    }
    return snap;
}

}  // namespace platform
