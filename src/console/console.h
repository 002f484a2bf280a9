// Console control: clearing, cursor moves, the screen size and tones, written as ANSI sequences
// through the buffered output; and the one way a run fails.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace console {

// Erases the screen and puts the cursor in the top-left cell.
void clear_screen();
// Clears the screen and returns its size ({0, 0} when there is no screen).
platform::ScreenSize clear_and_measure();

// Column and row are 0-based here and 1-based in the sequence.
void move_cursor(std::uint8_t column, std::uint8_t row);
void cursor_up(std::uint8_t count);
void cursor_down(std::uint8_t count);
void cursor_right(std::uint8_t count);
void cursor_left(std::uint8_t count);
void save_cursor();
void restore_cursor();

// Tones flush the output first, so that what was written is on the screen while they sound.
void tone();  // 443 Hz for 200 ms
void tone(int hz, int ms);
// Two tones 2 ms apart.
void two_tones(int hz1, int ms1, int hz2, int ms2);
// Fifteen tones rising from 100 to 1500 Hz, 50 ms each with 15 ms pauses, then 1600 Hz for 250 ms.
void failure_tone();

enum class Failure {
    status,   // the failure tone, then exit status 1
    refusal,  // a refused frame window: one long tone, then an abnormal end
};
// The one way a run fails: the message already written is shown, the tone sounds, the process ends.
[[noreturn]] void fail(Failure how = Failure::status);

// Removes all leading and trailing blanks (only code 32) in place.
void trim_blanks(std::string& text);

}  // namespace console
