#include <gtest/gtest.h>

#include "realtime/SkipFader.h"
#include "support/SignalTools.h"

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
        if (i < 900 && i >= 156)
            continue;
        ASSERT_EQ (fader.ring.getSample (0, i), 0.0f) << "ring sample " << i << " not cleared";
    }
}
