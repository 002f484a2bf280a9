/*
 * Turns a local time into the date text of a listing line, in each style, and finds the zone's
 * offset by comparing that time with its time stamp. Dates become day counts from 1970, from which
 * the offset, the weekday and the day of the year follow. The dos style goes on from date_text to
 * date_column, which fills a fixed-width array.
 */
#include "listing/date.h"

#include <cassert>
#include <cstdio>
#include <ctime>
#include <string_view>

namespace listing {

namespace {

// The last digits of v at to, with zeros in front.
void digits(char* to, int v, int n)
{
    for (int i = n - 1; i >= 0; --i, v /= 10)
        to[i] = static_cast<char>('0' + v % 10);
}

// The days from 1970-01-01 to a day of the proleptic Gregorian calendar (Howard Hinnant's algorithm).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d)
{
    // Years are counted from March here, so the leap day comes last: January and February belong
    // to the year before.
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01, era is 4, yoe 369, doy 306 and doe 135080: 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

}  // namespace

std::int64_t utc_offset_minutes(const platform::LocalTime& t, std::int64_t at)
{
    const std::int64_t day = days_from_civil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day));
    // The local clock is read as if it were UTC, so a zone an hour ahead differs from at by 3600
    // seconds, giving 60.
    const std::int64_t local = day * 86400 + std::int64_t{t.hour} * 3600 + std::int64_t{t.minute} * 60 + t.second;
    return (local - at) / 60;
}

std::string date_text(const platform::LocalTime& t, std::int64_t at, TimeStyle style, const std::string& format)
{
    char text[256];
    switch (style) {
    case TimeStyle::iso:
        std::snprintf(text, sizeof text, "%04d-%02d-%02d ", t.year, t.month, t.day);
        return text;
    case TimeStyle::long_iso:
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d ", t.year, t.month, t.day, t.hour, t.minute);
        return text;
    case TimeStyle::full_iso: {
        const std::int64_t offset = utc_offset_minutes(t, at);
        // The sign is printed apart, so the division needs the absolute value: -210 becomes -0330.
        const std::int64_t east = offset < 0 ? -offset : offset;
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d %c%02d%02d ", t.year, t.month, t.day, t.hour,
                      t.minute, t.second, offset < 0 ? '-' : '+', static_cast<int>(east / 60),
                      static_cast<int>(east % 60));
        return text;
    }
    case TimeStyle::format: {
        std::tm tm{};
        tm.tm_year = t.year - 1900;
        tm.tm_mon = t.month - 1;
        tm.tm_mday = t.day;
        tm.tm_hour = t.hour;
        tm.tm_min = t.minute;
        tm.tm_sec = t.second;
        const std::int64_t day = days_from_civil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day));
        // day % 7 may be negative, down to -6; adding 11 keeps the sum positive: day 0 gives 4,
        // day -1 gives 3.
        tm.tm_wday = static_cast<int>(((day % 7) + 11) % 7);  // 1970-01-01 was a Thursday
        tm.tm_yday = static_cast<int>(day - days_from_civil(t.year, 1, 1));
        tm.tm_isdst = -1;
        // When the result does not fit, strftime returns 0 and the buffer's content is
        // unspecified, so just n characters are taken.
        const std::size_t n = std::strftime(text, sizeof text, format.c_str(), &tm);
        return std::string(text, n).append(" ");
    }
    case TimeStyle::dos:
        break;
    }
    const auto column = date_column(t);
    return {column.data(), column.size()};
}

std::array<char, date_columns> date_column(const platform::LocalTime& t)
{
    assert(t.year >= 0 && t.year <= 9999 && t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31);
    assert(t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 && t.second >= 0 && t.second <= 60);
    std::array<char, date_columns> column;
    constexpr std::string_view form = "dd.mm.yyyy   hh:mm:ss ";
    static_assert(form.size() == date_columns);
    // The separators come from the form; the digits then overwrite its letters at fixed offsets.
    form.copy(column.data(), form.size());
    char* const to = column.data();
    digits(to, t.day, 2);
    digits(to + 3, t.month, 2);
    digits(to + 6, t.year, 4);
    digits(to + 13, t.hour, 2);
    digits(to + 16, t.minute, 2);
    digits(to + 19, t.second, 2);
    return column;
}

}  // namespace listing
