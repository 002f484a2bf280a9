#include "alsa.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <numbers>
#include <vector>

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
    std::vector<short> samples(n, 0);
    if (hz > 0) {
        const double step = 2 * std::numbers::pi * hz / rate;
        for (std::size_t i = 0; i < n; ++i) {
            const double edge = std::min<double>(
                {1.0, static_cast<double>(i) / ramp_samples, static_cast<double>(n - 1 - i) / ramp_samples});
            samples[i] = static_cast<short>(std::lround(amplitude * edge * std::sin(step * static_cast<double>(i))));
        }
    }
    std::size_t done = 0;
    while (done < n) {
        const snd_pcm_sframes_t w = snd_pcm_writei(pcm, samples.data() + done, n - done);
        if (w < 0) {
            if (snd_pcm_recover(pcm, static_cast<int>(w), 1) < 0)
                return;
            continue;
        }
        done += static_cast<std::size_t>(w);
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
