#include "channel_gain.h"

#include <cmath>

namespace device::media {
namespace {

constexpr LONG kSilence = -10000;

float GainForLevel(LONG level) {
    if (level <= kSilence) return 0.0f;
    return static_cast<float>(std::pow(10.0, static_cast<double>(level) / 2000.0));
}

}  // namespace

ChannelGains GainsForLevels(LONG volume, LONG balance) {
    ChannelGains gains;
    gains.other = GainForLevel(volume);
    gains.left = GainForLevel(volume - (balance > 0 ? balance : 0));
    gains.right = GainForLevel(volume + (balance < 0 ? balance : 0));
    return gains;
}

void ApplyChannelGains(float* samples, std::size_t frames, int channels,
                       const ChannelGains& gains) {
    if (channels <= 0) return;
    const auto width = static_cast<std::size_t>(channels);
    for (std::size_t frame = 0; frame < frames; ++frame) {
        float* sample = samples + frame * width;
        if (width == 1) {
            sample[0] *= gains.other;
            continue;
        }
        sample[0] *= gains.left;
        sample[1] *= gains.right;
        for (std::size_t channel = 2; channel < width; ++channel) sample[channel] *= gains.other;
    }
}

}  // namespace device::media
