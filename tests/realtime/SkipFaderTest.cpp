/*
 * Checks how a faded-out piece of a source buffer is stored in a ring and later mixed into the
 * output. addFade writes the piece from the ring's current position on; processFades adds the next
 * block to the output, zeroes what it has read and moves the position on, wrapping at the ring's
 * end. The sources are constant at 1, so the samples show the gain curve itself.
 */
#include <gtest/gtest.h>

#include "realtime/SkipFader.h"
#include "support/SignalTools.h"

#include <vector>

using gltest::constantBuffer;

TEST (SkipFaderTest, FadeLengthIsCutNearTheEndAndRestoredAfter)
{
    SkipFader fader;
    fader.ring.setSize (2, 4096);
    fader.ring.clear();

    auto source = constantBuffer (2, 10000, 1.0f);

    // 500 samples before the end: 500 samples long (the last two are skipped at the edge).
    fader.addFade (9500.0, source, 1.0f, 1.0f);
    juce::AudioBuffer<float> out (2, 4096);
    out.clear();
    fader.processFades (out);
    EXPECT_GT (out.getSample (0, 0), 0.99f);
    EXPECT_GT (out.getSample (0, 400), 0.0f);
    EXPECT_EQ (out.getSample (0, 600), 0.0f);
    // The block is as long as the ring, 4096 samples, so one call goes right round to 0 and leaves
    // the ring empty for the second fade.
    EXPECT_EQ (fader.position, 0);

    fader.addFade (5000.0, source, 1.0f, 1.0f);
    out.clear();
    fader.processFades (out);
    EXPECT_NEAR (out.getSample (1, 1000), 0.5f, 0.001f);
    EXPECT_GT (out.getSample (1, 1999), 0.0f);
    EXPECT_EQ (out.getSample (1, 2000), 0.0f);
}

TEST (SkipFaderTest, IgnoredFadesAndWrappedReads)
{
    SkipFader fader;
    fader.ring.setSize (2, 1000);
    fader.ring.clear();
    fader.fadeLength = 300;
    auto source = constantBuffer (2, 5000, 1.0f);

    fader.addFade (0.0, source, 1.0f, 1.0f);
    fader.addFade (100.0, source, 0.00005f, 1.0f);
    // JUCE drops this flag once a buffer is opened for writing, so it shows that neither call
    // wrote to the ring.
    EXPECT_TRUE (fader.ring.hasBeenCleared());

    // Start 100 samples before the ring's end so the fade wraps.
    fader.position = 900;
    fader.addFade (1000.0, source, 1.0f, 1.0f);
    juce::AudioBuffer<float> out (2, 256);
    out.clear();
    fader.processFades (out);
    EXPECT_NEAR (out.getSample (0, 0), 1.0f, 1.0e-6f);
    EXPECT_NEAR (out.getSample (0, 150), 0.5f, 1.0e-6f); // past the wrap point
    EXPECT_EQ (fader.position, (900 + 256) % 1000);
    for (int i = 0; i < 1000; ++i)
    {
        // The fade took ring samples 900 to 999 and 0 to 199, and the block of 256 played as far
        // as 155. Samples 156 to 199 still hold the tail, so they are left out of the check.
        if (i < 900 && i >= 156)
            continue;
        ASSERT_EQ (fader.ring.getSample (0, i), 0.0f) << "ring sample " << i << " not cleared";
    }
}

TEST (SkipFaderTest, AFadeSpreadOverBlocksPlaysOutWholeThenLeavesTheOutputAlone)
{
    auto source = constantBuffer (2, 5000, 1.0f);
    const auto playOut = [&source] (int block)
    {
        SkipFader fader;
        fader.ring.setSize (2, 1000);
        fader.ring.clear();
        fader.fadeLength = 300;
        fader.position = 800; // the fade wraps round the ring
        fader.addFade (1000.0, source, 1.0f, 1.0f);
        std::vector<float> played;
        juce::AudioBuffer<float> out (2, block);
        while ((int)played.size() < 700)
        {
            // The constant 0.25 shows that a fade is added to the output and doesn't replace it:
            // the first sample becomes 0.25 + 1 = 1.25.
            juce::FloatVectorOperations::fill (out.getWritePointer (0), 0.25f, block);
            fader.processFades (out);
            played.insert (played.end(), out.getReadPointer (0), out.getReadPointer (0) + block);
        }
        return played;
    };

    const auto whole = playOut (700);
    EXPECT_NEAR (whole[0], 1.25f, 1.0e-6f);
    EXPECT_GT (whole[299], 0.25f);
    for (int block : {1, 7, 64})
    {
        const auto played = playOut (block);
        // Blocks of 64 run on to 704 samples, so the comparison stops at 700.
        for (int i = 0; i < 700; ++i)
            ASSERT_EQ (played[(size_t)i], whole[(size_t)i]) << "blocks of " << block << ", sample " << i;
    }
    for (size_t i = 300; i < whole.size(); ++i)
        ASSERT_EQ (whole[i], 0.25f) << "after the fade, sample " << i;
}
