/*
 * Drives a ScratchableStream block by block from a deck whose per-sample speeds the tests set, and
 * checks the output, the two heads and the display levels. A processBlock call takes its input in
 * place and moves the write head on by one block, while the read head moves by the sum of the
 * deck's speeds unless that would carry it past the write head. Deck and stream share the speed
 * array in both directions, since the stream writes its catch-up speeds back into it. Head
 * positions carry over from block to block, so expected values count from the start of the test.
 */
#include "sampler/ScratchableStream.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <vector>

using namespace gltest;

namespace
{
/** A deck whose speeds the test sets directly. */
struct SpeedDeck : SamplePlayerDeck
{
    // Both accessors hand out the same vector, so what the stream writes is what a test later
    // finds in deck.speeds. The tests refill the vector in place and never resize it, which keeps
    // the pointer and the count of blockSize valid.
    const float* getBlockSpeeds (int& numSpeeds) const noexcept override
    {
        numSpeeds = (int)speeds.size();
        return speeds.data();
    }
    float* getBlockSpeedsForWriting (int& numSpeeds) noexcept override
    {
        numSpeeds = (int)speeds.size();
        return speeds.data();
    }
    bool isTouched() const noexcept override { return false; }
    float getFriction() const noexcept override { return 0.5f; }
    juce::AudioBuffer<float>& getDeckBuffer() noexcept override { return buffer; }
    int getDeckIndex() const noexcept override { return 0; }
    void makeCurrentPlayer (SamplePlayer&) override {}

    std::vector<float> speeds = std::vector<float> ((size_t)blockSize, 1.0f);
    juce::AudioBuffer<float> buffer{2, blockSize};
};

/** Block i of a tone that differs per channel and never repeats within the test. */
void fillTone (juce::AudioBuffer<float>& b, int i)
{
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < b.getNumSamples(); ++k)
            b.setSample (c, k, 0.4f * std::sin (0.013f * (float)(i * blockSize + k) * (float)(c + 1)));
}

class ScratchableStreamTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        stream.prepareToPlay (rate, blockSize);
        stream.setDeck (&deck);
    }

    // Declared before the stream, which is given its address, so that the deck is destroyed after
    // it.
    SpeedDeck deck;
    ScratchableStream stream;
};

TEST_F (ScratchableStreamTest, UnitSpeedPassesTheInputUnchanged)
{
    juce::AudioBuffer<float> b (2, blockSize), in (2, blockSize);
    juce::MidiBuffer midi;
    for (int i = 0; i < 50; ++i)
    {
        fillTone (in, i);
        // processBlock overwrites its buffer, so the input is kept apart for the comparison.
        b.makeCopyOf (in);
        stream.processBlock (b, midi);
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < blockSize; ++k)
                ASSERT_NEAR (b.getSample (c, k), in.getSample (c, k), 1e-5f)
                    << "block " << i << " channel " << c << " sample " << k;
    }
    EXPECT_FLOAT_EQ (stream.readPosition.load(), (float)stream.writePosition);
}

TEST_F (ScratchableStreamTest, StoppedDeckGivesSilenceAndHoldsTheReadHead)
{
    std::fill (deck.speeds.begin(), deck.speeds.end(), 0.0f);
    juce::AudioBuffer<float> b (2, blockSize);
    juce::MidiBuffer midi;
    for (int i = 0; i < 5; ++i)
    {
        // The previous call left silence in the buffer; without a new fill, zero output would
        // prove nothing from the second block on.
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (b.getWritePointer (c), 0.5f, blockSize);
        stream.processBlock (b, midi);
        EXPECT_EQ (b.getMagnitude (0, blockSize), 0.0f) << "block " << i;
    }
    EXPECT_EQ (stream.readPosition.load(), 0.0f);
    EXPECT_EQ (stream.writePosition, 5 * blockSize);
}

TEST_F (ScratchableStreamTest, ReadHeadCatchingUpLandsOnTheWriteHead)
{
    juce::AudioBuffer<float> b (2, blockSize);
    juce::MidiBuffer midi;
    struct Case
    {
        float speed;
        float expectedRead;
        const char* name;
    };
    // Stand still for ten blocks (read head 10 blocks behind), then run fast forward.
    std::fill (deck.speeds.begin(), deck.speeds.end(), 0.0f);
    for (int i = 0; i < 10; ++i)
    {
        fillTone (b, i);
        stream.processBlock (b, midi);
    }
    // The cases run in order on one stream. Unit speed takes the read head from 0 to 1 block while
    // the write head reaches 11. Speed 15 would then take it to 16 blocks, but only 12 have been
    // written, so it must end at 12.
    const Case cases[] = {
        {1.0f, (float)blockSize, "unit speed keeps its distance"},
        {15.0f, 12.0f * blockSize, "fast enough to pass: pulled onto the write head"},
    };
    for (const auto& c : cases)
    {
        std::fill (deck.speeds.begin(), deck.speeds.end(), c.speed);
        fillTone (b, 0);
        stream.processBlock (b, midi);
        EXPECT_FLOAT_EQ (stream.readPosition.load(), c.expectedRead) << c.name;
    }
    // Going from block 1 to block 12 reads 11 blocks during one block of output, so the 15 asked
    // for becomes 11 for the whole block.
    EXPECT_FLOAT_EQ (deck.speeds.front(), 11.0f) << "the deck's speeds carry the catch-up";
    EXPECT_FLOAT_EQ (deck.speeds.back(), 11.0f);
}

TEST_F (ScratchableStreamTest, DisplayLevelsAroundTheReadHead)
{
    // Constant channels of 0.5 and -0.25 give a full window the level (0.5 + 0.25) / 2 = 0.375,
    // the mean of the two channels' magnitudes.
    juce::FloatVectorOperations::fill (stream.ring.getWritePointer (0), 0.5f, stream.ring.getNumSamples());
    juce::FloatVectorOperations::fill (stream.ring.getWritePointer (1), -0.25f, stream.ring.getNumSamples());
    struct Case
    {
        float readPosition;
        int span;
        // Also takes -2, which means that all 100 entries stay as they were.
        int untouched; // the entry left as it was (-1: none)
        float level;
        const char* name;
    };
    const Case cases[] = {
        {44100.0f, 44100, -1, 0.375f, "windows of 441 samples inside the ring"},
        {0.0f, 44100, 49, 0.375f, "the window across the ring's end is skipped"},
        {44100.0f, 50, -2, 0.0f, "windows narrower than a sample add nothing"},
    };
    for (const auto& c : cases)
    {
        stream.readPosition = c.readPosition;
        juce::Array<float> values;
        // Starting from 1 instead of 0 shows that levels are added to the array: a full window
        // ends at 1.375, a skipped one at 1.
        values.insertMultiple (0, 1.0f, 100);
        stream.addToRMSArray (&values, c.span);
        for (int i = 0; i < 100; ++i)
            EXPECT_NEAR (values[i], i == c.untouched || c.untouched == -2 ? 1.0f : 1.0f + c.level, 1e-5f)
                << c.name << ", entry " << i;
    }
}

TEST_F (ScratchableStreamTest, BlocksAllocateNothing)
{
    juce::AudioBuffer<float> b (2, blockSize);
    juce::MidiBuffer midi;
    onAudioThread (
        [&]
        {
            // The buffers exist before the guard does, and the loop only refills them, so an
            // allocation counted here comes from the stream.
            AllocationGuard guard;
            for (int i = 0; i < 40; ++i)
            {
                // Ten blocks each of standing still, reverse, unit speed and fast forward. The
                // last ten ask for 200 blocks of reading while only 40 get written in all, which
                // brings in the catch-up too.
                const float speed = i < 10 ? 0.0f : i < 20 ? -2.0f : i < 30 ? 1.0f : 20.0f;
                std::fill (deck.speeds.begin(), deck.speeds.end(), speed);
                fillTone (b, i);
                stream.processBlock (b, midi);
            }
        });
}
} // namespace
