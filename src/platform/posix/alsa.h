// Tones through the sound card, by the sound library (ALSA) when it is installed.
#pragma once

#include "internal.h"

namespace platform::detail::alsa {

// Opens the "default" playback device; false when there is none or the sound library is not installed.
bool open();
// Plays a sine of hz, or silence for hz 0, and returns when it has been played.
void play(int hz, int ms);
void close();

}  // namespace platform::detail::alsa
