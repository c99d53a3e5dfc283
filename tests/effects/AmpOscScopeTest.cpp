/*
 * Feeds known values into a processor's scopeQueue and checks what an AmpOscScope makes of them:
 * ring contents, trace level, image size and painted picture. The tests call drainQueue or
 * timerCallback by hand, so no timer has to fire. The scope holds a raw pointer to its processor,
 * which is therefore declared first and destroyed last.
 */
#include "effects/AmpOscScope.h"

#include "support/EditorHarness.h"
#include "support/Snapshot.h"

#include <cmath>
#include <memory>
#include <set>

using namespace gltest;

namespace
{
using AmpOscScopeTest = EditorTest;

void pushValues (OverdriveProcessor& p, int count, float (*value) (int))
{
    for (int i = 0; i < count; ++i)
        p.scopeQueue.push (value (i));
}
} // namespace

TEST_F (AmpOscScopeTest, DrainKeepsTheNewestValuesEndingBeforeTheWriteIndex)
{
    // Every pushed value is a distinct multiple of 0.001, so the ring's contents show which values
    // survived. Zero stands for a slot not yet written.
    for (int count : {1, 7, 299, 300, 450})
    {
        auto p = std::make_unique<OverdriveProcessor>();
        AmpOscScope scope (p.get());
        pushValues (*p, count, [] (int i) { return 0.001f * (float)(i + 1); });
        scope.drainQueue();

        // writeIndex is the slot to be written next. Adding ringLength - 1 steps back one slot
        // without going negative when writeIndex is 0.
        const int newest = (scope.writeIndex + AmpOscScope::ringLength - 1) % AmpOscScope::ringLength;
        EXPECT_FLOAT_EQ (scope.ring[newest], 0.001f * (float)count) << count << " values";
        std::set<int> kept;
        for (auto value : scope.ring)
            if (value != 0.0f)
                kept.insert ((int)std::lround (value * 1000.0f));
        const int expectedKept = juce::jmin (count, (int)AmpOscScope::ringLength);
        ASSERT_EQ ((int)kept.size(), expectedKept) << count << " values";
        // With the right number of distinct values, this minimum rules out gaps: 7 pushes must
        // leave 1 to 7.
        EXPECT_EQ (*kept.begin(), count - expectedKept + 1) << count << " values: oldest kept";
        EXPECT_EQ (p->scopeQueue.getNumReady(), 0) << count << " values";
    }
}

TEST_F (AmpOscScopeTest, TraceLevelIsTheLargestSignedValueLimitedToTwo)
{
    struct Case
    {
        float low, high, expected;
        const char* name;
    };
    const Case cases[] = {
        {-0.9f, 0.0f, 0.0f, "quiet: nothing above zero"},
        {-3.0f, -0.5f, 0.0f, "negative swing only"},
        {-1.0f, 0.6f, 0.6f, "moderate"},
        {-2.5f, 2.5f, 2.0f, "loud: limited to two"},
    };
    for (const auto& c : cases)
    {
        auto p = std::make_unique<OverdriveProcessor>();
        AmpOscScope scope (p.get());
        // Filling the whole ring leaves no initial zeros, so the 0 expected for -3.0 and -0.5
        // comes from the level's own lower limit.
        for (int i = 0; i < AmpOscScope::ringLength; ++i)
            p->scopeQueue.push (i % 2 == 0 ? c.low : c.high);
        scope.drainQueue();
        EXPECT_FLOAT_EQ (scope.traceLevel(), c.expected) << c.name;
    }
}

TEST_F (AmpOscScopeTest, ImageFollowsSizesOfAtLeastFiftyPixels)
{
    auto p = std::make_unique<OverdriveProcessor>();
    AmpOscScope scope (p.get());
    EXPECT_EQ (scope.image.getBounds(), juce::Rectangle<int> (0, 0, 500, 100));
    struct Case
    {
        int w, h, expectedW, expectedH;
    };
    // The cases share one scope and depend on their order: 49 x 200 and 200 x 30 keep the 280 x
    // 120 image of the first case.
    const Case cases[] = {{280, 120, 280, 120}, {49, 200, 280, 120}, {200, 30, 280, 120}, {50, 50, 50, 50}};
    for (const auto& c : cases)
    {
        scope.setSize (c.w, c.h);
        EXPECT_EQ (scope.image.getWidth(), c.expectedW) << c.w << " x " << c.h;
        EXPECT_EQ (scope.image.getHeight(), c.expectedH) << c.w << " x " << c.h;
    }
}

TEST_F (AmpOscScopeTest, PaintsATraceOfASine)
{
    auto p = std::make_unique<OverdriveProcessor>();
    AmpOscScope scope (p.get());
    scope.setSize (280, 120);
    for (int frame = 0; frame < 3; ++frame)
    {
        pushValues (*p, AmpOscScope::ringLength, [] (int i) { return 0.8f * std::sin (0.06f * (float)i); });
        scope.timerCallback();
        scope.createComponentSnapshot (scope.getLocalBounds());
    }
    EXPECT_GT (scope.traceLevel(), 0.7f);
    EXPECT_TRUE (hasContent (saveSnapshot (scope, "overdrive_scope")));
}
