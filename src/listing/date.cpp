#include "listing/date.h"

#include <array>

#include "console/output.h"

namespace listing {

namespace {

constexpr std::array<std::string_view, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Characters from..from+n of text; blanks where a shorter text has none.
void piece(char* to, std::string_view text, std::size_t from, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        to[i] = from + i < text.size() ? text[from + i] : ' ';
}

}  // namespace

void date_column(std::string_view text)
{
    char column[22];
    piece(column, text, 8, 2);  // day, with a zero in place of the blank before 1 to 9
    if (column[0] == ' ' && column[1] >= '1' && column[1] <= '9')
        column[0] = '0';
    column[2] = '.';

    char month[3];
    piece(month, text, 4, 3);
    const std::string_view name{month, 3};
    column[3] = column[4] = column[5] = ' ';
    for (std::size_t m = 0; m < months.size(); ++m)
        if (months[m] == name) {
            column[3] = static_cast<char>('0' + (m + 1) / 10);
            column[4] = static_cast<char>('0' + (m + 1) % 10);
            column[5] = '.';
        }

    piece(column + 6, text, 20, 4);  // year
    column[10] = column[11] = column[12] = ' ';
    piece(column + 13, text, 11, 8);  // time
    column[21] = ' ';
    out::put(std::string_view{column, sizeof column});
}

}  // namespace listing
