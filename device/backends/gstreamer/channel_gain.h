// Volume and balance as gains on the samples, in their own format.
//
// Levels are in hundredths of a decibel. The volume lowers every channel by -volume/100 dB; a
// positive balance lowers the channels on the left by balance/100 dB, a negative one those on
// the right by -balance/100 dB. A channel brought down by 100 dB or more is silent (gain 0), as
// -10000 means silence. The gains are applied in the samples' own format, integer samples
// rounded once to the nearest step, so that there is no other step between the level asked for
// and what comes out.
//
// Which channels are on the left and on the right: of a stream whose channel positions are
// known (GStreamer's channel mask), every position on that side, front, side, rear, high or
// low alike; the centres and the low-frequency channels get the volume only. Of a stream
// without positions, channel 0 is the left and channel 1 the right of two or more. A mono
// stream has no side: it is balanced once spread over two channels (gain_stage.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "win_types.h"

namespace device::media {

struct ChannelGains {
    float left = 1.0f;   // the left side
    float right = 1.0f;  // the right side
    float other = 1.0f;  // mono, centres, low-frequency channels: volume only
    bool Unity() const { return left == 1.0f && right == 1.0f && other == 1.0f; }
    bool Balanced() const { return left == right; }
};

// Sample formats taken as they are, in the machine's own byte order; any other is converted.
enum class SampleFormat { Other, S8, U8, S16, S24, S24In32, S32, F32, F64 };

struct SampleLayout {
    SampleFormat format = SampleFormat::Other;
    int channels = 0;
    std::uint64_t positions = 0;  // GStreamer's channel mask; 0 when not known
    bool planar = false;          // one block per channel rather than frame after frame
};

inline constexpr int kMaxChannels = 64;

ChannelGains GainsForLevels(LONG volume, LONG balance);
// GStreamer's name of a format ("S16LE"), as the machine stores it; Other when not taken.
SampleFormat SampleFormatNamed(const char* name);
// The gain of each of the layout's channels into gains[0 .. channels-1].
void GainsByChannel(const ChannelGains& gains, const SampleLayout& layout,
                    float (&byChannel)[kMaxChannels]);
// Applies the gains in place to bytes of samples in the layout; false when the layout is not
// one taken as it is (Other, no channels, more than kMaxChannels).
bool ApplyChannelGains(void* samples, std::size_t bytes, const SampleLayout& layout,
                       const ChannelGains& gains);
// Interleaved float frames without positions, for a stage that converted them.
void ApplyChannelGains(float* samples, std::size_t frames, int channels, const ChannelGains& gains);

}  // namespace device::media
