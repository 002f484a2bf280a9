// Console control: clearing, cursor moves, the screen size and tones, written as ANSI sequences
// through the buffered output.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace console {

// Screen rows, recorded once at start by ZeilenZ.
extern int nz;

// Erases the screen and puts the cursor in the top-left cell.
void clrscr();
// Clears the screen, records the row count in nz and returns it (0 when there is no screen).
int ZeilenZ();
// Clears the screen and returns its size in columns and rows.
platform::ScreenSize OS2winSZ();

// Column and row are 0-based here and 1-based in the sequence.
void gotoxy(std::uint8_t column, std::uint8_t row);
void csr_up(std::uint8_t count);
void csr_down(std::uint8_t count);
void csr_right(std::uint8_t count);
void csr_left(std::uint8_t count);
void saveXY();
void restoreXY();

// Tones flush the output first, so that what was written is on the screen while they sound.
void ton();
void ton1(int hz, int ms);
void ton2(int hz1, int ms1, int hz2, int ms2);
// Fifteen tones rising from 100 to 1500 Hz, 50 ms each with 15 ms pauses, then 1600 Hz for 250 ms.
void failure_tone();

// Removes all leading and trailing blanks (only code 32) in place.
void strip(std::string& text);

}  // namespace console
