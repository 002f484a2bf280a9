// The date and time column of a file line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace listing {

inline constexpr std::size_t date_columns = 22;

// "dd.mm.yyyy   hh:mm:ss ".
// Precondition: every field of t is within the range platform::LocalTime gives.
std::array<char, date_columns> date_column(const platform::LocalTime& t);

// The minutes east of UTC of the zone at the time stamp at, whose local time is t.
std::int64_t utc_offset_minutes(const platform::LocalTime& t, std::int64_t at);

// The other styles of --time-style, each ended by a blank as the column above is: iso "2027-01-03 ",
// long-iso "2027-01-03 19:05 ", full-iso "2027-01-03 19:05:14 +0100 " (whole seconds: no more are
// kept), and a strftime format of the user's.
enum class TimeStyle { dos, iso, long_iso, full_iso, format };
std::string date_text(const platform::LocalTime& t, std::int64_t at, TimeStyle style, const std::string& format);

}  // namespace listing
