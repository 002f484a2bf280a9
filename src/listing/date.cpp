#include "listing/date.h"

#include <cassert>

#include "console/output.h"

namespace listing {

namespace {

// The last digits of v at to, with zeros in front.
void digits(char* to, int v, int n)
{
    for (int i = n - 1; i >= 0; --i, v /= 10)
        to[i] = static_cast<char>('0' + v % 10);
}

}  // namespace

void date_column(const platform::LocalTime& t)
{
    assert(t.year >= 0 && t.year <= 9999 && t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31);
    assert(t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 && t.second >= 0 && t.second <= 60);
    char column[] = "dd.mm.yyyy   hh:mm:ss ";
    digits(column, t.day, 2);
    digits(column + 3, t.month, 2);
    digits(column + 6, t.year, 4);
    digits(column + 13, t.hour, 2);
    digits(column + 16, t.minute, 2);
    digits(column + 19, t.second, 2);
    out::put(std::string_view{column, sizeof column - 1});
}

}  // namespace listing
