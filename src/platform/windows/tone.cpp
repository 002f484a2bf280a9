// Tones on the speaker through Beep, each as long as it is meant to be.
#include "internal.h"

#include <mmsystem.h>

#include <chrono>
#include <thread>

#include "platform/platform.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// Sleeps are as fine as the system's timer; its default of 15.6 ms would stretch the 2 ms and 15 ms
// pauses between tones. Asked once for 1 ms, which lasts until the process ends.
void fine_timer() { [[maybe_unused]] static const MMRESULT asked = ::timeBeginPeriod(1); }

void wait_until(Clock::time_point end)
{
    fine_timer();
    std::this_thread::sleep_until(end);
}

}  // namespace

void play_tone(int hz, int ms)
{
    if (ms <= 0)
        return;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
    // Beep sounds 37 Hz to 32767 Hz; any other tone is a silence of its length.
    if (hz >= 37 && hz <= 32767)
        ::Beep(static_cast<DWORD>(hz), static_cast<DWORD>(ms));
    // Beep returns at once where there is no speaker (and under Wine): the rest of the tone is waited
    // for, so that tones keep their rhythm.
    wait_until(end);
}

void pause_tone(int ms)
{
    if (ms > 0)
        wait_until(Clock::now() + std::chrono::milliseconds(ms));
}

}  // namespace platform
