// The date and time column of a file line.
#pragma once

#include "platform/platform.h"

namespace listing {

// Writes "dd.mm.yyyy   hh:mm:ss " (22 characters).
// Precondition: every field of t is within the range platform::LocalTime gives.
void date_column(const platform::LocalTime& t);

}  // namespace listing
