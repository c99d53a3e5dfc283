/*
 * Checks a sixteen-step probability pattern that is edited by horizontal position and value,
 * stored as scene properties, and indexed by a transport time in sixteenths. The pattern tests
 * write through setProbabilityAtPosition and compare every step afterwards, so a write that
 * reaches a neighbouring step also shows. Odd input has a defined result: positions and values
 * outside 0 to 1 are limited, a NaN position changes nothing, and a NaN or infinite time gives -1.
 */
#include "modulation/ProbabilitySequencer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST (ProbabilitySequencer, PositionsMapToSteps)
{
    struct Case
    {
        float position, value;
        int step;
        float expected;
        const char* name;
    };
    // The step is the position times 16, cut to a whole number and limited to 0..15: 0.0624 gives
    // 0.9984 and so step 0, while 0.0625 gives exactly 1.
    const Case cases[] = {
        {0.0f, 0.3f, 0, 0.3f, "left edge"},      {1.0f, 0.4f, 15, 0.4f, "right edge is step 15"},
        {0.5f, 0.6f, 8, 0.6f, "half bar"},       {0.0624f, 0.7f, 0, 0.7f, "just before step 1"},
        {0.0625f, 0.8f, 1, 0.8f, "step 1"},      {-3.0f, 0.2f, 0, 0.2f, "left of the view"},
        {0.25f, 2.0f, 4, 1.0f, "above the top"}, {0.75f, -1.0f, 12, 0.0f, "below the bottom"},
    };
    for (const auto& c : cases)
    {
        ProbabilitySequencer s;
        s.setProbabilityAtPosition (c.position, c.value);
        for (int i = 0; i < ProbabilitySequencer::numSteps; ++i)
            EXPECT_FLOAT_EQ (s.getProbability (i), i == c.step ? c.expected : 0.0f)
                << c.name << ", step " << i;
    }

    ProbabilitySequencer s;
    s.setProbabilityAtPosition (0.5f, 0.5f);
    s.setProbabilityAtPosition (std::numeric_limits<float>::quiet_NaN(), 1.0f);
    for (int i = 0; i < ProbabilitySequencer::numSteps; ++i)
        EXPECT_FLOAT_EQ (s.getProbability (i), i == 8 ? 0.5f : 0.0f) << "NaN position, step " << i;
    EXPECT_EQ (s.getProbability (-1), 0.0f);
    EXPECT_EQ (s.getProbability (16), 0.0f);
    EXPECT_EQ (s.currentStep.load(), -1);
}

TEST (ProbabilitySequencer, PatternSavesAndRestoresOnTheGivenTree)
{
    ProbabilitySequencer a;
    // Since 7 and 16 share no factor, the sixteen values all differ, from 0/15 to 15/15, and two
    // swapped steps would show.
    for (int i = 0; i < 16; ++i)
        a.setProbabilityAtPosition (i / 16.0f, (float)((i * 7) % 16) / 15.0f);

    juce::ValueTree scene ("Gater");
    a.saveScene (scene);
    EXPECT_EQ (scene.getNumChildren(), 0);
    EXPECT_EQ (scene.getNumProperties(), 16);
    for (int i = 0; i < 16; ++i)
    {
        const juce::Identifier key ("prob" + juce::String (i));
        ASSERT_TRUE (scene.hasProperty (key)) << key.toString();
        EXPECT_TRUE (scene[key].isDouble()) << key.toString();
    }

    // Through XML, as scenes are stored.
    const auto restoredTree = juce::ValueTree::fromXml (scene.toXmlString());
    ProbabilitySequencer b;
    // Step 0 of the saved pattern is 0, so loading has to overwrite this 0.9.
    b.setProbabilityAtPosition (0.0f, 0.9f);
    b.loadScene (restoredTree);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR (b.getProbability (i), a.getProbability (i), 1.0e-6f) << "step " << i;
}

TEST (ProbabilitySequencer, MissingKeysReadZero)
{
    juce::ValueTree scene ("Gater");
    scene.setProperty ("prob3", 0.75, nullptr);
    ProbabilitySequencer s;
    // All steps start at 1, so a key that is absent must reset its step rather than leave it.
    for (int i = 0; i < 16; ++i)
        s.setProbabilityAtPosition (i / 16.0f, 1.0f);
    s.loadScene (scene);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ (s.getProbability (i), i == 3 ? 0.75f : 0.0f) << "step " << i;
}

TEST (ProbabilitySequencer, StepsOfTransportPositions)
{
    struct Case
    {
        double sixteenths;
        int step;
        const char* name;
    };
    // The time is truncated toward zero before the remainder by 16 is taken: -20.5 becomes -20,
    // then -4. 4.0e12 is a multiple of 16 beyond the 32-bit range.
    const Case cases[] = {{0.0, 0, "the bar line"},
                          {3.99, 3, "the end of the fourth sixteenth"},
                          {4.0 * 4.75, 3, "a bar later"},
                          {15.999, 15, "the last step"},
                          {16.0, 0, "the next bar"},
                          {-0.9, 0, "less than a sixteenth before 0 truncates to step 0"},
                          {-1.0, -1, "before the start: an invalid step"},
                          {-20.5, -4, "the remainder keeps the dividend's sign"},
                          {4.0e12 + 5.5, 5, "far into a session"},
                          {std::nan (""), -1, "not a number"},
                          {HUGE_VAL, -1, "infinite"}};
    for (const auto& c : cases)
        EXPECT_EQ (ProbabilitySequencer::stepOfSixteenths (c.sixteenths), c.step) << c.name;
}
