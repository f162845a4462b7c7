// Volume and balance levels as per-channel gains, in decibels.
#include "gstreamer/channel_gain.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using device::media::GainsForLevels;

double Db(float gain) { return 20.0 * std::log10(static_cast<double>(gain)); }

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
        if (std::isnan(c.leftDb)) {
            EXPECT_EQ(gains.left, 0.0f);
        } else {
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
    ApplyChannelGains(mono, 2, 1, gains);
    EXPECT_FLOAT_EQ(mono[0], 0.1f);
    EXPECT_FLOAT_EQ(mono[1], -0.05f);

    auto leftDown = GainsForLevels(0, 10000);
    float surround[] = {1, 1, 1, 1, 1, 1};  // two frames of three channels
    ApplyChannelGains(surround, 2, 3, leftDown);
    EXPECT_EQ(surround[0], 0.0f);
    EXPECT_EQ(surround[1], 1.0f);
    EXPECT_EQ(surround[2], 1.0f);
    EXPECT_EQ(surround[3], 0.0f);
}

}  // namespace
