/*
 * Checks the tempo estimator on its own: the spacing of its onset frames, its memory use and its
 * response to a stop request. The order of calls is prepare with the clip's length and rate, then
 * analyse, then the getters for tempo and grid. While it works, analyse polls a callback and gives
 * up once that returns true.
 */
#include "sampler/TempoEstimator.h"
#include "support/AllocationGuard.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

using namespace gltest;

namespace
{
TEST (TempoEstimatorTest, OnsetFramesAreAtMost256SamplesAndFiveMillisecondsApart)
{
    for (double rate : {8000.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0})
    {
        const int hop = TempoEstimator::hopFor (rate);
        EXPECT_LE (hop, 256) << rate;
        // The slack of 0.1 ms leaves room for a hop rounded to whole samples; one sample at 44100
        // Hz lasts about 0.023 ms.
        EXPECT_LE (hop / rate, 1.0 / TempoEstimator::onsetRate + 1.0e-4) << rate;
    }
}

TEST (TempoEstimatorTest, AnalysisAllocatesNothingAfterPrepare)
{
    constexpr double rate = 44100.0;
    const auto track = makeDrumTrack (128.0, DrumStyle::offBeatHats, rate, 0.0, 12.0).audio;
    TempoEstimator estimator;
    // Built ahead of the guard, as creating a std::function may itself allocate.
    const std::function<bool()> never = [] { return false; };
    // The second run reuses the estimator, which shows that prepare clears out what the first run
    // left.
    for (int run = 0; run < 2; ++run)
    {
        estimator.prepare (track.getNumSamples(), rate);
        AllocationGuard guard;
        EXPECT_TRUE (estimator.analyse (track.getArrayOfReadPointers(), 2, track.getNumSamples(), never));
        EXPECT_EQ (guard.release(), 0) << "run " << run;
        EXPECT_NEAR (estimator.getTempo(), 128.0, 0.2) << "run " << run;
        EXPECT_FALSE (estimator.getGrid().empty());
    }
}

TEST (TempoEstimatorTest, AStopRequestEndsTheAnalysisWithNoTempo)
{
    constexpr double rate = 48000.0;
    const auto track = makeDrumTrack (120.0, DrumStyle::drums, rate, 0.0, 30.0).audio;
    TempoEstimator estimator;
    estimator.prepare (track.getNumSamples(), rate);
    int asked = 0;
    // Stops at the third poll, so part of the work is done by then; the count shows that no later
    // stage asks again, and the results must still come back empty.
    const std::function<bool()> third = [&asked] { return ++asked == 3; };
    EXPECT_FALSE (estimator.analyse (track.getArrayOfReadPointers(), 2, track.getNumSamples(), third));
    EXPECT_EQ (asked, 3) << "asked no more after saying stop";
    EXPECT_EQ (estimator.getTempo(), 0.0);
    EXPECT_TRUE (estimator.getGrid().empty());
}
} // namespace
