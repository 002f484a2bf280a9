// The date and time column of a file line.
#pragma once

#include <string_view>

namespace listing {

// Writes "dd.mm.yyyy   hh:mm:ss " (22 characters) from the 26-character local-time text
// "Www Mmm dd hh:mm:ss yyyy\n", taking its pieces by position.
void date_column(std::string_view text);

}  // namespace listing
