// A build without ALSA: there is no sound card to play on.
#include "alsa.h"

namespace platform::detail::alsa {

bool open() { return false; }
void play(int, int) {}
void close() {}

}  // namespace platform::detail::alsa
