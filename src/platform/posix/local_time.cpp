// The local time of a time stamp, as the date column shows it.
//
// The C library converts under one lock for the whole process, and the listing formats its lines on
// several threads: a million dates would queue on that lock. So each thread keeps, for the days it has
// met, the offset from UTC that holds all day, and works out the date and time from it itself; only the
// days a zone changes its offset, and zones whose clock is not UTC plus an offset (leap seconds), go
// through the C library for every stamp.
#include "internal.h"

#include <array>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace platform {

namespace {

constexpr std::int64_t seconds_per_day = 86'400;
// Stamps farther from 1970 than this (about 300,000 years) take the C library's way, so that a day's
// bounds and its offset never overflow.
constexpr std::int64_t fast_range = 10'000'000'000'000;

// A date and time of day; the year is not yet known to fit LocalTime's.
struct Civil {
    std::int64_t year;
    int month;  // 1 to 12
    int day;
    int hour, minute, second;
    bool operator==(const Civil&) const = default;
};

std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - (a % b < 0 ? 1 : 0); }

// The date and time of day that s seconds after 1970-01-01 00:00 show on a clock that counts no leap
// seconds (the days to dates by the proleptic Gregorian calendar, in eras of 400 years).
Civil civil_of(std::int64_t s)
{
    const std::int64_t days = floor_div(s, seconds_per_day);
    const auto rest = static_cast<int>(s - days * seconds_per_day);
    const std::int64_t z = days + 719'468;  // days since 0000-03-01
    const std::int64_t era = floor_div(z, 146'097);
    const std::int64_t of_era = z - era * 146'097;
    const std::int64_t year_of_era = (of_era - of_era / 1'460 + of_era / 36'524 - of_era / 146'096) / 365;
    const std::int64_t of_year = of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const std::int64_t m = (5 * of_year + 2) / 153;  // 0 is March
    Civil c{};
    c.month = static_cast<int>(m < 10 ? m + 3 : m - 9);
    c.day = static_cast<int>(of_year - (153 * m + 2) / 5 + 1);
    c.year = year_of_era + era * 400 + (c.month <= 2 ? 1 : 0);
    c.hour = rest / 3600;
    c.minute = rest / 60 % 60;
    c.second = rest % 60;
    return c;
}

Civil civil_of(const struct tm& tm)
{
    return {std::int64_t{tm.tm_year} + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

// The column has room for four digits of year.
std::optional<LocalTime> shown(const Civil& c)
{
    if (c.year < 0 || c.year > 9999 || c.month < 1 || c.month > 12)
        return std::nullopt;
    return LocalTime{static_cast<int>(c.year), c.month, c.day, c.hour, c.minute, c.second};
}

// The C library's way; a time it cannot convert has none.
std::optional<LocalTime> converted(std::int64_t t)
{
    const auto tt = static_cast<std::time_t>(t);
    struct tm tm {};
    if (::localtime_r(&tt, &tm) == nullptr)
        return std::nullopt;
    return shown(civil_of(tm));
}

// What one thread knows of a day (UTC) it has met.
struct Day {
    std::int64_t day = INT64_MIN;  // none yet
    long offset = 0;               // seconds east of UTC, all day
    bool whole = false;            // false: the offset changes that day, or the clock is not UTC plus it
};

// A thread's days, by day number modulo their count, and the TZ setting they were learnt under.
struct Days {
    std::array<Day, 64> slots;
    std::string tz;
    bool tz_set = false;
};

// Whether the zone is UTC plus one offset all through the day that begins at lo, and which offset.
Day learn(std::int64_t day)
{
    const std::int64_t lo = day * seconds_per_day, hi = lo + seconds_per_day - 1;
    const auto tlo = static_cast<std::time_t>(lo), thi = static_cast<std::time_t>(hi);
    struct tm a {
    }, b{};
    Day d{day, 0, false};
    if (::localtime_r(&tlo, &a) == nullptr || ::localtime_r(&thi, &b) == nullptr || a.tm_gmtoff != b.tm_gmtoff)
        return d;
    d.offset = a.tm_gmtoff;
    d.whole = civil_of(lo + d.offset) == civil_of(a) && civil_of(hi + d.offset) == civil_of(b);
    return d;
}

}  // namespace

std::optional<LocalTime> local_time(std::int64_t t)
{
    if (t < -fast_range || t > fast_range)
        return converted(t);
    thread_local Days known;
    // The zone is the TZ setting's (or the system's when it is unset); what was learnt under another is
    // forgotten.
    const char* tz = std::getenv("TZ");
    if (known.tz_set != (tz != nullptr) || (tz != nullptr && known.tz != tz)) {
        known.slots.fill(Day{});
        known.tz_set = tz != nullptr;
        known.tz = tz != nullptr ? tz : "";
    }
    const std::int64_t day = floor_div(t, seconds_per_day);
    Day& slot = known.slots[static_cast<std::size_t>(day) % known.slots.size()];
    if (slot.day != day)
        slot = learn(day);
    return slot.whole ? shown(civil_of(t + slot.offset)) : converted(t);
}

}  // namespace platform
