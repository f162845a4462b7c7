/*
 * Turns a volume and balance into three linear gains, assigns one to each channel, and multiplies
 * PCM samples by them in place. Levels become gains through a decibel formula, a format name from
 * the caps becomes an enum value, and the layout's channel mask decides which gain each channel
 * takes. Applying them checks the layout first, then picks a scaling loop by sample type. Nothing
 * is kept between calls, so a buffer can be scaled without regard to earlier ones, but scaling the
 * same buffer twice applies the gains twice.
 */
#include "channel_gain.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <type_traits>

namespace device::media {
namespace {

constexpr LONG kSilence = -10000;

// GStreamer's channel positions, by their bit in the channel mask, on each side.
constexpr std::uint64_t Bits(std::initializer_list<int> positions) {
    // The one being shifted is 64 bits wide, as the mask is, so positions above 31 would work too.
    // Bits({0, 4}) gives 0x11.
    std::uint64_t mask = 0;
    for (int position : positions) mask |= std::uint64_t{1} << position;
    return mask;
}
// front, rear, front of centre, side, top front, top rear, top side, bottom front, wide,
// surround
constexpr std::uint64_t kLeftSide = Bits({0, 4, 6, 10, 12, 16, 18, 22, 24, 26});
constexpr std::uint64_t kRightSide = Bits({1, 5, 7, 11, 13, 17, 19, 23, 25, 27});

float GainForLevel(LONG level) {
    // Balance can push a level below the floor, so this compares with <=: a volume of -6000 with
    // 5000 taken off is -11000, still exact zero. The formula alone would leave 0.00001 at -10000.
    if (level <= kSilence) return 0.0f;
    // Hundredths of a decibel over 100, then over 20 for an amplitude, make the 2000: -600 gives
    // 10^-0.3, about 0.501.
    return static_cast<float>(std::pow(10.0, static_cast<double>(level) / 2000.0));
}

// Scales the distance from the offset, the value that stands for silence. An unsigned 8-bit 28 at
// gain 0.5 is -100 from 128, becomes -50, and comes out as 78. The result is not clamped, so
// integer samples need a gain of at most 1 to be sure to stay in range.
template <typename Sample, typename Math>
Sample Scaled(Sample sample, Math gain, Math offset) {
    Math value = (static_cast<Math>(sample) - offset) * gain;
    if constexpr (std::is_integral_v<Sample>) {
        // Halves round away from zero on both sides, so positive and negative swings are treated
        // alike; the cast alone would cut towards zero.
        value = std::trunc(value + (value >= 0 ? Math{0.5} : Math{-0.5}));  // the nearest step
    }
    return static_cast<Sample>(value + offset);
}

// Samples of one type, frame after frame or block after block.
template <typename Sample, typename Math>
void Scale(Sample* samples, std::size_t count, int channels, bool planar,
           const float (&byChannel)[kMaxChannels], Math offset = 0) {
    const auto width = static_cast<std::size_t>(channels);
    // Samples after the last whole frame are left untouched. The channel count must not be zero
    // here, which ApplyChannelGains checks beforehand.
    const std::size_t frames = count / width;
    if (planar) {
        for (std::size_t channel = 0; channel < width; ++channel) {
            const auto gain = static_cast<Math>(byChannel[channel]);
            // With 8 samples in 2 channels there are 4 frames, so the second channel's block
            // starts at sample 4.
            Sample* block = samples + channel * frames;
            for (std::size_t i = 0; i < frames; ++i) block[i] = Scaled(block[i], gain, offset);
        }
        return;
    }
    for (std::size_t frame = 0; frame < frames; ++frame) {
        Sample* sample = samples + frame * width;
        for (std::size_t channel = 0; channel < width; ++channel) {
            sample[channel] =
                Scaled(sample[channel], static_cast<Math>(byChannel[channel]), offset);
        }
    }
}

// 24-bit samples in three bytes, little-endian.
void Scale24(unsigned char* samples, std::size_t count, int channels, bool planar,
             const float (&byChannel)[kMaxChannels]) {
    const auto width = static_cast<std::size_t>(channels);
    const std::size_t frames = count / width;
    for (std::size_t i = 0; i < frames * width; ++i) {
        // Sample 4 of 4 stereo frames is in channel 1 when planar (4 / 4) but channel 0 when
        // interleaved (4 % 2). With no whole frame the loop does not run, so frames is never a
        // zero divisor.
        std::size_t channel = planar ? i / frames : i % width;
        unsigned char* at = samples + 3 * i;
        // The three bytes go to the top of the word so that the shift down by 8 copies the sign:
        // FF FF FF becomes 0xFFFFFF00, then -1.
        auto raw = static_cast<std::int32_t>(static_cast<std::uint32_t>(at[0]) << 8 |
                                             static_cast<std::uint32_t>(at[1]) << 16 |
                                             static_cast<std::uint32_t>(at[2]) << 24) >>
                   8;
        auto scaled =
            static_cast<std::uint32_t>(Scaled(raw, static_cast<double>(byChannel[channel]), 0.0));
        at[0] = static_cast<unsigned char>(scaled);
        at[1] = static_cast<unsigned char>(scaled >> 8);
        at[2] = static_cast<unsigned char>(scaled >> 16);
    }
}

// Zero marks a format that cannot be scaled; ApplyChannelGains turns it away before dividing by
// the size.
std::size_t SampleBytes(SampleFormat format) {
    switch (format) {
        case SampleFormat::S8:
        case SampleFormat::U8:
            return 1;
        case SampleFormat::S16:
            return 2;
        case SampleFormat::S24:
            return 3;
        case SampleFormat::S24In32:
        case SampleFormat::S32:
        case SampleFormat::F32:
            return 4;
        case SampleFormat::F64:
            return 8;
        case SampleFormat::Other:
            break;
    }
    return 0;
}

}  // namespace

ChannelGains GainsForLevels(LONG volume, LONG balance) {
    ChannelGains gains;
    gains.other = GainForLevel(volume);
    // Each side only ever loses level to the balance. A volume of -1000 with a balance of 500
    // gives the left -1500 and leaves the right at -1000.
    gains.left = GainForLevel(volume - (balance > 0 ? balance : 0));
    gains.right = GainForLevel(volume + (balance < 0 ? balance : 0));
    return gains;
}

SampleFormat SampleFormatNamed(const char* name) {
    static_assert(std::endian::native == std::endian::little, "formats named for little-endian");
    struct Named {
        const char* name;
        SampleFormat format;
    } static constexpr kNamed[] = {
        {"S8", SampleFormat::S8},
        {"U8", SampleFormat::U8},
        {"S16LE", SampleFormat::S16},
        {"S24LE", SampleFormat::S24},
        {"S24_32LE", SampleFormat::S24In32},
        {"S32LE", SampleFormat::S32},
        {"F32LE", SampleFormat::F32},
        {"F64LE", SampleFormat::F64},
    };
    for (const Named& named : kNamed) {
        // A null name matches nothing and ends up as Other, like an unknown one.
        if (name != nullptr && std::strcmp(name, named.name) == 0) return named.format;
    }
    return SampleFormat::Other;
}

// Fills only the layout's own channels; entries past them keep whatever the caller had there.
void GainsByChannel(const ChannelGains& gains, const SampleLayout& layout,
                    float (&byChannel)[kMaxChannels]) {
    std::uint64_t positions = layout.positions;
    for (int channel = 0; channel < layout.channels && channel < kMaxChannels; ++channel) {
        // Mono is tested before the mask, so a single channel marked as front left still gets the
        // volume alone.
        if (layout.channels == 1) {
            byChannel[channel] = gains.other;
        } else if (positions == 0) {
            byChannel[channel] = channel == 0   ? gains.left
                                 : channel == 1 ? gains.right
                                                : gains.other;
        } else {
            // Channels come in the order of their positions' bits.
            std::uint64_t position = positions & (~positions + 1);
            // Clears the bit just used, so the next channel gets the next higher one. Mask 0b1011
            // gives channel 0 the left gain, channel 1 the right, and channel 2, at bit 3, the
            // other.
            positions &= positions - 1;
            byChannel[channel] = (position & kLeftSide) != 0    ? gains.left
                                 : (position & kRightSide) != 0 ? gains.right
                                                                : gains.other;
        }
    }
}

bool ApplyChannelGains(void* samples, std::size_t bytes, const SampleLayout& layout,
                       const ChannelGains& gains) {
    const std::size_t size = SampleBytes(layout.format);
    // A refusal comes before any sample is written, and the upper bound keeps the gain array from
    // being overrun.
    if (size == 0 || layout.channels <= 0 || layout.channels > kMaxChannels) return false;
    float byChannel[kMaxChannels];
    GainsByChannel(gains, layout, byChannel);
    const std::size_t count = bytes / size;
    const int channels = layout.channels;
    const bool planar = layout.planar;
    switch (layout.format) {
        case SampleFormat::S8:
            Scale<std::int8_t, float>(static_cast<std::int8_t*>(samples), count, channels, planar,
                                      byChannel);
            break;
        case SampleFormat::U8:
            Scale<std::uint8_t, float>(static_cast<std::uint8_t*>(samples), count, channels, planar,
                                       byChannel, 128.0f);
            break;
        case SampleFormat::S16:
            Scale<std::int16_t, float>(static_cast<std::int16_t*>(samples), count, channels, planar,
                                       byChannel);
            break;
        case SampleFormat::S24:
            Scale24(static_cast<unsigned char*>(samples), count, channels, planar, byChannel);
            break;
        case SampleFormat::S24In32:
        case SampleFormat::S32:
            // A float holds 24 significant bits, too few for 32-bit samples, so the arithmetic is
            // in double.
            Scale<std::int32_t, double>(static_cast<std::int32_t*>(samples), count, channels,
                                        planar, byChannel);
            break;
        case SampleFormat::F32:
            Scale<float, float>(static_cast<float*>(samples), count, channels, planar, byChannel);
            break;
        case SampleFormat::F64:
            Scale<double, double>(static_cast<double*>(samples), count, channels, planar,
                                  byChannel);
            break;
        case SampleFormat::Other:
            return false;
    }
    return true;
}

void ApplyChannelGains(float* samples, std::size_t frames, int channels,
                       const ChannelGains& gains) {
    // Positions stay 0, so the first two channels count as left and right. A channel count out of
    // range leaves the samples as they were, and the caller is not told.
    SampleLayout layout;
    layout.format = SampleFormat::F32;
    layout.channels = channels;
    ApplyChannelGains(samples, frames * static_cast<std::size_t>(channels) * sizeof(float), layout,
                      gains);
}

}  // namespace device::media
