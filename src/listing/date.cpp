/*
 * Copies a fixed template and overwrites its letters with zero-padded numbers, so every date takes
 * the same width.
 */
#include "listing/date.h"

#include <cassert>
#include <string_view>

namespace listing {

namespace {

// The last digits of v at to, with zeros in front.
void digits(char* to, int v, int n)
{
    // Filled from the right: 7 in two digits puts '7' at to[1], then '0' at to[0].
    for (int i = n - 1; i >= 0; --i, v /= 10)
        to[i] = static_cast<char>('0' + v % 10);
}

}  // namespace

std::array<char, date_columns> date_column(const platform::LocalTime& t)
{
    assert(t.year >= 0 && t.year <= 9999 && t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31);
    // Second 60 admits a leap second.
    assert(t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 && t.second >= 0 && t.second <= 60);
    std::array<char, date_columns> column;
    constexpr std::string_view form = "dd.mm.yyyy   hh:mm:ss ";
    static_assert(form.size() == date_columns);
    form.copy(column.data(), form.size());
    char* const to = column.data();
    // The offsets are the fields' positions in form and must change with it.
    digits(to, t.day, 2);
    digits(to + 3, t.month, 2);
    digits(to + 6, t.year, 4);
    digits(to + 13, t.hour, 2);
    digits(to + 16, t.minute, 2);
    digits(to + 19, t.second, 2);
    return column;
}

}  // namespace listing
