/*
 * Tests the filter that glides its parameters to a new target instead of jumping. The constructor
 * fixes the transition length in samples; a later parameter change starts a transition, and
 * process advances it, whatever the block sizes. getParams gives the target, getTransitionValues
 * the values reached and getSamplesLeft the remaining length. Audio is checked against a reference
 * that redesigns a separate section along the same line, or against the plain filter where no
 * glide may occur.
 */
#include "dsp_filters/RBJ.h"

#include "FilterTestHelpers.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace RD = Dsp::RBJ::Design;

namespace
{
using Smoothed = Dsp::SmoothedFilterDesign<RD::LowPass, 2, Dsp::DirectFormI>;

// Runs input through the filter in blocks of blockSize; channel 1 gets the input negated.
std::vector<double> runBlocks (Dsp::Filter& f, const std::vector<double>& input, int blockSize)
{
    // Copies, because process overwrites its buffers. Feeding the second channel different data
    // means that state shared between channels would show up in the first, which is the one
    // returned.
    std::vector<double> left = input, right = input;
    for (auto& v : right)
        v = -v;
    for (std::size_t start = 0; start < input.size(); start += static_cast<std::size_t> (blockSize))
    {
        // The last block takes what is left: 300 samples in blocks of 128 run as 128, 128 and 44.
        const int n = std::min (blockSize, static_cast<int> (input.size() - start));
        double* channels[] = {left.data() + start, right.data() + start};
        f.process (n, channels);
    }
    return left;
}

// A straight-line glide of the frequency from `from` to `to` over `length` samples starting at
// sample `start`, filtered by an independent section and state; with a period, the glide's
// design is redone at its first sample and then every period samples.
std::vector<double> referenceGlide (const std::vector<double>& input, double from, double to, int start,
                                    int length, int period = 1)
{
    std::vector<double> out = input;
    Dsp::BiquadBase::State<Dsp::DirectFormI> state;
    RD::LowPass section;
    double held = from;
    // One sample at a time, with the coefficients set anew before each while the state runs on
    // untouched.
    for (int i = 0; i < static_cast<int> (input.size()); ++i)
    {
        // Counting from 1 means the first transition sample has already moved one step and sample
        // number length lands exactly on the target. From 1000 to 2024 Hz over 1024 samples,
        // number 512 is designed at 1512 Hz.
        const int j = i - start + 1; // transition sample number, 1 to length
        // With a period of 32 the design changes at numbers 1, 33, 65 and so on. The last is 993,
        // whose 1993 Hz holds up to number 1024; the target applies from the sample after.
        if (i >= start && j <= length && (j - 1) % period == 0)
            held = from + (to - from) * j / length;
        const double hz = i < start ? from : (j <= length ? held : to);
        section.setup (dsptest::params ({44100, hz, 0.8}));
        section.process (1, out.data() + i, state);
    }
    return out;
}
} // namespace

TEST (SmoothedFilterDesign, FirstParameterSetTakesEffectAtOnce)
{
    Smoothed f (1024);
    // Before the first parameter set the count is -1, which tells that state apart from a finished
    // transition at 0.
    EXPECT_EQ (f.getSamplesLeft(), -1);
    f.copyParamsFrom (nullptr);
    EXPECT_EQ (f.getSamplesLeft(), 0);
    EXPECT_EQ (f.getTransitionValues(), f.getParams());

    Dsp::FilterDesign<RD::LowPass, 2, Dsp::DirectFormI> plain;
    // Both filters get the same call, so they must hold the same values for the exact comparison
    // below.
    plain.copyParamsFrom (nullptr);
    const auto input = dsptest::noise (300);
    EXPECT_EQ (runBlocks (f, input, 128), runBlocks (plain, input, 128));
}

TEST (SmoothedFilterDesign, GlideFollowsAStraightLineThenTheTarget)
{
    const auto input = dsptest::noise (1600);
    // A design period above 1 holds each design that many samples.
    for (int period : {1, 32})
        for (int blockSize : {1, 100, 512, 1600})
        {
            Smoothed f (1024);
            if (period > 1)
                f.setGlideDesignPeriod (period);
            f.setParams (dsptest::params ({44100, 1000, 0.8}));
            // The first 200 samples run at the settled 1000 Hz, so the glide starts on a filter
            // with history. It covers samples 200 to 1223 and leaves 376 at the target.
            std::vector<double> head (input.begin(), input.begin() + 200);
            auto out = runBlocks (f, head, blockSize);
            f.setParam (1, 2024);
            std::vector<double> tail (input.begin() + 200, input.end());
            const auto rest = runBlocks (f, tail, blockSize);
            out.insert (out.end(), rest.begin(), rest.end());

            const auto expected = referenceGlide (input, 1000, 2024, 200, 1024, period);
            for (std::size_t i = 0; i < input.size(); ++i)
                ASSERT_NEAR (out[i], expected[i], 1e-12)
                    << "period " << period << ", block size " << blockSize << ", sample " << i;
            EXPECT_EQ (f.getSamplesLeft(), 0);
            EXPECT_EQ (f.getTransitionValues(), f.getParams());
        }
}

TEST (SmoothedFilterDesign, ScheduleAcrossBlocks)
{
    Smoothed f (1024);
    f.setParams (dsptest::params ({44100, 1000, 0.8}));
    f.setParam (1, 2024);
    EXPECT_EQ (f.getSamplesLeft(), 1024);
    EXPECT_EQ (f.getTransitionValues()[1], 1000) << "a transition starts from the values reached";

    std::vector<double> a (2048, 0.0), b (2048, 0.0);
    double* channels[] = {a.data(), b.data()};
    // The step is (2024 - 1000) / 1024 = 1 Hz per sample, which doubles hold exactly, so the
    // values can be compared with ==.
    f.process (511, channels);
    EXPECT_EQ (f.getTransitionValues()[1], 1511);
    f.process (1, channels);
    EXPECT_EQ (f.getTransitionValues()[1], 1512) << "the 512th transition sample is designed at 1512 Hz";

    // blocks of 100 from a fresh change with an inexact step
    f.setParam (1, 1777.7);
    // Each block takes 100 off 1024. The eleventh starts with 24 left, finishes the transition
    // part way through and stops at 0.
    const int expectedLeft[] = {924, 824, 724, 624, 524, 424, 324, 224, 124, 24, 0};
    for (int block = 0; block < 11; ++block)
    {
        f.process (100, channels);
        EXPECT_EQ (f.getSamplesLeft(), expectedLeft[block]) << "after block " << block + 1;
    }
    // Adding up a rounded step could end slightly off, so the values have to become the target
    // itself once the count runs out.
    EXPECT_EQ (f.getTransitionValues(), f.getParams()) << "exactly the target after the transition";
    EXPECT_EQ (f.getTransitionValues()[1], 1777.7);

    // zero and negative block sizes leave the transition where it is
    f.setParam (1, 800);
    f.process (0, channels);
    f.process (-5, channels);
    EXPECT_EQ (f.getSamplesLeft(), 1024);
}

TEST (SmoothedFilterDesign, SecondChangeRestartsFromTheValuesReached)
{
    Smoothed f (1024);
    f.setParams (dsptest::params ({44100, 1000, 0.8}));
    f.setParam (1, 2024);
    std::vector<double> a (1024, 0.0), b (1024, 0.0);
    double* channels[] = {a.data(), b.data()};
    f.process (300, channels);
    EXPECT_EQ (f.getTransitionValues()[1], 1300);

    // The new line runs from 1300 to 276 over a full 1024 samples, -1 Hz per sample; the 724
    // samples left of the old transition are dropped.
    f.setParam (1, 276);
    EXPECT_EQ (f.getSamplesLeft(), 1024);
    f.process (512, channels);
    EXPECT_EQ (f.getTransitionValues()[1], 788) << "halfway from 1300 to 276";
    f.process (512, channels);
    EXPECT_EQ (f.getTransitionValues()[1], 276);
    EXPECT_EQ (f.getSamplesLeft(), 0);
}

// The response and the poles describe the target as soon as it is set, while the audio still has
// the whole glide ahead. The reference may differ in channels and form because neither affects the
// transfer function.
TEST (SmoothedFilterDesign, ResponseShowsTheTargetAtOnce)
{
    Smoothed f (1024);
    f.setParams (dsptest::params ({44100, 1000, 0.8}));
    f.setParam (1, 5000);
    Dsp::FilterDesign<RD::LowPass, 1, Dsp::DirectFormII> target;
    target.setParams (f.getParams());
    for (double x : {0.01, 0.1, 0.3})
        EXPECT_EQ (f.response (x), target.response (x));
    EXPECT_EQ (f.getPoleZeros()[0].poles.first, target.getPoleZeros()[0].poles.first);
}

TEST (SmoothedFilterDesign, ZeroLengthTurnsSmoothingOff)
{
    Smoothed f (0);
    Dsp::FilterDesign<RD::LowPass, 2, Dsp::DirectFormI> plain;
    f.setParams (dsptest::params ({44100, 1000, 0.8}));
    plain.setParams (f.getParams());
    const auto input = dsptest::noise (256);
    // Fills both filters with the same history first, so the comparison after the change also
    // shows that it is kept.
    runBlocks (f, input, 64);
    runBlocks (plain, input, 64);
    f.setParam (1, 3000);
    plain.setParam (1, 3000);
    EXPECT_EQ (f.getSamplesLeft(), 0);
    EXPECT_EQ (runBlocks (f, input, 64), runBlocks (plain, input, 64));
}

// Resetting must not cut the glide short. From 1000 to 2000 Hz over 100 samples is 10 Hz per
// sample, so 40 samples reach 1400 Hz with 60 left.
TEST (SmoothedFilterDesign, ResetKeepsTheTransitionRunning)
{
    Smoothed f (100);
    f.setParams (dsptest::params ({44100, 1000, 0.8}));
    f.setParam (1, 2000);
    std::vector<double> a (40, 0.0), b (40, 0.0);
    double* channels[] = {a.data(), b.data()};
    f.process (40, channels);
    f.reset();
    EXPECT_EQ (f.getSamplesLeft(), 60);
    EXPECT_EQ (f.getTransitionValues()[1], 1400);
}

TEST (SmoothedFilterDesign, ProcessingAndGlidingAllocateNothing)
{
    Smoothed smoothed (512);
    Dsp::SmoothedFilterDesign<RD::BandShelf, 1, Dsp::DirectFormI> mono (50);
    Dsp::FilterDesign<RD::BandPass2, 1, Dsp::DirectFormII> plain;
    // The first parameter set applies at once without a glide, so it is done here and the changes
    // made under the guard can start one.
    smoothed.copyParamsFrom (nullptr);
    mono.copyParamsFrom (nullptr);
    plain.copyParamsFrom (nullptr);
    std::vector<float> a (512, 0.25f), b (512, -0.25f);
    std::vector<double> c (512, 0.5);
    float* stereo[] = {a.data(), b.data()};
    double* single[] = {c.data()};

    // Buffers and filters are created above this line so that their own allocations do not count.
    // Being declared last, the guard is also destroyed first, before the vectors release their
    // memory.
    gltest::AllocationGuard guard;
    smoothed.setParamByIdent (Dsp::ParamIdent::Frequency, 5000);
    // The first call has room for the whole 512-sample glide and the second runs on the settled
    // design, so both paths are covered.
    smoothed.process (512, stereo);
    smoothed.process (512, stereo);
    // Index 3 is the band shelf's bandwidth. Its transition of 50 samples ends inside the
    // 512-sample block.
    mono.setParam (3, 2.0);
    mono.process (512, single);
    plain.setParam (1, 300);
    plain.process (512, single);
    plain.reset();
}
