// The latency a real audio sink (PulseAudio's, ALSA's) is asked for.
//
// Such a sink defaults to a latency for a call: 10 ms periods in a 200 ms buffer, so that its
// thread and the sound server wake 100 times a second. A player that nobody plays along with
// asks for kPlayerBuffer in periods of kPlayerPeriod: a few wake-ups a second. A stop still
// silences the sink at once (it drops what it holds), and the endless loop's next round starts
// as soon as its first period is written. A latency given in DEVICE_AUDIO_SINK stays as given.
#pragma once

#include <cstdint>

typedef struct _GstElement GstElement;

namespace device::media {

inline constexpr std::int64_t kPlayerBuffer = 1'000'000;  // µs
inline constexpr std::int64_t kPlayerPeriod = 500'000;    // µs

// Asks every real audio sink in the bin, also one that the bin makes later (autoaudiosink's
// choice), for the player's latency.
void AskPlayerLatency(GstElement* sinkBin);

}  // namespace device::media
