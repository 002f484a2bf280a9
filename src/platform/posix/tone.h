// Tones on this system.
#pragma once

#include "internal.h"

namespace platform::detail {

// Releases the sound device opened by the first tone of the run.
void close_sound();

}  // namespace platform::detail
