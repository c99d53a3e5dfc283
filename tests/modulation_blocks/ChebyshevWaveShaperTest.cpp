#include "modulation_blocks/ChebychevShaper.h"

#include "support/AllocationGuard.h"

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
    juce::AudioBuffer<float> b;
    for (int i = 0; i < 8; ++i)
    {
        b = constant (channels, 256, v);
        s.processBlock (b);
    }
    return b.getSample (channels - 1, 255);
}
} // namespace

TEST (ChebyshevWaveShaper, OtherOrdersLeaveTheBlock)
{
    for (int order : {0, 1, 6, -2})
    {
        ChebyshevWaveShaper s;
        s.prepare (256);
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
            EXPECT_EQ (b.getSample (c.channels - 1, c.samples - 1) != 0.5f, c.shaped && c.channels < 3)
                << c.name;
        }
    }

    // While setOrder holds the lock, the audio thread passes its block on unchanged.
    auto b = constant (2, 32, 0.5f);
    {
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
    gltest::AllocationGuard guard;
    s.processBlock (b);
    EXPECT_EQ (b.getSample (0, 127), 0.5f);
}
