/*
 * Plays tones silently, keeping only their duration.
 */
#include "platform/platform.h"
#include "platform/tone.h"

namespace platform {

void play_tone(int, int ms) { sleep_ms(ms); }

// No tone here opens a device.
void close_sound() {}

}  // namespace platform
