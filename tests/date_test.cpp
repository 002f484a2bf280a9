#include "listing/date.h"

#include <gtest/gtest.h>

#include "console/output.h"
#include "support/fake_platform.h"

TEST(Date, Column)
{
    const struct {
        const char* text;
        const char* column;
    } rows[] = {
        {"Wed Jun 30 21:49:08 1993\n", "30.06.1993   21:49:08 "},
        {"Mon Jan  1 00:00:00 2024\n", "01.01.2024   00:00:00 "},  // first day, January, midnight
        {"Sat Sep  9 09:09:09 2023\n", "09.09.2023   09:09:09 "},
        {"Tue Oct 10 10:10:10 2023\n", "10.10.2023   10:10:10 "},
        {"Sun Nov 30 12:00:00 2025\n", "30.11.2025   12:00:00 "},
        {"Fri Dec 31 23:59:59 1999\n", "31.12.1999   23:59:59 "},
        {"Xyz Foo 15 12:00:00 2020\n", "15.   2020   12:00:00 "},  // an unknown month gives blanks
        {"short", "  .                   "},                       // never read beyond the text
    };
    for (const auto& r : rows) {
        fake::reset();
        listing::date_column(r.text);
        out::flush();
        EXPECT_EQ(fake::state().out, r.column) << r.text;
    }
}
