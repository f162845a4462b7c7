// The audio sink a player plays to when DEVICE_AUDIO_SINK names none.
//
// autoaudiosink tries every real sink in turn and, where none opens, plays silently in real
// time. On a machine with no sound card and no sound server each of those tries fails, and the
// libraries behind the sinks (libasound, OpenAL) print their failures on the terminal, where a
// player's own output belongs. Where nothing could take the sound, the player plays silently
// in real time from the start; wherever something might, autoaudiosink chooses as before.
#pragma once

#include <string>

namespace device::media {

inline constexpr const char* kSilentSink = "fakesink sync=true";

// Where a sound output is looked for: root goes in front of every absolute path (empty on the
// machine itself), variable reads the environment.
struct SoundPlaces {
    std::string root;
    const char* (*variable)(const char* name);
};

// Whether a sound card, a sound server or an ALSA configuration of its own is there.
bool AnySoundOutput(const SoundPlaces& places);

// DEVICE_AUDIO_SINK, else autoaudiosink, else, with no sound output at all, kSilentSink.
std::string DefaultSinkDescription();

}  // namespace device::media
