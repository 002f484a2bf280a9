// The sound card pointed at a file: an ALSA configuration whose default device writes what is played
// into a WAV file, so that a test sees whether a tone sounded, and what it was.
#pragma once

#include <dlfcn.h>

#include <filesystem>
#include <string>

#include "support/run_program.h"

namespace e2e {

// Whether the sound library is installed, by the name the program loads it.
inline bool have_sound_library()
{
    void* lib = ::dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
    if (lib != nullptr)
        ::dlclose(lib);
    return lib != nullptr;
}

struct SoundFile {
    std::filesystem::path wav;
    std::string env;  // ALSA_CONFIG_PATH=..., for the program's environment

    // In folder, which the program must be able to write to.
    explicit SoundFile(const std::filesystem::path& folder) : wav(folder / "tone.wav")
    {
        write_file(folder / "asound.conf",
                   "pcm.null { type null }\npcm.!default { type file slave.pcm \"null\" file \"" + wav.string() +
                       "\" format \"wav\" }\n");
        env = "ALSA_CONFIG_PATH=" + (folder / "asound.conf").string();
    }
    bool sounded() const { return std::filesystem::exists(wav); }
};

}  // namespace e2e
