#include "listing/date.h"

#include <gtest/gtest.h>

#include "console/output.h"
#include "support/fake_platform.h"

TEST(Date, Column)
{
    const struct {
        platform::LocalTime time;
        const char* column;
    } rows[] = {
        {{1993, 6, 30, 21, 49, 8}, "30.06.1993   21:49:08 "},
        {{2024, 1, 1, 0, 0, 0}, "01.01.2024   00:00:00 "},  // first day, January, midnight
        {{2023, 9, 9, 9, 9, 9}, "09.09.2023   09:09:09 "},
        {{2023, 10, 10, 10, 10, 10}, "10.10.2023   10:10:10 "},
        {{2025, 11, 30, 12, 0, 0}, "30.11.2025   12:00:00 "},
        {{1999, 12, 31, 23, 59, 59}, "31.12.1999   23:59:59 "},
        {{0, 1, 1, 0, 0, 0}, "01.01.0000   00:00:00 "},          // the years of four digits, from the first
        {{9999, 12, 31, 23, 59, 60}, "31.12.9999   23:59:60 "},  // to the last, and a leap second
    };
    for (const auto& r : rows) {
        const auto column = listing::date_column(r.time);
        EXPECT_EQ(std::string_view(column.data(), column.size()), r.column) << r.column;
    }
}
