// The date and time column of a file line.
#pragma once

#include <array>
#include <cstddef>

#include "platform/platform.h"

namespace listing {

inline constexpr std::size_t date_columns = 22;

// "dd.mm.yyyy   hh:mm:ss ".
// Precondition: every field of t is within the range platform::LocalTime gives.
std::array<char, date_columns> date_column(const platform::LocalTime& t);

}  // namespace listing
