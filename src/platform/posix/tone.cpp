// Tones: the first of the Linux console, the PC speaker and the sound card that can be used, or as
// long a silence, chosen on the first tone of a run and kept for the rest of it.
#include "tone.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <linux/kd.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <string>

#include "alsa.h"
#include "handles.h"
#include "platform/platform.h"

namespace platform {

namespace {

enum class Device { unchosen, console, speaker, sound_card, silence };
Device device = Device::unchosen;  // chosen by the first tone of the run
detail::Fd fd;                     // the console or the speaker, while one of them is the device

constexpr long timer_hz = 1193180;  // the PC timer that KIOCSOUND divides

void wait_ms(int ms)
{
    if (ms <= 0)
        return;
    timespec left{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

// The terminal, when it is a Linux virtual console whose sound we may switch.
bool open_console()
{
    detail::Fd tty{::open("/dev/tty", O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)};
    char type = 0;
    if (!tty || ::ioctl(tty.get(), KDGKBTYPE, &type) != 0 || ::ioctl(tty.get(), KIOCSOUND, 0) != 0)
        return false;
    fd = std::move(tty);
    return true;
}

bool has_tone(int dev)
{
    unsigned long bits[(SND_MAX + 8 * sizeof(long)) / (8 * sizeof(long))] = {};
    if (::ioctl(dev, EVIOCGBIT(EV_SND, sizeof bits), bits) < 0)
        return false;
    return (bits[SND_TONE / (8 * sizeof(long))] >> (SND_TONE % (8 * sizeof(long)))) & 1;
}

// An input device that sounds tones (the PC speaker), when we may write to it.
bool open_speaker()
{
    detail::DirStream inputs{"/dev/input"};
    if (!inputs)
        return false;
    while (const struct dirent* e = inputs.next()) {
        if (std::strncmp(e->d_name, "event", 5) != 0)
            continue;
        detail::Fd dev{::open(("/dev/input/" + std::string{e->d_name}).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)};
        if (dev && has_tone(dev.get())) {
            fd = std::move(dev);
            return true;
        }
    }
    return false;
}

void choose()
{
    if (open_console())
        device = Device::console;
    else if (open_speaker())
        device = Device::speaker;
    else if (detail::alsa::open())
        device = Device::sound_card;
    else
        device = Device::silence;
}

void speaker_tone(int hz)
{
    struct input_event ev {};
    ev.type = EV_SND;
    ev.code = SND_TONE;
    ev.value = hz;
    [[maybe_unused]] const ssize_t n = ::write(fd.get(), &ev, sizeof ev);
}

// A tone is not cut short by a signal, and a signal cannot leave the speaker sounding: the usual
// ending signals wait until the tone is over.
struct HoldSignals {
    sigset_t old;
    HoldSignals()
    {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP})
            sigaddset(&set, sig);
        ::pthread_sigmask(SIG_BLOCK, &set, &old);
    }
    ~HoldSignals() { ::pthread_sigmask(SIG_SETMASK, &old, nullptr); }
};

}  // namespace

void play_tone(int hz, int ms)
{
    if (ms <= 0)
        return;
    if (device == Device::unchosen)
        choose();
    if (hz <= 0) {
        pause_tone(ms);
        return;
    }
    const HoldSignals hold;
    switch (device) {
    case Device::console:
        ::ioctl(fd.get(), KIOCSOUND, timer_hz / hz);
        wait_ms(ms);
        ::ioctl(fd.get(), KIOCSOUND, 0);
        break;
    case Device::speaker:
        speaker_tone(hz);
        wait_ms(ms);
        speaker_tone(0);
        break;
    case Device::sound_card:
        detail::alsa::play(hz, ms);
        break;
    case Device::unchosen:
    case Device::silence:
        wait_ms(ms);
        break;
    }
}

void pause_tone(int ms)
{
    // On the sound card a pause is played as silence, so that the tones keep their spacing.
    if (device == Device::sound_card)
        detail::alsa::play(0, ms);
    else
        wait_ms(ms);
}

namespace detail {

void close_sound()
{
    if (device == Device::sound_card)
        alsa::close();
    fd.reset();
    device = Device::unchosen;
}

}  // namespace detail

}  // namespace platform
