// Console control: clearing, cursor moves, the screen size and tones, written as ANSI sequences
// through the buffered output; and the one way a run fails. A run that draws no screen (out::Mode's
// screen is false) writes none of the sequences and sounds no tone.
#pragma once

#include <cstdint>
#include <string>

#include "console/output.h"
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

// A message, written as the run's mode has it, on standard error: the program's name, then the text
// without the blank lines and blanks around it. What standard output holds so far goes first.
void report(std::string_view text);

// A failure whose message message() writes with the put functions: on the screen, then the tone and
// exit status 1; in a run that draws no screen, on standard error after the program's name, and the
// run ends at once with status 1.
template <class Message>
[[noreturn]] void fail(const Message& message)
{
    if (out::mode().screen) {
        message();
        fail();
    }
    out::Held text{{}, false, true};
    {
        const out::Holding holding(text);
        message();
    }
    report(text.bytes);
    out::quit(1);
}

// A failure that does not end the run (one of several names): on the screen the message and the
// failure tone; in a run that draws no screen the message on standard error, at once.
template <class Message>
void complain(const Message& message)
{
    if (out::mode().screen) {
        message();
        failure_tone();
        return;
    }
    out::Held text{{}, false, true};
    {
        const out::Holding holding(text);
        message();
    }
    report(text.bytes);
}

// Begins a failure's message about a directory, after a blank line: before in bright red, the
// directory in bright cyan, then bright red again for the rest, which ends with the plain color.
void message_about(std::string_view before, std::string_view dir);

// Removes all leading and trailing blanks (only code 32) in place.
void trim_blanks(std::string& text);

}  // namespace console
