// The program's escape sequences carried out by the console's own functions, for a console that shows
// them as text (the legacy console of Windows 10, Windows 8.1).
#pragma once

#include "internal.h"

#include <string>
#include <string_view>

namespace platform::detail {

// A console buffer written as a terminal shows the program's bytes. Rows count from the window's top,
// columns from the buffer's left edge: the console wraps lines at the buffer's width.
struct AttributeConsole {
    HANDLE out = INVALID_HANDLE_VALUE;
    WORD original = 0;  // the buffer's attributes before the run: what ESC [ 0 m gives back
    WORD colors = 0;    // as the sequences set them, bold apart
    bool bold = false;
    COORD saved{0, 0};  // ESC [ s: the column, and the row in the window
    // The last text filled a row's last cell: the console has gone on to the next row already, where
    // a terminal's cursor waits on that cell until more comes.
    bool at_edge = false;
    std::string unfinished;  // a sequence that the last bytes cut off
};

// Writes text in code page 850, and carries out the sequences the program writes: colors (ESC [ ... m)
// as the cells' attributes, erasing the screen (ESC [ J), placing and moving the cursor (ESC [ H, f,
// A to D), saving it and going back to it (ESC [ s, u). Any other sequence is dropped. A sequence that
// the bytes cut off is completed by the next call's. False when the console refused the text;
// GetLastError says why.
bool write_attributed(AttributeConsole& console, std::string_view bytes);

}  // namespace platform::detail
