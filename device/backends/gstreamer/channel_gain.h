// Volume and balance as gains on float samples.
//
// Levels are in hundredths of a decibel. The volume lowers every channel by -volume/100 dB; a
// positive balance lowers the left channel by balance/100 dB, a negative one the right channel
// by -balance/100 dB. A channel brought down by 100 dB or more is silent (gain 0), as -10000
// means silence. Applying the gains on float samples keeps them exact: there is no 16-bit
// step between the level asked for and what comes out.
#pragma once

#include <cstddef>

#include "win_types.h"

namespace device::media {

struct ChannelGains {
    float left = 1.0f;   // channel 0 of two or more
    float right = 1.0f;  // channel 1 of two or more
    float other = 1.0f;  // a mono channel and any channel beyond the first two: volume only
    bool Unity() const { return left == 1.0f && right == 1.0f && other == 1.0f; }
};

ChannelGains GainsForLevels(LONG volume, LONG balance);
void ApplyChannelGains(float* samples, std::size_t frames, int channels, const ChannelGains& gains);

}  // namespace device::media
