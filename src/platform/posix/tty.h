// Waiting for a descriptor that is not ready.
#pragma once

#include "internal.h"

namespace platform::detail {

// Blocks until fd accepts more output.
void wait_writable(int fd);

}  // namespace platform::detail
