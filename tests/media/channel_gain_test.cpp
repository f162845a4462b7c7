// Volume and balance levels as per-channel gains, in decibels.
#include "gstreamer/channel_gain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using device::media::GainsForLevels;

// Turns an amplitude factor back into decibels, so 0.1 gives -20. A factor of 0 would give minus
// infinity, which is why silent channels are compared as plain gains instead.
double Db(float gain) { return 20.0 * std::log10(static_cast<double>(gain)); }

// Levels count hundredths of a decibel. A positive balance lowers the left and a negative one the
// right, on top of the volume: volume -3000 with balance 2000 gives -30 - 20 = -50 dB on the left
// and -30 dB on the right. A level at the end of its range, 10000 away from zero, means silence
// and not -100 dB.
TEST(ChannelGain, LevelsBecomeExactDecibelsPerChannel) {
    struct Case {
        LONG volume, balance;
        double leftDb, rightDb;  // NAN: silent
    } cases[] = {
        {0, 0, 0, 0},
        {-1000, 0, -10, -10},
        {-9999, 0, -99.99, -99.99},
        {0, 5000, -50, 0},
        {0, -5000, 0, -50},
        {0, 1, -0.01, 0},
        {0, 10000, NAN, 0},
        {0, -10000, 0, NAN},
        {-10000, 0, NAN, NAN},
        {-3000, 2000, -50, -30},
    };
    for (const Case& c : cases) {
        auto gains = GainsForLevels(c.volume, c.balance);
        SCOPED_TRACE(testing::Message() << "volume " << c.volume << " balance " << c.balance);
        // NAN compares unequal even to itself, so the marker has to be found with isnan; a silent
        // channel must then be exactly zero, not merely very quiet.
        if (std::isnan(c.leftDb)) {
            EXPECT_EQ(gains.left, 0.0f);
        } else {
            // The tolerance is a hundredth of the smallest level step, 0.01 dB, so a result that
            // is off by one step fails.
            EXPECT_NEAR(Db(gains.left), c.leftDb, 1e-4);
        }
        if (std::isnan(c.rightDb)) {
            EXPECT_EQ(gains.right, 0.0f);
        } else {
            EXPECT_NEAR(Db(gains.right), c.rightDb, 1e-4);
        }
    }
}

TEST(ChannelGain, AppliesLeftAndRightToTheirChannelsAndVolumeToTheRest) {
    auto gains = GainsForLevels(-2000, 0);  // 0.1 everywhere
    float mono[] = {1.0f, -0.5f};
    // The call needs no using declaration here: the type of the gains leads the compiler to their
    // namespace. The counts are frames first, then channels.
    ApplyChannelGains(mono, 2, 1, gains);
    EXPECT_FLOAT_EQ(mono[0], 0.1f);
    EXPECT_FLOAT_EQ(mono[1], -0.05f);

    auto leftDown = GainsForLevels(0, 10000);
    float surround[] = {1, 1, 1, 1, 1, 1};  // two frames of three channels
    ApplyChannelGains(surround, 2, 3, leftDown);
    // Samples are interleaved, so indexes 0 and 3 are the left of each frame. The third channel
    // belongs to neither side and follows the volume alone, which is full here.
    EXPECT_EQ(surround[0], 0.0f);
    EXPECT_EQ(surround[1], 1.0f);
    EXPECT_EQ(surround[2], 1.0f);
    EXPECT_EQ(surround[3], 0.0f);
}

}  // namespace

namespace gains_in_format {

using device::media::ApplyChannelGains;
using device::media::ChannelGains;
using device::media::GainsByChannel;
using device::media::SampleFormat;
using device::media::SampleFormatNamed;
using device::media::SampleLayout;

// Two frames of a left and a right sample, stored in a format, brought to a gain of about
// 0.5 on the left and 0.25 on the right; each result is the exact product, rounded once to the
// format's nearest step.
template <typename Sample>
std::vector<double> Scaled(SampleFormat format, std::vector<double> in, bool planar = false,
                           double offset = 0) {
    std::vector<Sample> samples;
    // The offset moves a signed value into the stored range and is taken off again below. For
    // unsigned bytes it is 128, so -128 is stored as 0 and 127 as 255.
    for (double value : in) samples.push_back(static_cast<Sample>(value + offset));
    SampleLayout layout{format, 2, 0, planar};
    // This overload takes the size in bytes and finds the frames from the layout. Volume -600 with
    // balance 600 makes the left -12 dB, a factor of about 0.251, and the right -6 dB, about
    // 0.501.
    EXPECT_TRUE(ApplyChannelGains(samples.data(), samples.size() * sizeof(Sample), layout,
                                  GainsForLevels(-600, 600)));
    std::vector<double> out;
    for (Sample sample : samples) out.push_back(static_cast<double>(sample) - offset);
    return out;
}

// Taken from the same function as the gains under test, so the format tests check only how a gain
// is applied; the conversion from levels has its own test.
const double kLeft = static_cast<double>(GainsForLevels(-600, 600).left);
const double kRight = static_cast<double>(GainsForLevels(-600, 600).right);

std::vector<double> Expected(std::vector<double> in, bool integral, bool planar = false) {
    std::vector<double> out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        // With four planar samples, indexes 0 and 1 are the left channel and 2 and 3 the right;
        // interleaved, the left has 0 and 2.
        bool left = planar ? i < in.size() / 2 : i % 2 == 0;
        double value = in[i] * (left ? kLeft : kRight);
        // Halves round away from zero, on both signs alike. Floating-point formats have no integer
        // step to round to.
        out.push_back(integral ? std::round(value) : value);
    }
    return out;
}

TEST(ChannelGain, AppliesTheGainsInTheSamplesOwnFormatRoundedOnce) {
    const std::vector<double> small{100, -100, -77, 77};
    const std::vector<double> s16{32767, -32768, -10001, 10001};
    const std::vector<double> s32{2147483647, -2147483647, -123456789, 123456789};
    const std::vector<double> s24{8388607, -8388608, -1234567, 1234567};
    EXPECT_EQ(Scaled<std::int8_t>(SampleFormat::S8, small), Expected(small, true));
    // The gain must act on the distance from 128, not on the stored byte: -128 on the right
    // becomes -64, so the byte goes from 0 to 64.
    EXPECT_EQ(Scaled<std::uint8_t>(SampleFormat::U8, {127, -128, -77, 77}, false, 128),
              Expected({127, -128, -77, 77}, true))
        << "around the middle of its range";
    EXPECT_EQ(Scaled<std::int16_t>(SampleFormat::S16, s16), Expected(s16, true));
    EXPECT_EQ(Scaled<std::int16_t>(SampleFormat::S16, s16, true), Expected(s16, true, true))
        << "one block per channel";
    // The samples fill 32-bit words but keep the 24-bit range, with the sign extended through the
    // top byte.
    EXPECT_EQ(Scaled<std::int32_t>(SampleFormat::S24In32, s24), Expected(s24, true));
    EXPECT_EQ(Scaled<std::int32_t>(SampleFormat::S32, s32), Expected(s32, true));
    EXPECT_EQ(Scaled<double>(SampleFormat::F64, {0.5, -1, 0.25, 1e-3}),
              Expected({0.5, -1, 0.25, 1e-3}, false));
    // A value such as 1e-3 is already rounded when it is stored as a float, so both sides are
    // narrowed and compared with a few units of tolerance instead of exactly.
    std::vector<double> f32 = Scaled<float>(SampleFormat::F32, {0.5, -1, 0.25, 1e-3});
    std::vector<double> f32Expected = Expected({0.5, -1, 0.25, 1e-3}, false);
    for (std::size_t i = 0; i < f32.size(); ++i) {
        EXPECT_FLOAT_EQ(static_cast<float>(f32[i]), static_cast<float>(f32Expected[i]));
    }
}

TEST(ChannelGain, AppliesTheGainsToPackedTwentyFourBitSamples) {
    const std::int32_t in[] = {8388607, -8388608, -1234567, 1234567};
    unsigned char packed[12];
    for (int i = 0; i < 4; ++i) {
        for (int byte = 0; byte < 3; ++byte) {
            // Lowest byte first: 8388607 becomes FF FF 7F. The unsigned cast gives negative values
            // their two's complement bits before the shift.
            packed[3 * i + byte] =
                static_cast<unsigned char>(static_cast<std::uint32_t>(in[i]) >> (8 * byte));
        }
    }
    ASSERT_TRUE(ApplyChannelGains(packed, sizeof packed,
                                  SampleLayout{SampleFormat::S24, 2, 0, false},
                                  GainsForLevels(-600, 600)));
    for (int i = 0; i < 4; ++i) {
        // The three bytes go into the top of the word so that their sign bit becomes the word's
        // own; the shift back by 8 then extends it. Bytes 00 00 80 come back as -8388608.
        auto raw = static_cast<std::int32_t>(static_cast<std::uint32_t>(packed[3 * i]) << 8 |
                                             static_cast<std::uint32_t>(packed[3 * i + 1]) << 16 |
                                             static_cast<std::uint32_t>(packed[3 * i + 2]) << 24) >>
                   8;
        EXPECT_EQ(raw, std::lround(in[i] * (i % 2 == 0 ? kLeft : kRight))) << "sample " << i;
    }
}

TEST(ChannelGain, RefusesFormatsItDoesNotTakeAsTheyAre) {
    EXPECT_EQ(SampleFormatNamed("S16LE"), SampleFormat::S16);
    EXPECT_EQ(SampleFormatNamed("F32LE"), SampleFormat::F32);
    for (const char* other : {"S16BE", "U16LE", "S20LE", "F32BE", "", "x"}) {
        EXPECT_EQ(SampleFormatNamed(other), SampleFormat::Other) << other;
    }
    EXPECT_EQ(SampleFormatNamed(nullptr), SampleFormat::Other);
    short samples[2] = {1, 1};
    EXPECT_FALSE(ApplyChannelGains(samples, sizeof samples, SampleLayout{SampleFormat::Other, 2},
                                   GainsForLevels(-600, 0)));
    // A refusal must leave the samples as they were, since the caller still has them to play.
    EXPECT_EQ(samples[0], 1);
}

// A balance lowers every channel on its side, by the channels' positions where the stream tells
// them; the centres and the low-frequency channels keep the volume.
TEST(ChannelGain, BalanceActsOnEveryChannelOfItsSide) {
    // Three different gains, all exact in binary, so that a channel given the wrong side's gain
    // shows up in an exact comparison.
    ChannelGains gains{0.25f, 0.5f, 1.0f};
    constexpr float L = 0.25f, R = 0.5f, O = 1.0f;
    struct Case {
        const char* what;
        int channels;
        // A bit mask whose set bits, from the lowest up, describe the channels in order: 0x100 |
        // 0xc00 has bits 8, 10 and 11, so the rear centre comes first, then the left and right
        // sides. Zero means unknown; then the first two channels of a stream with at least two
        // count as left and right.
        std::uint64_t positions;
        std::vector<float> expected;
    } cases[] = {
        {"mono", 1, 0, {O}},
        {"stereo", 2, 0x3, {L, R}},
        {"two without positions", 2, 0, {L, R}},
        {"three without positions", 3, 0, {L, R, O}},
        {"5.1: FL FR FC LFE RL RR", 6, 0x3f, {L, R, O, O, L, R}},
        {"7.1: FL FR FC LFE RL RR SL SR", 8, 0xc3f, {L, R, O, O, L, R, L, R}},
        {"rear centre and sides", 3, 0x100 | 0xc00, {O, L, R}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        float byChannel[device::media::kMaxChannels];
        GainsByChannel(gains, SampleLayout{SampleFormat::F32, c.channels, c.positions}, byChannel);
        EXPECT_EQ(std::vector<float>(byChannel, byChannel + c.channels), c.expected);
    }
}

}  // namespace gains_in_format
