// Tones on this system.
#pragma once

namespace platform {

// Sounds hz for ms milliseconds, or waits as long when no sound device can be used.
void play_tone(int hz, int ms);
// A pause of ms milliseconds between tones.
void pause_tone(int ms);
// Releases the sound device opened by the first tone of the run.
void close_sound();

}  // namespace platform
