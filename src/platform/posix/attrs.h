// The attribute bits of an entry, worked out from its status and its name.
#pragma once

#include "internal.h"

#include <cstdint>
#include <string_view>

namespace platform::detail {

// R: the owner may not write; H: a dot name other than "." and ".."; S: a device, FIFO or socket;
// A: a regular file; D: a directory.
std::uint8_t attrs_of(unsigned mode, std::string_view name);

}  // namespace platform::detail
