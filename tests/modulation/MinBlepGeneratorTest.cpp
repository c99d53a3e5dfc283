/*
 * Tests a generator that smooths steps and slope changes in audio by adding a tabulated correction
 * from the position of each edge. Records enter through addBlep or addBlepArray, processBlock adds
 * their corrections to the samples, moves them on and drops those past the table's end, and
 * getNextBleps moves the list out to another generator. There rescale_bleps_to_buffer measures
 * each edge on the new signal before processBlock runs. The value and slope at the end of a block
 * are kept, so that an edge at the start of the next can be measured.
 */
#include "modulation/minBlepGenerator.h"

#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
using Blep = MinBlepGenerator::BlepOffset;
constexpr int L = MinBlepGenerator::tableLength;

// The offset is minus the start position in samples: -10.5 starts the correction half-way between
// samples 10 and 11. The rate is left at 0 because addBlep sets it to 8 x blepScale; addBlepArray
// keeps it as given.
Blep blepAt (double offset, double magnitude, double derivMagnitude = 0.0)
{
    return {offset, 0.0, magnitude, derivMagnitude};
}

// Reading the records also empties the generator, so a test can look at them only once.
juce::Array<Blep> takeAll (MinBlepGenerator& g)
{
    juce::Array<Blep> out;
    g.getNextBleps (out);
    return out;
}
} // namespace

TEST (MinBlepGenerator, TablesAreAMinimumPhaseStepResidualAndARampResidual)
{
    const float* step = MinBlepGenerator::getStepTable();
    const float* ramp = MinBlepGenerator::getRampTable();

    // The correction starts close to 1 times the magnitude and fades to 0. With a magnitude of
    // minus the jump it first holds the signal at its old level, then lets it glide to the new
    // one.
    EXPECT_GT (step[0], 0.99f);
    EXPECT_NEAR (step[L - 1], 0.0f, 1e-6f);
    EXPECT_NEAR (ramp[0], 0.0f, 1e-4f);
    EXPECT_NEAR (ramp[L - 1], 0.0f, 1e-6f);

    // Minimum phase: the step is mostly done within the first quarter of the table
    // (a linear-phase step would still be near 1 at its middle).
    for (int i = L / 4; i < L; ++i)
        EXPECT_LT (std::abs (step[i]), 0.2f) << "step entry " << i;

    for (int i = 0; i < L; ++i)
    {
        EXPECT_LE (step[i], 1.0f) << "step entry " << i;
        EXPECT_GT (ramp[i], -0.2f) << "ramp entry " << i;
        EXPECT_LT (ramp[i], 0.01f) << "ramp entry " << i;
    }
}

TEST (MinBlepGenerator, EmptyListOnlyTracksTheBlockEnd)
{
    MinBlepGenerator g;
    std::vector<float> block{0.1f, 0.3f, 0.2f, 0.7f, 0.5f};
    const auto original = block;

    g.processBlock (block.data(), (int)block.size());

    EXPECT_EQ (block, original);
    EXPECT_FLOAT_EQ (g.lastValue, 0.5f);
    // The slope is the last sample minus the one before it, here -0.2.
    EXPECT_FLOAT_EQ (g.lastDelta, 0.5f - 0.7f);
}

TEST (MinBlepGenerator, CorrectionStartsAtItsPositionAndReadsTheStepTable)
{
    struct Case
    {
        double start;
        double magnitude;
        const char* name;
    };
    const Case cases[] = {
        {10.0, 2.0, "whole-sample start"},
        {10.5, -2.0, "half-sample start"},
        {0.0, 1.0, "first sample"},
    };

    const float* step = MinBlepGenerator::getStepTable();

    for (const auto& c : cases)
    {
        MinBlepGenerator g;
        g.blepScale = 0.5;
        g.addBlep (blepAt (-c.start, c.magnitude));

        std::vector<float> block (64, 0.0f);
        g.processBlock (block.data(), (int)block.size());

        for (int s = 0; s < (int)block.size(); ++s)
        {
            // For a start at 10.5, sample 11 is half a sample in and reads entry 4 x 0.5 = 2, with
            // no interpolation needed.
            const double pos = 4.0 * (s - c.start); // rate oversampling x blepScale = 4, whole entries here
            const float expected = pos < 0.0 || pos >= L ? 0.0f : (float)(step[(int)pos] * c.magnitude);
            EXPECT_FLOAT_EQ (block[(size_t)s], expected) << c.name << ", sample " << s;
        }
    }
}

TEST (MinBlepGenerator, CorrectionRetiresInTheBlockWhereItsTableEnds)
{
    struct Case
    {
        double blepScale;
        int blockSize;
        int blocksAlive; // blocks after which the record is still listed
        const char* name;
    };
    // A block moves a record by blockSize x rate entries. At rate 2, 16 samples are 32 entries:
    // after five blocks it stands at 160, still inside the table, and the sixth takes it to 192
    // and off the list.
    const Case cases[] = {
        {0.5, 16, 2, "rate 4, 16-sample blocks: removed when 48 x 4 passes 161"},
        {0.25, 16, 5, "rate 2: about 80 samples"},
        {1.0, 8, 2, "rate 8: about 20 samples"},
        {0.5, 64, 0, "rate 4, one long block"},
    };

    for (const auto& c : cases)
    {
        MinBlepGenerator g;
        g.blepScale = c.blepScale;
        g.addBlep (blepAt (0.0, 1.0));

        const double lastTouched = (L - 1) / (8.0 * c.blepScale); // last sample reading the table
        int blocks = 0;

        for (int b = 0; b < 10; ++b)
        {
            std::vector<float> block ((size_t)c.blockSize, 0.0f);
            g.processBlock (block.data(), c.blockSize);

            for (int s = 0; s < c.blockSize; ++s)
                if (b * c.blockSize + s > lastTouched + 1.0)
                {
                    EXPECT_EQ (block[(size_t)s], 0.0f) << c.name << ", sample " << b * c.blockSize + s;
                }

            if (g.getNumBleps() == 0)
                break;

            ++blocks;
        }

        EXPECT_EQ (blocks, c.blocksAlive) << c.name;
    }
}

TEST (MinBlepGenerator, ZeroRecordAddsNothingButAdvancesAndRetires)
{
    MinBlepGenerator g;
    g.addBlep (blepAt (-3.0, 0.0, 0.0));

    std::vector<float> block (32, 0.25f);
    g.processBlock (block.data(), 32);
    for (float v : block)
        EXPECT_EQ (v, 0.25f);
    // The record starts at sample 3, so it is 29 samples in after the first block and 61 after the
    // second. Its age alone decides when it leaves, not its size.
    EXPECT_EQ (g.getNumBleps(), 1);

    g.processBlock (block.data(), 32);
    EXPECT_EQ (g.getNumBleps(), 0);
}

TEST (MinBlepGenerator, RampCorrectionFollowsTheCurrentScale)
{
    MinBlepGenerator g;
    g.blepScale = 0.5;
    g.addBlep (blepAt (0.0, 0.0, 1.0));

    std::vector<float> block (64, 0.0f);
    g.processBlock (block.data(), 64);

    const float* ramp = MinBlepGenerator::getRampTable();
    // With a magnitude of 0 only the ramp table contributes, read at 4 entries per sample; 40
    // samples stop at entry 156, inside the table.
    for (int s = 0; s < 40; ++s)
        EXPECT_FLOAT_EQ (block[(size_t)s], ramp[4 * s]) << "sample " << s;
}

TEST (MinBlepGenerator, HandOverReturnsTheListOnceInOrder)
{
    MinBlepGenerator g;
    g.blepScale = 0.25;
    for (int k = 0; k < 3; ++k)
        g.addBlep (blepAt (-k, k + 1.0, 0.5 * k));

    const auto first = takeAll (g);
    ASSERT_EQ (first.size(), 3);
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ (first[k].offset, -k) << "record " << k;
        // blepScale 0.25 gives 8 x 0.25 = 2, written over the 0 that blepAt passed.
        EXPECT_EQ (first[k].rate, 2.0) << "record " << k;
        EXPECT_EQ (first[k].magnitude, k + 1.0) << "record " << k;
        EXPECT_EQ (first[k].derivMagnitude, 0.5 * k) << "record " << k;
    }

    EXPECT_TRUE (takeAll (g).isEmpty());
    EXPECT_EQ (g.getNumBleps(), 0);

    MinBlepGenerator other;
    other.addBlepArray (first);
    const auto moved = takeAll (other);
    ASSERT_EQ (moved.size(), 3);
    EXPECT_EQ (moved[2].rate, 2.0) << "addBlepArray keeps the records unchanged";
}

TEST (MinBlepGenerator, FullListDropsTheOldestCorrection)
{
    MinBlepGenerator g;
    const int extra = 10;
    for (int k = 0; k < MinBlepGenerator::maxBleps + extra; ++k)
        g.addBlep (blepAt (-k, 1.0));

    EXPECT_EQ (g.getNumBleps(), MinBlepGenerator::maxBleps);

    const auto kept = takeAll (g);
    ASSERT_EQ (kept.size(), MinBlepGenerator::maxBleps);
    // Ten records too many push out offsets 0 to -9, so the oldest one left is -10 and the newest
    // is kept.
    EXPECT_EQ (kept.getFirst().offset, -extra);
    EXPECT_EQ (kept.getLast().offset, -(MinBlepGenerator::maxBleps + extra - 1));
}

TEST (MinBlepGenerator, RecordWithoutAFinitePositionIsNotListed)
{
    MinBlepGenerator g;
    juce::Array<Blep> records;
    // A NaN offset or an infinite rate gives no usable table position, so those two are refused
    // and only the third is listed.
    records.add ({std::nan (""), 4.0, 1.0, 0.0});
    records.add ({-2.0, INFINITY, 1.0, 0.0});
    records.add ({-2.0, 4.0, 1.0, 0.0});
    g.addBlepArray (records);

    EXPECT_EQ (g.getNumBleps(), 1);
}

TEST (MinBlepGenerator, RescaleMeasuresEachEdgeOnTheBlock)
{
    // Block: 0 for samples 0..4, then 1; a ramp of slope 0.1 from sample 20 on.
    std::vector<float> block (32, 0.0f);
    for (int s = 5; s < 32; ++s)
        block[(size_t)s] = 1.0f + (s >= 20 ? 0.1f * (float)(s - 20) : 0.0f);

    struct Case
    {
        double t; // edge position 1 - offset
        bool kept;
        float magnitude;
        const char* name;
    };
    // The magnitude is the value predicted from the samples before the edge minus the value found.
    // At sample 5 that is 0 - 1 = -1. At sample 25 the samples 1.3 and 1.4 predict the 1.5 that is
    // there, so nothing is left to correct and the record is dropped.
    const Case cases[] = {
        {5.0, true, -1.0f, "rise of 1 at sample 5"},
        {5.5, true, -1.0f, "rise of 1 with half a sample left"},
        {10.0, false, 0.0f, "flat: below 0.0001"},
        {25.0, false, 0.0f, "steady slope is predicted"},
        {0.0, true, 1.0f, "first sample against the previous block's end (1.0)"},
        {-0.5, false, 0.0f, "before the block"},
        {32.0, false, 0.0f, "beyond the block"},
    };

    for (const auto& c : cases)
    {
        MinBlepGenerator g;
        g.blepScale = 0.5;
        std::vector<float> previous (8, 1.0f);
        // This must run before the rescale: the end value of 1 and slope of 0 it leaves are what
        // an edge at sample 0 is measured against.
        g.processBlock (previous.data(), 8); // lastValue 1, lastDelta 0

        g.addBlepArray ({blepAt (1.0 - c.t, 2.0, 3.0)});
        auto samples = block;
        g.rescale_bleps_to_buffer (samples.data(), (int)samples.size(), 0.0f);

        const auto records = takeAll (g);
        ASSERT_EQ (records.size(), c.kept ? 1 : 0) << c.name;
        if (!c.kept)
            continue;

        EXPECT_NEAR (records[0].magnitude, c.magnitude, 1e-6) << c.name;
        // The records went in with offset 1 - t and come out with -t. The magnitude of 2, the
        // slope of 3 and the rate of 0 they arrived with are replaced as well.
        EXPECT_EQ (records[0].offset, -c.t) << c.name;
        EXPECT_EQ (records[0].rate, 4.0) << c.name;
        EXPECT_EQ (records[0].derivMagnitude, 0.0) << c.name;
    }
}

TEST (MinBlepGenerator, RescaleMeasuresAnEdgeAtTheBlockStartAgainstThePreviousBlock)
{
    MinBlepGenerator g;
    std::vector<float> previous (8, 0.5f);
    g.processBlock (previous.data(), 8);

    // Oldest edge at sample 0 (0.5 -> 0), newest at sample 10 (0 -> 2), taken over together.
    std::vector<float> block (16, 0.0f);
    for (int s = 10; s < 16; ++s)
        block[(size_t)s] = 2.0f;

    g.addBlepArray ({blepAt (1.0, 1.0), blepAt (1.0 - 10.0, 1.0)});
    g.rescale_bleps_to_buffer (block.data(), 16, 0.0f);

    const auto records = takeAll (g);
    ASSERT_EQ (records.size(), 2);
    // Sample 0 is measured against the previous block's 0.5, giving 0.5 - 0 = 0.5; sample 10 is
    // measured inside this block, giving 0 - 2 = -2.
    EXPECT_NEAR (records[0].magnitude, 0.5, 1e-6);
    EXPECT_NEAR (records[1].magnitude, -2.0, 1e-6);
}

TEST (MinBlepGenerator, ClearEmptiesTheListAndTheEndValues)
{
    MinBlepGenerator g;
    std::vector<float> block{0.0f, 0.5f, 1.0f, 2.0f};
    g.addBlep (blepAt (-1.0, 1.0));
    g.processBlock (block.data(), 4);
    g.addBlep (blepAt (-1.0, 1.0));
    // Without a nonzero end value here, the checks after clear() could pass with nothing having
    // been reset.
    ASSERT_NE (g.lastValue, 0.0f);

    g.clear();

    EXPECT_EQ (g.getNumBleps(), 0);
    EXPECT_EQ (g.lastValue, 0.0f);
    EXPECT_EQ (g.lastDelta, 0.0f);
}

TEST (MinBlepGenerator, EndSlopeSkipsAnEdgeInTheLastSample)
{
    MinBlepGenerator g;
    std::vector<float> block{0.0f, 0.1f, 0.2f, 0.3f, -1.0f};
    g.addBlep (blepAt (1.0 - 5.0 - 0.5, 0.0)); // starts half a sample after the last sample
    g.processBlock (block.data(), 5);

    EXPECT_FLOAT_EQ (g.lastValue, -1.0f);
    // With no edge near the end the slope would be -1 - 0.3 = -1.3. The record marks that drop as
    // a jump, so the 0.1 per sample before it is kept as the slope, and the next block's
    // prediction is not thrown off.
    EXPECT_NEAR (g.lastDelta, 0.1f, 1e-6f);
}

TEST (MinBlepGenerator, AudioThreadWorkAllocatesNothing)
{
    MinBlepGenerator source, target;
    // This gives a rate of 0.08, about 20 table entries per 256-sample block, so a correction
    // would take several blocks to run out.
    source.blepScale = 0.01;
    target.blepScale = 0.01;
    juce::Array<Blep> handOver;
    // The hand-over list can receive as many records as a generator holds, so that room is
    // reserved before the guard starts.
    handOver.ensureStorageAllocated (MinBlepGenerator::maxBleps);
    std::vector<float> block (256, 0.0f);

    gltest::AllocationGuard guard;

    for (int b = 0; b < 20; ++b)
    {
        for (int k = 0; k < 40; ++k)
            source.addBlep (blepAt (-(double)(k * 6 % 256), k % 2 == 0 ? 1.0 : -1.0, 0.1));

        // The wave is written afresh on each pass because both processBlock calls below add
        // corrections to this buffer.
        for (int s = 0; s < 256; ++s)
            block[(size_t)s] = (s / 6) % 2 == 0 ? 1.0f : -1.0f;

        // The order matters: the records are taken out, passed on, measured against the block and
        // only then applied to it.
        source.getNextBleps (handOver);
        target.addBlepArray (handOver);
        target.rescale_bleps_to_buffer (block.data(), 256, 0.0f);
        target.processBlock (block.data(), 256);
        source.addBlep (blepAt (-3.0, 1.0));
        source.processBlock (block.data(), 256);
    }

    EXPECT_EQ (guard.allocations(), 0);
}

TEST (MinBlepGenerator, ClearFromAnotherThreadWhileTheAudioThreadWorks)
{
    MinBlepGenerator g;
    std::atomic<bool> done{false};
    std::vector<float> block (64, 0.0f);

    // Only this thread touches block until the join; the two threads share just the generator and
    // the atomic flag.
    std::thread audio (
        [&]
        {
            for (int b = 0; b < 20000; ++b)
            {
                g.addBlep (blepAt (-(b % 64), 1.0));
                g.processBlock (block.data(), 64);
            }
            done = true;
        });

    while (!done)
    {
        g.clear();
        EXPECT_LE (g.getNumBleps(), MinBlepGenerator::maxBleps);
    }

    // The join has to come before the samples are read, since the audio thread writes to them
    // until it ends.
    audio.join();
    for (float v : block)
        EXPECT_TRUE (std::isfinite (v));
}
