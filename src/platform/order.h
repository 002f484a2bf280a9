// The order in which a directory's entries are listed: "." and ".." first, then by name with ASCII
// letters folded to upper case, compared as unsigned bytes, ties broken by the unfolded bytes.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace platform {

bool listed_before(std::string_view a, std::string_view b);

// Sets the snapshot's order; reads only the names, so statuses may be filled in meanwhile.
void sort_for_listing(Snapshot& snap);

}  // namespace platform
