// The terminal: single keys and waiting for a writable descriptor.
#pragma once

namespace platform {

// Waits for one key on the controlling terminal in raw mode, then restores the terminal exactly.
// ESC is 27; a key that sends a longer sequence starting with ESC gives 0. -1 when no key can be read.
int read_key();
// Blocks until fd accepts more output.
void wait_writable(int fd);

}  // namespace platform
