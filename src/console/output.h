// The one buffered path to standard output. Every text the program writes goes through here.
#pragma once

#include <cstdint>
#include <string_view>

namespace out {

void put(std::string_view text);
void put(char c);
// Writes a name or a directory text: every byte below 0x20 and 0x7F becomes "?", so that no name
// can send control sequences to the terminal.
void put_printable(std::string_view text);
// Writes n right-aligned in width columns (no padding when it has more digits).
void put_number(std::uint64_t n, int width);
// Hands the buffer to the system; false once any write has failed.
bool flush();
// Flushes and ends the process; a failed write turns status 0 into 1.
[[noreturn]] void quit(int status);

}  // namespace out
