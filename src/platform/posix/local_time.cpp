// The local time of a time stamp, as the date column shows it.
//
// The C library converts under one lock for the whole process, and the listing formats its lines on
// several threads: a million dates would queue on that lock. So the offset from UTC that holds all
// day is learnt once for each day, alone or a year at a time by whichever thread meets it first, into a
// table of the days from 1890 to 2099 that every thread reads without a lock; the date and time are
// then worked out from it. Only the days a zone changes its offset, zones whose clock is not UTC plus an
// offset (leap seconds), and stamps outside those years go through the C library for every stamp.
#include "internal.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/tuning.h"

namespace platform {

namespace {

constexpr std::int64_t seconds_per_day = 86'400;

// A date and time of day; the year is not yet known to fit LocalTime's.
struct Civil {
    std::int64_t year;
    int month;  // 1 to 12
    int day;
    int hour, minute, second;
    bool operator==(const Civil&) const = default;
};

constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - (a % b < 0 ? 1 : 0); }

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

// What is known of a day (UTC).
struct Day {
    long offset = 0;     // seconds east of UTC, all day
    bool whole = false;  // false: the offset changes that day, or the clock is not UTC plus it
};

// A day in one word, so that threads share it without a lock: 0 before it is learnt; then bit 0, the
// whole flag in bit 1, the offset in the upper half.
std::uint64_t packed(const Day& d)
{
    return std::uint64_t{static_cast<std::uint32_t>(static_cast<std::int32_t>(d.offset))} << 32 | (d.whole ? 2u : 0u) |
           1u;
}
Day unpacked(std::uint64_t word)
{
    return {static_cast<std::int32_t>(static_cast<std::uint32_t>(word >> 32)), (word & 2u) != 0};
}

// The days since 1970-01-01 of the first of January of a year (the inverse of civil_of's dates).
constexpr std::int64_t first_of_january(std::int64_t year)
{
    const std::int64_t y = year - 1;  // the year before: March-based years begin in March
    const std::int64_t era = floor_div(y, 400);
    const std::int64_t year_of_era = y - era * 400;
    const std::int64_t of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + 306;  // 306: March to January
    return era * 146'097 + of_era - 719'468;
}

// The days of the table: the years from 1890 to 2099.
constexpr std::int64_t first_year = 1890, year_count = 210;
constexpr std::int64_t first_day = first_of_january(first_year);
constexpr std::int64_t day_count = first_of_january(first_year + year_count) - first_day;
static_assert(first_of_january(1970) == 0 && first_of_january(2000) == 10'957 && first_day == -29'219);

struct FreeMemory {
    void operator()(void* p) const { std::free(p); }
};

// Room for a word a day, zero: the system gives a large block's pages zeroed as they are first
// touched, and a listing touches the pages of its own days only; clearing all 600 KiB cost a small
// folder's listing more than its dates.
std::unique_ptr<std::uint64_t[], FreeMemory> zeroed_days()
{
    auto* words = static_cast<std::uint64_t*>(std::calloc(static_cast<std::size_t>(day_count), sizeof(std::uint64_t)));
    if (words == nullptr)
        throw std::bad_alloc();
    return std::unique_ptr<std::uint64_t[], FreeMemory>{words};
}

// At a midnight (UTC): the offset and whether the clock is UTC plus it.
struct Midnight {
    long offset;
    bool plain;
    bool known;
};

// The same at any time.
Midnight at_time(std::int64_t seconds)
{
    const auto t = static_cast<std::time_t>(seconds);
    struct tm tm {};
    if (::localtime_r(&t, &tm) == nullptr)
        return Midnight{0, false, false};
    return Midnight{tm.tm_gmtoff, civil_of(t + tm.tm_gmtoff) == civil_of(tm), true};
}

Midnight midnight(std::int64_t day) { return at_time(day * seconds_per_day); }

// The word of the day between two midnights: whole when both agree (a change at midnight itself leaves
// the day before to the C library).
std::uint64_t word_of(const Midnight& start, const Midnight& end)
{
    const bool whole = start.known && end.known && start.plain && end.plain && start.offset == end.offset;
    return packed({start.offset, whole});
}

// The days learnt under one TZ setting (or under none: the system's zone).
struct Zone {
    bool tz_set = false;
    std::string tz;
    // Its rules have a summer time now (tzset's daylight): a day whose midnights agree may still hold
    // both its changes (a zone may begin and end it on one day), which its noon then tells.
    bool summer = false;
    // Each day's word (see packed), read and written by every thread through std::atomic_ref.
    std::unique_ptr<std::uint64_t[], FreeMemory> days = zeroed_days();
    // Days learnt alone so far, and whether a thread is learning one now.
    mutable std::atomic<std::size_t> alone{0};
    mutable std::atomic<bool> learning_alone{false};
    // Each year's state: 0 not learnt, 1 being learnt by one thread, 2 learnt.
    std::unique_ptr<std::atomic<int>[]> years { new std::atomic<int>[year_count] {} };

    bool is(const char* setting) const { return tz_set == (setting != nullptr) && (!tz_set || tz == setting); }
    std::atomic_ref<std::uint64_t> day(std::int64_t d) const
    {
        return std::atomic_ref<std::uint64_t>{days[static_cast<std::size_t>(d - first_day)]};
    }
    std::uint64_t learn(std::int64_t d) const;
    void learn_year(std::int64_t year) const;
};

// The word of day d, not known yet. The first days met are learnt alone, two calls of the C library
// each, by one thread at a time: a folder of a thousand files from many years meets a few days of
// each, and a whole year of calls for each cost it a twentieth of its time. Every other thread, and
// every thread from then on, learns a year at a time: a day at a time on every thread of a large
// folder's listing would queue them all on the C library's lock.
std::uint64_t Zone::learn(std::int64_t d) const
{
    if (alone.load(std::memory_order_relaxed) < tuning::days_learnt_alone &&
        !learning_alone.exchange(true, std::memory_order_acquire)) {
        alone.fetch_add(1, std::memory_order_relaxed);
        // A thread learning the day's year meanwhile writes the same word.
        Day known = unpacked(word_of(midnight(d), midnight(d + 1)));
        known.whole =
            known.whole && !(summer && at_time(d * seconds_per_day + seconds_per_day / 2).offset != known.offset);
        const std::uint64_t word = packed(known);
        day(d).store(word, std::memory_order_relaxed);
        learning_alone.store(false, std::memory_order_release);
        return word;
    }
    learn_year(civil_of(d * seconds_per_day).year);
    return day(d).load(std::memory_order_relaxed);
}

// One thread learns a year while the others that need it wait.
void Zone::learn_year(std::int64_t year) const
{
    std::atomic<int>& state = years[static_cast<std::size_t>(year - first_year)];
    int seen = 0;
    if (!state.compare_exchange_strong(seen, 1, std::memory_order_acquire)) {
        while ((seen = state.load(std::memory_order_acquire)) != 2)
            state.wait(seen);
        return;
    }
    const std::int64_t from = first_of_january(year), to = first_of_january(year + 1);
    std::array<Midnight, 367> midnights;  // of every day of the year, and of the next year's first
    bool changed = false;                 // a midnight of the year has another offset than its first
    for (std::int64_t d = from; d <= to; ++d) {
        midnights[static_cast<std::size_t>(d - from)] = midnight(d);
        changed = changed || (d > from && midnights[static_cast<std::size_t>(d - from)].offset != midnights[0].offset);
    }
    // A zone with a summer time whose midnights never change it this year changes within days: each
    // of them is the C library's to convert.
    const bool within_days = summer && !changed;
    for (std::int64_t d = from; d < to; ++d) {
        const auto k = static_cast<std::size_t>(d - from);
        Day known = unpacked(word_of(midnights[k], midnights[k + 1]));
        known.whole = known.whole && !within_days;
        day(d).store(packed(known), std::memory_order_relaxed);
    }
    state.store(2, std::memory_order_release);
    state.notify_all();
}

std::atomic<const Zone*> current_zone{nullptr};  // the zone of the TZ setting last seen
std::mutex zones_lock;                           // held while a zone is made
// Every zone made, kept to the end: a thread may still read one TZ has changed from meanwhile.
std::vector<std::unique_ptr<Zone>> zones;

const Zone& zone_of_now()
{
    const char* tz = std::getenv("TZ");
    if (const Zone* z = current_zone.load(std::memory_order_acquire); z != nullptr && z->is(tz))
        return *z;
    const std::lock_guard lock(zones_lock);
    if (const Zone* z = current_zone.load(std::memory_order_acquire); z != nullptr && z->is(tz))
        return *z;
    auto zone = std::make_unique<Zone>();
    zone->tz_set = tz != nullptr;
    zone->tz = tz != nullptr ? tz : "";
    ::tzset();
    zone->summer = ::daylight != 0;
    zones.push_back(std::move(zone));
    current_zone.store(zones.back().get(), std::memory_order_release);
    return *zones.back();
}

}  // namespace

std::optional<LocalTime> local_time(std::int64_t t)
{
    const std::int64_t day = floor_div(t, seconds_per_day);
    if (day < first_day || day >= first_day + day_count)
        return converted(t);
    const Zone& zone = zone_of_now();
    const std::atomic_ref<std::uint64_t> slot = zone.day(day);
    std::uint64_t word = slot.load(std::memory_order_relaxed);
    if (word == 0)
        word = zone.learn(day);
    const Day d = unpacked(word);
    return d.whole ? shown(civil_of(t + d.offset)) : converted(t);
}

}  // namespace platform
