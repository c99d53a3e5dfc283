/*
 * Checks the wave shaper with steady levels and noise: its output against polynomial values, its
 * low-pass against the frequency response, and its handling of odd block sizes, a held lock and
 * missing preparation. The widest test runs RaisedReference beside the shaper on the same noise;
 * the reference filters the whole raised block and so gives the samples the shaper must match.
 * Block length acts as state here: repeating a length carries the interpolators' history on,
 * changing it starts them from silence. The steady-level checks therefore feed several blocks of
 * one length before reading a sample.
 */
#include "modulation_blocks/ChebychevShaper.h"

#include "modulation_blocks/LagrangeOversampler.h"
#include "support/AllocationGuard.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <complex>
#include <thread>

namespace
{
juce::AudioBuffer<float> constant (int channels, int samples, float v)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), v, samples);
    return b;
}

/** The last output sample of the last of several constant blocks. */
float settled (ChebyshevWaveShaper& s, float v, int channels = 2)
{
    // Eight blocks of 256 make 2048 samples at one length, so the interpolators restart at most
    // once, on the first block, and the start-up ripple has died away by the sample read.
    juce::AudioBuffer<float> b;
    for (int i = 0; i < 8; ++i)
    {
        b = constant (channels, 256, v);
        s.processBlock (b);
    }
    return b.getSample (channels - 1, 255);
}

/** The shaper worked out the long way: every raised sample through the low-pass (direct form I
    in double, outputs rounded to single precision, |y| up to 1e-8 stored as 0), brought back
    and shaped. A new block length restarts the interpolators, not the low-pass. */
class RaisedReference
{
public:
    // The coefficients are copied here, so the shaper must already have its order; after a later
    // setOrder this reference would still run the old filter.
    RaisedReference (const ChebyshevWaveShaper& s, int shapeOrder, int maxBlock) : order (shapeOrder)
    {
        for (int k = 0; k < 6; ++k)
            c[k] = s.filterCoefficients[(size_t)k].load();
        for (auto& o : oversamplers)
        {
            o.prepare (maxBlock);
            o.setFactor (2 * shapeOrder);
        }
        // Room for the longest raised block: order 5 with 512 samples needs 2 * 5 * 512 = 5120. A
        // block longer than maxBlock would overrun it.
        raised.resize ((size_t)(2 * shapeOrder * maxBlock));
    }

    void reset()
    {
        for (auto& m : memory)
            m.fill (0.0);
        // No block has length -1, so the next process call restarts the interpolators even if its
        // length equals the last one.
        lastLength = -1;
    }

    void process (juce::AudioBuffer<float>& b)
    {
        const int n = b.getNumSamples();
        if (n != lastLength)
            for (auto& o : oversamplers)
                o.reset();
        lastLength = n;
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
        {
            auto& o = oversamplers[(size_t)ch];
            float* d = b.getWritePointer (ch);
            o.up (ch, d, raised.data(), n);
            // Bound by reference, so the values left at the end of a block are the ones the next
            // block starts from.
            auto& [x1, x2, y1, y2] = memory[(size_t)ch];
            for (int i = 0; i < n * o.getFactor(); ++i)
            {
                const double x = raised[(size_t)i];
                // c[3] is left out because it is a0, which LowPassSitsAtTheBlockNyquist holds to
                // 1.
                double y = c[0] * x + c[1] * x1 + c[2] * x2 - c[4] * y1 - c[5] * y2;
                // Zeroing comes before y enters the feedback memory, so a tail that has died away
                // stays at exactly 0 there. The memory keeps double precision; rounding to float
                // touches just the copy in raised.
                y = std::abs (y) <= 1.0e-8 ? 0.0 : y;
                x2 = x1;
                x1 = x;
                y2 = y1;
                y1 = y;
                raised[(size_t)i] = (float)y;
            }
            o.down (ch, raised.data(), d, n);
            for (int i = 0; i < n; ++i)
                d[i] = ChebyshevWaveShaper::shape (order, d[i]);
        }
    }

private:
    int order, lastLength = -1;
    double c[6]{};
    std::array<LagrangeOversampler, 2> oversamplers;
    std::array<std::array<double, 4>, 2> memory{};
    std::vector<float> raised;
};
} // namespace

// Only the kept raised samples are worked out; they match the long way within the rounding of
// the raised samples to single precision, through block lengths that restart the
// interpolators, a reset, one and two channels.
TEST (ChebyshevWaveShaper, KeptSamplesMatchTheWholeRaisedBlock)
{
    constexpr int maxBlock = 512;
    // The repeated 7s and 1s exercise carried-over history, the changes of length the restart. The
    // -1 asks for a reset between two blocks of 512, where the length alone would restart nothing.
    const int lengths[] = {512, 512, 7, 7, 7, 1, 1, 100, 512, -1, 512, 33};
    for (int order = 2; order <= ChebyshevWaveShaper::maxOrder; ++order)
        for (int channels : {1, 2})
        {
            ChebyshevWaveShaper s;
            s.prepare (maxBlock);
            s.setOrder (order);
            RaisedReference reference (s, order, maxBlock);
            double worst = 0.0, peak = 0.0;
            juce::int64 seed = 3;
            for (const int n : lengths)
            {
                if (n < 0)
                {
                    s.reset();
                    reference.reset();
                    continue;
                }
                auto got = gltest::makeNoise (channels, n, ++seed, 0.9f);
                auto expected = got;
                s.processBlock (got);
                reference.process (expected);
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < n; ++i)
                    {
                        worst = std::max (
                            worst, (double)std::abs (got.getSample (ch, i) - expected.getSample (ch, i)));
                        peak = std::max (peak, (double)std::abs (expected.getSample (ch, i)));
                    }
            }
            // The limit scales with the loudest reference sample: a peak of 2 allows an error
            // below 2e-5. The check on peak keeps two silent outputs from passing as a match.
            EXPECT_LT (worst, 1.0e-5 * peak) << "order " << order << ", channels " << channels;
            EXPECT_GT (peak, 0.5) << "order " << order << ", channels " << channels;
        }
}

TEST (ChebyshevWaveShaper, OtherOrdersLeaveTheBlock)
{
    for (int order : {0, 1, 6, -2})
    {
        ChebyshevWaveShaper s;
        s.prepare (256);
        // Order 0 is not handed to setOrder, so that round covers a shaper still in its
        // constructed state.
        if (order != 0)
            s.setOrder (order);
        auto b = constant (2, 256, 0.7f);
        s.processBlock (b);
        EXPECT_EQ (b.getSample (0, 100), 0.7f) << "order " << order;
        EXPECT_EQ (b.getSample (1, 255), 0.7f) << "order " << order;
    }
}

TEST (ChebyshevWaveShaper, SteadyInputsComeOutShaped)
{
    struct Case
    {
        int order;
        float in, expected;
    };
    // The expected values fit 2x^2, 4x^3, 8x^4 - 8x^2 and 16x^5 - 20x^3 for orders 2 to 5. Order 5
    // at 0.5 gives 0.5 - 2.5 = -2.
    const Case cases[] = {
        {2, 1.0f, 2.0f}, {3, 1.0f, 4.0f}, {4, 1.0f, 0.0f},  {5, 1.0f, -4.0f},
        {2, 0.5f, 0.5f}, {3, 0.5f, 0.5f}, {4, 0.5f, -1.5f}, {5, 0.5f, -2.0f},
    };
    for (const auto& c : cases)
        for (int channels : {1, 2})
        {
            ChebyshevWaveShaper s;
            s.prepare (256);
            s.setOrder (c.order);
            EXPECT_NEAR (settled (s, c.in, channels), c.expected, 1.0e-3f)
                << "order " << c.order << ", in " << c.in << ", channels " << channels;
        }
}

TEST (ChebyshevWaveShaper, LowPassSitsAtTheBlockNyquist)
{
    for (int order = 2; order <= 5; ++order)
    {
        ChebyshevWaveShaper s;
        s.setOrder (order);
        const double b0 = s.filterCoefficients[0], b1 = s.filterCoefficients[1], b2 = s.filterCoefficients[2],
                     a1 = s.filterCoefficients[4], a2 = s.filterCoefficients[5];
        auto gainAt = [&] (double f)
        {
            // z is a delay of one raised sample and f counts cycles per raised sample. With the
            // rate raised 2 * order times, the block's Nyquist limit lies at 0.5 / (2 * order),
            // which is 1/8 for order 2.
            const auto z = std::polar (1.0, -juce::MathConstants<double>::twoPi * f);
            return std::abs ((b0 + b1 * z + b2 * z * z) / (1.0 + a1 * z + a2 * z * z));
        };
        EXPECT_NEAR (gainAt (0.0), 1.0, 1.0e-9) << "order " << order;
        EXPECT_NEAR (gainAt (1.0 / (4.0 * order)), std::sqrt (0.5), 1.0e-6) << "order " << order << ": -3 dB";
        EXPECT_DOUBLE_EQ (s.filterCoefficients[3].load(), 1.0);
    }
}

TEST (ChebyshevWaveShaper, NewBlockLengthRestartsFromSilence)
{
    ChebyshevWaveShaper s;
    s.prepare (256);
    s.setOrder (3);
    settled (s, 1.0f);
    auto b = constant (2, 128, 1.0f);
    // The steady output before this was 4 * 1^3 = 4, so a first sample near 0 shows that the old
    // history is gone. The wider tolerance at the end allows for having just 128 samples to
    // settle.
    s.processBlock (b);
    EXPECT_LT (std::abs (b.getSample (0, 0)), 0.1f) << "history emptied";
    EXPECT_NEAR (b.getSample (0, 127), 4.0f, 0.05f);
}

TEST (ChebyshevWaveShaper, ShortOversizedAndLockedBlocksStayInside)
{
    ChebyshevWaveShaper s;
    s.prepare (64);
    s.setOrder (5);

    struct Case
    {
        int channels, samples;
        bool shaped;
        const char* name;
    };
    const Case cases[] = {
        {1, 1, true, "one sample"},         {2, 3, true, "three samples"},
        {2, 64, true, "the prepared size"}, {2, 65, false, "beyond the prepared size"},
        {0, 16, false, "no channels"},      {2, 0, false, "empty"},
        {3, 32, true, "three channels"},
    };
    for (const auto& c : cases)
    {
        auto b = constant (c.channels, c.samples, 0.5f);
        {
            gltest::AllocationGuard guard;
            s.processBlock (b);
        }
        if (c.channels > 0 && c.samples > 0)
        {
            const bool changed = b.getSample (0, c.samples - 1) != 0.5f;
            EXPECT_EQ (changed, c.shaped) << c.name;
            // With three channels the last has index 2, which the shaper leaves alone, so no
            // change is expected there although channel 0 is shaped.
            EXPECT_EQ (b.getSample (c.channels - 1, c.samples - 1) != 0.5f, c.shaped && c.channels < 3)
                << c.name;
        }
    }

    // While setOrder holds the lock, the audio thread passes its block on unchanged.
    auto b = constant (2, 32, 0.5f);
    {
        // A JUCE critical section lets its own thread in again, so processBlock has to run on
        // another thread to find the lock taken. Joining while it is held also shows that
        // processBlock does not wait: if it did, the test would hang.
        const juce::ScopedLock held (s.lock);
        std::thread audio ([&] { s.processBlock (b); });
        audio.join();
    }
    EXPECT_EQ (b.getSample (0, 31), 0.5f);
}

TEST (ChebyshevWaveShaper, UnpreparedShaperDoesNotAllocate)
{
    ChebyshevWaveShaper s;
    s.setOrder (2);
    auto b = constant (2, 128, 0.5f);
    // Declared after the buffer is built, so the buffer's own allocation stays outside the guard.
    gltest::AllocationGuard guard;
    s.processBlock (b);
    EXPECT_EQ (b.getSample (0, 127), 0.5f);
}
