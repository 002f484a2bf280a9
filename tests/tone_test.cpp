// The failure tone as the sound card receives it: ALSA is pointed at a file, and the file is measured.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <fstream>

#include "support/installed.h"
#include "support/sound_file.h"

namespace fs = std::filesystem;
using namespace e2e;

namespace {

constexpr int rate = 48000;

struct Tone {
    double hz;
    double ms;
};

// Runs of sound between stretches of at least a millisecond of silence, each with its frequency
// from the spacing of its rising zero crossings.
std::vector<Tone> tones(const std::vector<short>& s)
{
    std::vector<Tone> found;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && s[i] == 0)
            ++i;
        if (i == s.size())
            break;
        std::size_t end = i, zeros = 0;
        for (std::size_t j = i; j < s.size() && zeros < rate / 1000; ++j) {
            zeros = s[j] == 0 ? zeros + 1 : 0;
            if (s[j] != 0)
                end = j + 1;
        }
        std::vector<double> rising;
        for (std::size_t k = i + 1; k < end; ++k)
            if (s[k - 1] < 0 && s[k] >= 0)
                rising.push_back(static_cast<double>(k - 1) + -s[k - 1] / static_cast<double>(s[k] - s[k - 1]));
        const double hz = rising.size() < 2 ? 0 : (rising.size() - 1) * rate / (rising.back() - rising.front());
        // A tone starts and ends on a zero sample, which belongs to it.
        found.push_back({hz, (end - i + 2) * 1000.0 / rate});
        i = end;
    }
    return found;
}

bool have_sox() { return ::access("/usr/bin/sox", X_OK) == 0; }

}  // namespace

TEST(Tone, FailureToneReachesTheSoundCard)
{
    if (!have_sound_library())
        GTEST_SKIP() << "the sound library is not installed (Debian: libasound2)";
    if (!have_sox())
        GTEST_SKIP() << "sox is not installed";
    const Installed kw(KW_BIN, "kw", nullptr);  // no configuration: message and failure tone
    const fs::path sound = kw.root.path / "sound";
    fs::create_directory(sound);
    fs::permissions(sound, fs::perms::all);
    const SoundFile card(sound);
    const fs::path& wav = card.wav;
    const Result r = kw({}, {.env = {card.env}, .as_nobody = true});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    ASSERT_TRUE(fs::exists(wav));

    const fs::path raw = sound / "tone.raw";
    const Result conv = run("/usr/bin/sox", {wav.string(), "-t", "raw", "-e", "signed-integer", "-b", "16", "-c", "1",
                                             "-r", std::to_string(rate), raw.string()});
    ASSERT_EQ(conv.status, 0) << conv.err;
    std::ifstream in(raw, std::ios::binary);
    std::vector<short> samples(fs::file_size(raw) / 2);
    in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 2));

    std::vector<Tone> expected;
    for (int i = 1; i <= 15; ++i)
        expected.push_back({100.0 * i, 50});
    expected.push_back({1600, 250});
    const std::vector<Tone> got = tones(samples);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].hz, expected[i].hz, expected[i].hz * 0.02) << "tone " << i + 1;
        EXPECT_NEAR(got[i].ms, expected[i].ms, 2) << "tone " << i + 1;
    }
}

TEST(Tone, UnusableSoundDeviceIsSilence)
{
    // Nothing of the sound library on standard error, and the same timing as the tones would take.
    const Installed kw(KW_BIN, "kw", nullptr);
    const fs::path conf = kw.root.path / "asound.conf";
    write_file(conf, "pcm.!default { type hw card 97 }\n");
    const Result r = kw({}, {.env = {"ALSA_CONFIG_PATH=" + conf.string()}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    EXPECT_GE(r.elapsed.count(), 15 * 65 + 250);
}
