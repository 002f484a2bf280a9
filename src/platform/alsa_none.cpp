// A build without ALSA: there is no sound card to play on.
#include "platform/alsa.h"

namespace platform::alsa {

bool open() { return false; }
void play(int, int) {}
void close() {}

}  // namespace platform::alsa
