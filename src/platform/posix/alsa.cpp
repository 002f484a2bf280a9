#include "alsa.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <iterator>
#include <numbers>

namespace platform::detail::alsa {

namespace {

constexpr unsigned rate = 48000;
constexpr double amplitude = 0.25 * 32767;
constexpr int ramp_samples = rate / 1000;  // a millisecond's fade at both ends keeps tones from clicking

snd_pcm_t* pcm = nullptr;

// The sound library reports its troubles on standard error; a missing device is no error of ours.
void quiet(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

bool open()
{
    snd_lib_error_set_handler(quiet);
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0) {
        pcm = nullptr;
        return false;
    }
    if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, rate, 1, 50000) < 0) {
        close();
        return false;
    }
    return true;
}

void play(int hz, int ms)
{
    if (pcm == nullptr || ms <= 0)
        return;
    const auto n = static_cast<std::size_t>(static_cast<long long>(rate) * ms / 1000);
    // The samples are made a piece at a time in a buffer of our own: a tone needs no memory, so that
    // the failure tone sounds also when memory has run out.
    static short piece[rate / 10];
    const double step = 2 * std::numbers::pi * hz / rate;
    for (std::size_t from = 0; from < n;) {
        const std::size_t count = std::min(n - from, std::size(piece));
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t i = from + k;
            const double edge = std::min<double>(
                {1.0, static_cast<double>(i) / ramp_samples, static_cast<double>(n - 1 - i) / ramp_samples});
            piece[k] = hz > 0
                           ? static_cast<short>(std::lround(amplitude * edge * std::sin(step * static_cast<double>(i))))
                           : short{0};
        }
        std::size_t done = 0;
        while (done < count) {
            const snd_pcm_sframes_t w = snd_pcm_writei(pcm, piece + done, count - done);
            if (w < 0) {
                if (snd_pcm_recover(pcm, static_cast<int>(w), 1) < 0)
                    return;
                continue;
            }
            done += static_cast<std::size_t>(w);
        }
        from += count;
    }
    // Returns when the tone has ended; the device is ready for the next one.
    snd_pcm_drain(pcm);
    snd_pcm_prepare(pcm);
}

void close()
{
    if (pcm != nullptr)
        snd_pcm_close(pcm);
    pcm = nullptr;
}

}  // namespace platform::detail::alsa
