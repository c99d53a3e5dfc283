#include "dsp_filters/Custom.h"
#include "dsp_filters/RBJ.h"

#include "FilterTestHelpers.h"

#include <gtest/gtest.h>

#include <vector>

namespace RD = Dsp::RBJ::Design;

TEST (FilterDesign, ResetClearsEveryChannelAndKeepsTheGuards)
{
    Dsp::FilterDesign<RD::LowPass, 2, Dsp::DirectFormI> f;
    f.copyParamsFrom (nullptr);
    std::vector<double> left (3, 0.7), right (3, -0.2);
    double* channels[] = {left.data(), right.data()};
    f.process (3, channels); // three samples: both guards now negated
    f.reset();

    std::vector<double> a (1, 0.0), b (1, 0.0);
    double* silence[] = {a.data(), b.data()};
    f.process (1, silence);
    EXPECT_EQ (a[0], Dsp::denormalGuard) << "history cleared, guard continued";
    EXPECT_EQ (b[0], Dsp::denormalGuard);
}

TEST (FilterDesign, EveryChannelIsFilteredWithItsOwnHistory)
{
    Dsp::FilterDesign<Dsp::Custom::Design::OnePole, 2, Dsp::DirectFormI> stereo;
    Dsp::FilterDesign<Dsp::Custom::Design::OnePole, 1, Dsp::DirectFormI> mono;
    stereo.copyParamsFrom (nullptr);
    mono.copyParamsFrom (nullptr);
    EXPECT_EQ (stereo.getNumChannels(), 2);
    EXPECT_EQ (mono.getNumChannels(), 1);

    const auto input = dsptest::noise (200);
    auto left = input, right = dsptest::noise (200, 99u), single = input;
    double* both[] = {left.data(), right.data()};
    double* one[] = {single.data()};
    stereo.process (200, both);
    mono.process (200, one);
    EXPECT_EQ (left, single);
    EXPECT_NE (right, single);
}
