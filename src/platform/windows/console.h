// The console: its output set up for the program's texts and given back as it was, and its keys.
#pragma once

#include "internal.h"

#include <optional>

namespace platform::detail {

// The output code page the program's texts are written in.
inline constexpr UINT output_code_page = 850;

// When standard output is a console: code page 850 and the escape sequences switched on, the first
// time only, and the console given back as it was on every way out (restore_console, Ctrl+C, Ctrl+Break,
// a closed window, a crash). Nothing when it is no console.
void prepare_console();
// The output code page and mode as they were before prepare_console; again and again harmless.
void restore_console();

// What read_key gives for one input record: the key of a key press; nullopt for anything else (a
// release, Shift, Ctrl, Alt and the lock keys alone, the mouse, a resize).
std::optional<int> key_of(const INPUT_RECORD& record);

}  // namespace platform::detail
