#include "platform/wave_sound.h"

#include <cstring>
#include <fstream>
#include <thread>

#ifdef TESSIV_HAVE_CANBERRA
#include <canberra.h>
#endif

bool LooksLikeWaveFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    char header[12] = {};
    if (!in.read(header, sizeof header))
        return false;
    return std::memcmp(header, "RIFF", 4) == 0 && std::memcmp(header + 8, "WAVE", 4) == 0;
}

#ifdef TESSIV_HAVE_CANBERRA

namespace {

// One context for the whole run, never destroyed: a sound may still be
// playing while the program ends. Its calls are safe from any thread.
ca_context *SoundContext()
{
    static ca_context *context = [] {
        ca_context *c = nullptr;
        return ca_context_create(&c) == CA_SUCCESS ? c : nullptr;
    }();
    return context;
}

} // namespace

bool PlayWaveFileAsync(const std::string &path)
{
    if (!LooksLikeWaveFile(path))
        return false;
    // Opening the sound device may take a while, or fail: neither is the
    // caller's business once the file is known to be a wave file.
    std::thread([path] {
        if (ca_context *context = SoundContext())
            ca_context_play(context, 0, CA_PROP_MEDIA_FILENAME, path.c_str(), CA_PROP_CANBERRA_CACHE_CONTROL, "never",
                            nullptr);
    }).detach();
    return true;
}

#else

bool PlayWaveFileAsync(const std::string &) { return false; }

#endif
