// The console: its output set up for the program's texts and given back as it was, and its keys.
#pragma once

#include "internal.h"

#include <optional>
#include <string_view>

namespace platform::detail {

// The output code page the program's texts are written in.
inline constexpr UINT output_code_page = 850;

// When standard output is a console: code page 850 and the escape sequences switched on, the first
// time only, and the console given back as it was on every way out (restore_console, Ctrl+C, Ctrl+Break,
// a closed window, a crash). A console that does not take escape sequences gets the program's through
// its attributes instead (write_stdout). Nothing when it is no console.
void prepare_console();
// The output code page, mode and colors as they were before prepare_console; again and again harmless.
// Nothing is written to the console after it.
void restore_console();
// Writes to standard output: to the console prepare_console set up as that console takes the bytes,
// with every line feed a CR LF, or through its attributes; to anything else (a pipe, a file) the bytes
// as they are. 0, or the system's error (GetLastError) of the write that failed.
DWORD write_stdout(std::string_view bytes);
// For the tests: the console given back and forgotten, so that the next prepare_console finds it as it
// is then; with attributes, that gives it the program's sequences through its attributes, as where it
// takes none.
void forget_console(bool attributes = false);

// What read_key gives for one input record: the key of a key press; nullopt for anything else (a
// release, Shift, Ctrl, Alt and the lock keys alone, the mouse, a resize).
std::optional<int> key_of(const INPUT_RECORD& record);

}  // namespace platform::detail
