// The directory snapshot, the configuration file and the local time of a time stamp.
#include "files.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>

#include "handles.h"
#include "platform/platform.h"
#include "platform/snapshot_writer.h"
#include "platform/tuning.h"
#include "text.h"

namespace platform {

namespace detail {

BOOL(WINAPI* find_next)(HANDLE find, WIN32_FIND_DATAW* data) = ::FindNextFileW;

}  // namespace detail

namespace {

constexpr std::int64_t ticks_per_second = 10'000'000;          // a file time counts 100 ns
constexpr std::int64_t epoch_ticks = 116'444'736'000'000'000;  // 1970-01-01 in file time (from 1601)

bool is_folder(const std::wstring& path)
{
    const DWORD a = ::GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::uint64_t size_of(DWORD high, DWORD low) { return static_cast<std::uint64_t>(high) << 32 | low; }

// A symbolic link or a junction: listed as what it leads to, as links are on Linux. Other reparse
// points (a cloud file's placeholder, a deduplicated file) are files of their own.
bool is_link(const WIN32_FIND_DATAW& data)
{
    return (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
           (data.dwReserved0 == IO_REPARSE_TAG_SYMLINK || data.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT);
}

// Which time the entries give (set_listed_time): written once before the first folder is read.
TimeKind listed_time = TimeKind::modified;

// That time of a file's: Windows keeps no time of a change of its attributes apart, so "changed" is
// its last write too.
FILETIME listed_time_of(const FILETIME& written, const FILETIME& accessed, const FILETIME& created)
{
    switch (listed_time) {
    case TimeKind::accessed:
        return accessed;
    case TimeKind::born:
        return created;
    case TimeKind::changed:
    case TimeKind::modified:
        break;
    }
    return written;
}

// An entry of the folder whose names begin with prefix ("C:\os2\", "C:").
void add_entry(Snapshot& snap, const WIN32_FIND_DATAW& data, const std::wstring& prefix)
{
    DWORD attributes = data.dwFileAttributes;
    std::uint64_t size = size_of(data.nFileSizeHigh, data.nFileSizeLow);
    FILETIME written = listed_time_of(data.ftLastWriteTime, data.ftLastAccessTime, data.ftCreationTime);
    if (is_link(data)) {
        // Opening follows the link to its end; one that leads nowhere is listed as itself.
        const detail::Handle target{::CreateFileW(detail::long_form(prefix + data.cFileName).c_str(),
                                                  FILE_READ_ATTRIBUTES,
                                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
        BY_HANDLE_FILE_INFORMATION info{};
        if (target && ::GetFileInformationByHandle(target.get(), &info)) {
            // What it leads to, but hidden and system as the link itself is (the profile's junctions).
            constexpr DWORD own = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
            attributes = (info.dwFileAttributes & ~own) | (data.dwFileAttributes & own);
            size = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 0 : size_of(info.nFileSizeHigh, info.nFileSizeLow);
            written = listed_time_of(info.ftLastWriteTime, info.ftLastAccessTime, info.ftCreationTime);
        }
    }
    // The attributes are the file system's own.
    detail::add(snap, detail::to_utf8(data.cFileName), detail::attrs_of(attributes), size, detail::unix_time(written),
                0, true);
}

// A year's summer-time rules of the system's zone; none when the system has none for that year.
using Rules = std::optional<TIME_ZONE_INFORMATION>;

// The UTC years of the stamps that show a four-digit year: from the first of file times to 10000, still
// 9999 west of UTC. A stamp late on 31 December of the last may take the rules of the year after.
constexpr int first_year = 1601;
constexpr int last_year = 10000;

// The zone's rules for a year: their own where the system keeps a year's own (a change of law, as in
// the US in 2007), else today's. With its dynamic rules turned off the system puts
// one set of dates to every year (or none, when the clock is not put forward for summer), and so does
// the listing.
Rules fetch_rules(int year)
{
    static const std::optional<DYNAMIC_TIME_ZONE_INFORMATION> zone = [] {
        DYNAMIC_TIME_ZONE_INFORMATION z{};
        return ::GetDynamicTimeZoneInformation(&z) == TIME_ZONE_ID_INVALID
                   ? std::nullopt
                   : std::optional<DYNAMIC_TIME_ZONE_INFORMATION>{z};
    }();
    TIME_ZONE_INFORMATION rules{};
    if (!zone)
        return std::nullopt;
    if (zone->DynamicDaylightTimeDisabled)
        return ::GetTimeZoneInformation(&rules) == TIME_ZONE_ID_INVALID ? std::nullopt : Rules{rules};
    DYNAMIC_TIME_ZONE_INFORMATION asked = *zone;  // mingw's declaration takes it as one to write
    // Before the first year the system keeps, that year's rules, as Windows documents them (Wine would
    // answer with today's).
    if (DWORD first = 0, last = 0;
        ::GetDynamicTimeZoneInformationEffectiveYears(&asked, &first, &last) == ERROR_SUCCESS && first > 0 &&
        static_cast<DWORD>(year) < first)
        year = static_cast<int>(first);
    return ::GetTimeZoneInformationForYear(static_cast<USHORT>(year), &asked, &rules) ? Rules{rules} : std::nullopt;
}

// The rules of a year, asked of the system once: the listing converts every file's time, on several
// threads. A year's slot is filled once, under the lock, and read without it after. The rules are never
// freed: a thread may still be listing while the process ends.
const Rules& rules_of(int year)
{
    static std::array<std::atomic<const Rules*>, last_year + 2 - first_year> known{};  // to last_year + 1
    static std::mutex fetching;
    std::atomic<const Rules*>& slot = known[static_cast<std::size_t>(year - first_year)];
    if (const Rules* rules = slot.load(std::memory_order_acquire))
        return *rules;
    const std::lock_guard lock{fetching};
    if (const Rules* rules = slot.load(std::memory_order_relaxed))
        return *rules;
    const Rules* rules = new Rules{fetch_rules(year)};
    slot.store(rules, std::memory_order_release);
    return *rules;
}

std::optional<SYSTEMTIME> system_time(std::uint64_t ticks)
{
    const FILETIME ft{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    SYSTEMTIME st{};
    return ::FileTimeToSystemTime(&ft, &st) ? std::optional<SYSTEMTIME>{st} : std::nullopt;
}

// Whether the standard clock of a year's rules shows at least the given year at a file time: the
// system places the rules' dates of change on that clock, in its year.
bool clock_reaches(int rules_year, std::uint64_t ticks, int year)
{
    const Rules& rules = rules_of(rules_year);
    if (!rules)
        return false;
    const auto bias = static_cast<std::int64_t>(rules->Bias) * 60 * ticks_per_second;  // minutes west of UTC
    const std::optional<SYSTEMTIME> clock = system_time(ticks - static_cast<std::uint64_t>(bias));
    return clock && clock->wYear >= year;
}

// The year whose rules a file time takes (its UTC year is first_year to last_year): the year of its
// local time, as the system reckons it. The system places a year's dates of change on the standard
// clock of that year's rules, so at New Year the old year's rules hold until the old year's standard
// clock and the new year's both show the new year; summer time that runs over New Year does not move a
// stamp into the new year's rules. Where the standard offset falls at New Year (Cuba's rules from 2005
// to 2006) each clock puts an hour in the other year; the old rules hold there too.
int rules_year(std::uint64_t ticks, const SYSTEMTIME& utc)
{
    const int year = utc.wYear;
    const auto in_year = [&](int y) { return clock_reaches(y - 1, ticks, y) && clock_reaches(y, ticks, y); };
    // No clock is a day from UTC: on other days the UTC year's rules are the year's.
    if (utc.wMonth == 1 && utc.wDay == 1 && year > first_year && !in_year(year))
        return year - 1;
    if (utc.wMonth == 12 && utc.wDay == 31 && in_year(year + 1))
        return year + 1;
    return year;
}

}  // namespace

std::optional<std::string> read_text_file(const std::string& path)
{
    const detail::Handle file{::CreateFileW(detail::long_form(detail::from_utf8(path)).c_str(), GENERIC_READ,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr)};
    // A device (NUL, CON) or a pipe is no text file; a directory does not open without backup semantics.
    if (!file || ::GetFileType(file.get()) != FILE_TYPE_DISK)
        return std::nullopt;
    std::string text;
    char buf[tuning::file_read_size];
    while (text.size() < tuning::text_file_limit) {
        DWORD n = 0;
        const auto want = static_cast<DWORD>(std::min(sizeof buf, tuning::text_file_limit - text.size()));
        if (!::ReadFile(file.get(), buf, want, &n, nullptr) || n == 0)  // a read error ends the text
            break;
        text.append(buf, n);
    }
    return text;
}

bool is_directory(std::string_view dir) { return is_folder(detail::long_form(detail::from_utf8(dir))); }

// Each status comes with its name: the snapshot is whole whichever way is asked for.
void set_listed_time(TimeKind kind) { listed_time = kind; }

std::string host_name()
{
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    return ::GetComputerNameW(name, &size) ? detail::to_utf8(std::wstring{name, size}) : std::string{};
}

std::optional<std::string> absolute_path(std::string_view folder)
{
    const std::wstring wide = detail::from_utf8(folder);
    const DWORD size = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return std::nullopt;
    std::wstring full(size, L'\0');
    const DWORD used = ::GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
    if (used == 0 || used >= size)
        return std::nullopt;
    full.resize(used);
    return detail::to_utf8(full);
}

// Windows names owners by security identifiers, which the listing does not show.
std::optional<std::string> user_name(std::uint32_t) { return std::nullopt; }
std::optional<std::string> group_name(std::uint32_t) { return std::nullopt; }
// Links are listed as what they lead to.
std::optional<std::string> link_target(std::string_view, std::string_view) { return std::nullopt; }

std::optional<std::uint64_t> free_bytes(std::string_view path)
{
    std::wstring folder = detail::long_form(detail::from_utf8(path));
    if (!folder.empty() && folder.back() != L'\\')
        folder += L'\\';
    ULARGE_INTEGER available{};
    if (!::GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr))
        return std::nullopt;
    return available.QuadPart;
}

std::optional<Entry> file_entry(std::string_view path)
{
    const std::wstring full = detail::long_form(detail::from_utf8(path));
    // Opening follows a link to its end, as the listing does for an entry.
    const detail::Handle file{::CreateFileW(full.c_str(), FILE_READ_ATTRIBUTES,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file || !::GetFileInformationByHandle(file.get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return std::nullopt;
    return Entry{{},
                 detail::attrs_of(info.dwFileAttributes),
                 0,
                 size_of(info.nFileSizeHigh, info.nFileSizeLow),
                 detail::unix_time(info.ftLastWriteTime)};
}

std::optional<Snapshot> open_dir(std::string_view dir, Statuses, Progress* progress)
{
    const std::wstring wide = detail::from_utf8(dir);
    const std::wstring pattern = detail::long_form(detail::search_pattern(wide));
    WIN32_FIND_DATAW data;
    detail::FindHandle find{::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                               FIND_FIRST_EX_LARGE_FETCH)};
    Snapshot snap;
    if (!find) {
        // The root of an empty drive has no entry at all, not even "." and "..".
        if (::GetLastError() == ERROR_FILE_NOT_FOUND && is_folder(pattern.substr(0, pattern.size() - 1)))
            return snap;
        return std::nullopt;
    }
    const std::wstring prefix = pattern.substr(0, pattern.size() - 1);  // without the "*"
    // A search gives each entry with its status: names and statuses come together.
    std::uint64_t read = 0;
    do {
        add_entry(snap, data, prefix);
        if (progress != nullptr) {
            progress->names.store(++read, std::memory_order_relaxed);
            progress->statuses.store(read, std::memory_order_relaxed);
        }
    } while (detail::find_next(find.get(), &data));
    // The end of the folder, or a failure part-way (a share gone): what was read is listed, and why it
    // ended is said.
    // Some servers end a folder with "file not found" where Windows' own say "no more files".
    if (const DWORD error = ::GetLastError(); error != ERROR_NO_MORE_FILES && error != ERROR_FILE_NOT_FOUND)
        detail::set_read_error(snap, detail::error_text(error));
    return snap;
}

std::optional<LocalTime> local_time(std::int64_t t)
{
    // File times begin in 1601; one before that, or too late for 64 bits of ticks, has none.
    if (t < -epoch_ticks / ticks_per_second ||
        t > (std::numeric_limits<std::int64_t>::max() - epoch_ticks) / ticks_per_second)
        return std::nullopt;
    const auto ticks = static_cast<std::uint64_t>(t * ticks_per_second + epoch_ticks);
    // A UTC year past last_year is 10000 or later on every clock.
    const std::optional<SYSTEMTIME> utc = system_time(ticks);
    if (!utc || utc->wYear > last_year)
        return std::nullopt;
    // Converted by the rules of the stamp's own year: FileTimeToLocalFileTime would apply today's summer
    // time, SystemTimeToTzSpecificLocalTime with GetTimeZoneInformation this year's rules, and
    // SystemTimeToTzSpecificLocalTimeEx, which picks the year's itself, is a stub in Wine that ends the
    // program.
    const Rules& rules = rules_of(rules_year(ticks, *utc));
    SYSTEMTIME tm{};
    if (!rules || !::SystemTimeToTzSpecificLocalTime(&*rules, &*utc, &tm) || tm.wYear > 9999)
        return std::nullopt;
    return LocalTime{tm.wYear, tm.wMonth, tm.wDay, tm.wHour, tm.wMinute, tm.wSecond};
}

namespace detail {

std::wstring search_pattern(std::wstring dir)
{
    // "C:" is the drive's current directory, searched as "C:*"; "\\?\C:" and "\\.\C:" name no such
    // thing: the drive's root.
    const bool device_form = dir.starts_with(L"\\\\?\\") || dir.starts_with(L"\\\\.\\");
    if (!dir.empty() && dir.back() != L'\\' && dir.back() != L'/' && (dir.back() != L':' || device_form))
        dir += L'\\';
    dir += L'*';
    return dir;
}

std::wstring long_form(const std::wstring& path)
{
    if (path.starts_with(L"\\\\?\\") || path.starts_with(L"\\\\.\\"))  // no limit there already
        return path;
    // Relative paths and drive-relative ones ("C:sub") count with the current directory they name.
    const std::wstring full =
        queried([&](wchar_t* buf, DWORD size) { return ::GetFullPathNameW(path.c_str(), size, buf, nullptr); });
    if (full.size() < MAX_PATH)  // an empty one when it has no full form
        return path;
    // The \\?\ form is taken as it is written: the full path is already free of "..", "." and "/".
    if (full.starts_with(L"\\\\"))
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

std::uint8_t attrs_of(DWORD attributes)
{
    constexpr DWORD known = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                            FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_ARCHIVE;
    static_assert(FILE_ATTRIBUTE_READONLY == attr_readonly && FILE_ATTRIBUTE_HIDDEN == attr_hidden &&
                  FILE_ATTRIBUTE_SYSTEM == attr_system && FILE_ATTRIBUTE_DIRECTORY == attr_directory &&
                  FILE_ATTRIBUTE_ARCHIVE == attr_archive);
    return static_cast<std::uint8_t>(attributes & known);
}

std::int64_t unix_time(FILETIME t)
{
    const auto ticks = static_cast<std::int64_t>(static_cast<std::uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime);
    const std::int64_t since = ticks - epoch_ticks;
    return since / ticks_per_second - (since % ticks_per_second < 0 ? 1 : 0);
}

}  // namespace detail

}  // namespace platform
