/*
 * Feeds synthetic two-channel carriers, noise and silence to a TimecodeReader and checks the
 * decoded speed and whether a record counts as down. Speeds are signed, with negative meaning
 * backwards. Several tests set no carrier and do not call prepare, so they also depend on the
 * reader's defaults suiting a 1000 Hz carrier at 44.1 kHz.
 */
#include "turntable/TimecodeReader.h"

#include "support/AllocationGuard.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <limits>

using namespace gltest;

namespace
{
constexpr double rate = 44100.0;
/** 20 ms at 44.1 kHz. */
constexpr int settle = 882;

/** Runs channels 0 and 1 of signal through reader in blocks of size samples. */
void read (TimecodeReader& reader, const juce::AudioBuffer<float>& signal, int size)
{
    for (int start = 0; start < signal.getNumSamples(); start += size)
    {
        // The last block may be shorter: 882 samples in blocks of 512 are read as 512 and 370.
        const int n = juce::jmin (size, signal.getNumSamples() - start);
        reader.process (signal.getReadPointer (0, start), signal.getReadPointer (1, start), n);
    }
}

/** Uniform noise whose level is decibels relative to a carrier of amplitude. */
juce::AudioBuffer<float> noiseBelow (float amplitude, float decibels, int length)
{
    // A carrier's rms is a / sqrt 2, uniform noise's a / sqrt 3.
    const float noiseRms = amplitude / std::sqrt (2.0f) * juce::Decibels::decibelsToGain (decibels);
    // Multiplying by sqrt 3 turns the rms back into a peak. For amplitude 0.5 at -30 dB the
    // carrier's rms is 0.354, the noise's 0.0112 and its peak 0.0194.
    return makeNoise (2, length, 7, noiseRms * std::sqrt (3.0f));
}

TEST (TimecodeReaderTest, DecodesTheSpeedWithinOnePercentAfterTwentyMilliseconds)
{
    struct Case
    {
        double speed, carrier;
        const char* name;
    };
    const Case cases[] = {
        {1.0, 1000.0, "unit speed"}, {0.5, 1000.0, "half speed"},      {1.08, 1000.0, "+8 %"},
        {-1.0, 1000.0, "backwards"}, {1.0, 2000.0, "a 2 kHz carrier"}, {2.5, 1000.0, "fast forward"},
    };
    for (const auto& c : cases)
    {
        TimecodeReader reader;
        reader.setCarrierFrequency (c.carrier);
        reader.prepare (rate, 512);
        // 882 samples in blocks of 147 make exactly six blocks, so the reading is taken right at
        // 20 ms.
        read (reader, makeQuadratureCarrier (settle, c.carrier, c.speed, rate, 0.5f), 147);
        // The tolerance scales with the speed: 0.005 at half speed, 0.025 at 2.5.
        EXPECT_NEAR (reader.getSpeed(), c.speed, 0.01 * std::abs (c.speed)) << c.name;
        EXPECT_TRUE (reader.isRecordDown()) << c.name;
    }
}

TEST (TimecodeReaderTest, NoiseThirtyDecibelsDownStillDecodesWithinTwoPercent)
{
    for (const double speed : {1.0, -1.0, 0.5})
    {
        TimecodeReader reader;
        auto signal = makeQuadratureCarrier (4 * settle, 1000.0, speed, rate, 0.5f);
        const auto noise = noiseBelow (0.5f, -30.0f, signal.getNumSamples());
        for (int c = 0; c < 2; ++c)
            signal.addFrom (c, 0, noise, c, 0, signal.getNumSamples());
        // The first 20 ms go in unchecked to let the reader settle. The 2646 samples left give 41
        // whole blocks of 64, each checked.
        reader.process (signal.getReadPointer (0), signal.getReadPointer (1), settle);
        // Then short blocks, so that a noisy moment at any block's end would show.
        for (int start = settle; start + 64 <= signal.getNumSamples(); start += 64)
        {
            reader.process (signal.getReadPointer (0, start), signal.getReadPointer (1, start), 64);
            ASSERT_NEAR (reader.getSpeed(), speed, 0.02 * std::abs (speed)) << speed << " at " << start;
        }
    }
}

TEST (TimecodeReaderTest, SilenceAndALiftedRecordReadZero)
{
    // One reader goes through all the steps, so each starts from the state the last one left; the
    // zero after the carrier shows that an old speed is not held.
    TimecodeReader reader;
    const auto silence = constantBuffer (2, 4 * settle, 0.0f);
    read (reader, silence, 512);
    EXPECT_EQ (reader.getSpeed(), 0.0f) << "silence";
    EXPECT_FALSE (reader.isRecordDown()) << "silence";

    read (reader, makeQuadratureCarrier (settle, 1000.0, 1.0, rate, 0.5f), 512);
    ASSERT_TRUE (reader.isRecordDown());
    read (reader, silence, 512);
    EXPECT_EQ (reader.getSpeed(), 0.0f) << "lifted";
    EXPECT_FALSE (reader.isRecordDown()) << "lifted";

    // Noise at -60 dB against amplitude 0.5 peaks at about 0.0006.
    read (reader, noiseBelow (0.5f, -60.0f, settle), 512);
    EXPECT_EQ (reader.getSpeed(), 0.0f) << "faint noise stays below the gate";

    auto broken = makeQuadratureCarrier (512, 1000.0, 1.0, rate, 0.5f);
    // Each channel gets one bad sample, both within the single block of 512. The clean carrier
    // afterwards shows that neither value lingers in the reader's state.
    broken.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
    broken.setSample (1, 200, std::numeric_limits<float>::infinity());
    read (reader, broken, 512);
    EXPECT_EQ (reader.getSpeed(), 0.0f) << "a block that is not a number";
    read (reader, makeQuadratureCarrier (settle, 1000.0, 1.0, rate, 0.5f), 512);
    EXPECT_NEAR (reader.getSpeed(), 1.0f, 0.01f) << "the carrier after it reads again";
}

TEST (TimecodeReaderTest, BlockSizeDoesNotChangeTheReading)
{
    // 3584 samples divide into blocks of 1, 7 and 512.
    const auto signal = makeQuadratureCarrier (3584, 1000.0, 1.08, rate, 0.3f);
    float speeds[3]{};
    const int sizes[] = {1, 7, 512};
    for (int k = 0; k < 3; ++k)
    {
        // A fresh reader for each size leaves the block length as the only difference between the
        // three readings.
        TimecodeReader reader;
        read (reader, signal, sizes[k]);
        speeds[k] = reader.getSpeed();
    }
    EXPECT_NEAR (speeds[0], speeds[2], 1e-5f) << "1 against 512";
    EXPECT_NEAR (speeds[1], speeds[2], 1e-5f) << "7 against 512";
}

TEST (TimecodeReaderTest, ReadsLongBlocksWithoutAllocating)
{
    TimecodeReader reader;
    reader.prepare (rate, 256);
    const auto signal = makeQuadratureCarrier (2048, 1000.0, -1.0, rate, 0.5f);
    {
        // The guard's scope holds only the process call, because building the signal and reporting
        // a failure may allocate. The block is eight times the prepared 256 samples.
        AllocationGuard guard;
        reader.process (signal.getReadPointer (0), signal.getReadPointer (1), 2048);
    }
    EXPECT_NEAR (reader.getSpeed(), -1.0f, 0.01f) << "a block beyond the prepared size is read in parts";
}
} // namespace
