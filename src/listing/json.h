// The listing as data for scripts (--json): one JSON object a line for every entry and every failure.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace listing {

// The object of one entry: its name (as a text where it is valid UTF-8, else as "name_bytes", the
// list of its bytes), kind, size, flags and where they come from ("disk": the disk's own DOS
// attributes; "mode": made from the mode), mode and permissions where the system keeps them, the
// modification time in ISO 8601 with the zone's offset, a link's target, and the folder it is in.
// Without its line break. Precondition: its status is known.
std::string json_entry(const platform::Entry& e, std::string_view folder, const std::string* target);

// The object of a failure: the program's message in its words (code page 850, as the catalog's texts
// are), and what it is about.
std::string json_failure(std::string_view message, std::string_view about, std::string_view reason = {});

// A text as a JSON string, quotes and all. Precondition: text is valid UTF-8 (or ASCII).
void append_json_string(std::string& out, std::string_view text);
// Whether text is valid UTF-8 (no surrogates, nothing overlong).
bool valid_utf8(std::string_view text);

}  // namespace listing
