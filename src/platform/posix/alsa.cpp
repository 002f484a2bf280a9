// Tones on the sound card: the sound library is loaded at run time, and a sine is written to its
// "default" device.
#include "alsa.h"

#include <dlfcn.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdarg>
#include <iterator>
#include <numbers>

namespace platform::detail::alsa {

namespace {

constexpr unsigned rate = 48000;
constexpr double amplitude = 0.25 * 32767;
constexpr int ramp_samples = rate / 1000;  // a millisecond's fade at both ends keeps tones from clicking

// The few parts of the sound library's C interface that a tone needs, as declared by alsa-lib 1.2
// (<alsa/pcm.h>, <alsa/error.h>; unchanged since 1.0): building needs no sound headers, so every
// build can sound tones wherever the library is installed. Its enums are passed as int.
struct snd_pcm_t;  // the library's own, seen only through pointers
using snd_pcm_sframes_t = long;
using snd_pcm_uframes_t = unsigned long;
using snd_lib_error_handler_t = void (*)(const char* file, int line, const char* function, int err, const char* fmt,
                                         ...);
constexpr int SND_PCM_STREAM_PLAYBACK = 0;
// SND_PCM_FORMAT_S16: 16-bit samples in the processor's byte order (S16_LE 2, S16_BE 3).
constexpr int SND_PCM_FORMAT_S16 = std::endian::native == std::endian::little ? 2 : 3;
constexpr int SND_PCM_ACCESS_RW_INTERLEAVED = 3;

snd_pcm_t* pcm = nullptr;

// The sound library is loaded when the first tone needs it, not at every start: most runs sound no
// tone, and loading it costs a listing of a small folder more than the listing itself.
struct Library {
    int (*set_error_handler)(snd_lib_error_handler_t handler);
    int (*open)(snd_pcm_t** out, const char* name, int stream, int mode);
    int (*set_params)(snd_pcm_t*, int format, int access, unsigned channels, unsigned frames_per_second,
                      int soft_resample, unsigned latency_us);
    snd_pcm_sframes_t (*writei)(snd_pcm_t*, const void* buffer, snd_pcm_uframes_t frames);
    int (*recover)(snd_pcm_t*, int err, int silent);
    int (*drain)(snd_pcm_t*);
    int (*prepare)(snd_pcm_t*);
    int (*close)(snd_pcm_t*);
};
Library lib;  // valid once load() has returned true

// The symbol name of every function of Library, in its order.
template <class F>
bool find(void* handle, F& f, const char* name)
{
    f = reinterpret_cast<F>(::dlsym(handle, name));
    return f != nullptr;
}

bool load()
{
    static const bool loaded = [] {
        // The library's run-time name: the same one a program linked with -lasound asks for.
        void* handle = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            return false;
        Library l{};
        if (!(find(handle, l.set_error_handler, "snd_lib_error_set_handler") && find(handle, l.open, "snd_pcm_open") &&
              find(handle, l.set_params, "snd_pcm_set_params") && find(handle, l.writei, "snd_pcm_writei") &&
              find(handle, l.recover, "snd_pcm_recover") && find(handle, l.drain, "snd_pcm_drain") &&
              find(handle, l.prepare, "snd_pcm_prepare") && find(handle, l.close, "snd_pcm_close"))) {
            ::dlclose(handle);
            return false;
        }
        lib = l;
        return true;  // kept loaded until the process ends
    }();
    return loaded;
}

// The sound library reports its troubles on standard error; a missing device is no error of ours.
void quiet(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

bool open()
{
    if (!load())
        return false;
    lib.set_error_handler(quiet);
    if (lib.open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0) {
        pcm = nullptr;
        return false;
    }
    if (lib.set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, rate, 1, 50000) < 0) {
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
            const snd_pcm_sframes_t w = lib.writei(pcm, piece + done, count - done);
            if (w < 0) {
                if (lib.recover(pcm, static_cast<int>(w), 1) < 0)
                    return;
                continue;
            }
            done += static_cast<std::size_t>(w);
        }
        from += count;
    }
    // Returns when the tone has ended; the device is ready for the next one.
    lib.drain(pcm);
    lib.prepare(pcm);
}

void close()
{
    if (pcm != nullptr)
        lib.close(pcm);
    pcm = nullptr;
}

}  // namespace platform::detail::alsa
