/*
 * Pushes stereo samples into two queues and checks what a 400 x 400 Goniometer paints from them,
 * then uses it as a mouse pad for two parameters and resizes it. The scope holds the addresses of
 * the fixture's queues and reads them while painting, so a test queues samples first and takes a
 * snapshot afterwards.
 */
#include "WidgetTestSupport.h"

#include "support/Snapshot.h"
#include "ui/Goniometer.h"

using namespace widgettest;

namespace
{
constexpr int scopeSize = 400;

class GoniometerTest : public SchemeFixture
{
protected:
    GoniometerTest()
    {
        for (auto* q : {&left, &right})
            q->setTotalSize (4096);
        scope.setSize (scopeSize, scopeSize);
    }

    void queue (int count, float l, float r)
    {
        for (int i = 0; i < count; ++i)
        {
            left.push (l);
            right.push (r);
        }
    }

    // Declared before scope, which holds their addresses: members are destroyed in reverse order,
    // so the queues outlive it.
    LockFreeQueue left, right;
    Goniometer scope{&left, &right};
};
} // namespace

TEST_F (GoniometerTest, DrawsOnlyWithFiftySamplesWaiting)
{
    // One sample short of the limit. The 49 stay queued, so a single further pair is enough to
    // reach 50.
    queue (49, 0.5f, 0.5f);
    EXPECT_FALSE (gltest::hasContent (scope.createComponentSnapshot (scope.getLocalBounds())));
    EXPECT_EQ (left.getNumReady(), 49) << "nothing is taken from the queues";
    queue (1, 0.5f, 0.5f);
    EXPECT_TRUE (gltest::hasContent (scope.createComponentSnapshot (scope.getLocalBounds())));
    EXPECT_EQ (left.getNumReady(), 0);
}

TEST_F (GoniometerTest, FullScaleSamplesLandAQuarterFromTheCentre)
{
    struct Case
    {
        float l, r;
        int x, y;
        const char* name;
    };
    // A sample moves the dot 100 pixels from the centre at 200, so x = 200 + 100 * l and y = 200 +
    // 100 * r. For -1, +1 that gives 100, 300.
    const Case cases[] = {{1.0f, 1.0f, 300, 300, "+1, +1: down right"},
                          {-1.0f, 1.0f, 100, 300, "-1, +1"},
                          {1.0f, -1.0f, 300, 100, "+1, -1"},
                          {0.0f, 0.0f, 200, 200, "silence: the centre"}};
    for (const auto& c : cases)
    {
        // A new scope for each case, so that the trail of an earlier case cannot light the pixel
        // being checked.
        Goniometer fresh (&left, &right);
        fresh.setSize (scopeSize, scopeSize);
        queue (60, c.l, c.r);
        fresh.createComponentSnapshot (fresh.getLocalBounds());
        EXPECT_GT (fresh.trailImage.getPixelAt (c.x, c.y).getAlpha(), 0) << c.name;
        // Row 50 lies above all the expected dots. For x = 300 the column is 400 - 150 = 250.
        EXPECT_EQ (fresh.trailImage.getPixelAt (400 - c.x / 2, 50).getAlpha(), 0) << c.name << ": far corner";
    }
    for (int i = 0; i < 400; ++i)
    {
        // A turn takes 100 samples, so the 400 samples trace four turns. Sine and cosine at 0.8
        // give a circle with a radius of 80 pixels.
        const auto phase = juce::MathConstants<float>::twoPi * (float)i / 100.0f;
        left.push (0.8f * std::sin (phase));
        right.push (0.8f * std::cos (phase));
    }
    gltest::saveSnapshot (scope, "stereo_scope_circle");
}

TEST_F (GoniometerTest, PadSetsBothParametersInsideOneGesture)
{
    TestProcessor host;
    auto* x = new MidiParam ("X", {0.0f, 1.0f});
    auto* y = new MidiParam ("Y", {0.0f, 1.0f});
    host.addParameter (x);
    host.addParameter (y);
    HostListener listener;
    host.addListener (&listener);

    scope.mouseDown (mouseAt (scope, {10, 10}, {10, 10}));
    EXPECT_EQ (listener.begins, 0) << "without parameters the mouse does nothing";
    scope.mouseUp (mouseAt (scope, {10, 10}, {10, 10}));
    EXPECT_EQ (listener.ends, 0);

    scope.xParam = x;
    scope.yParam = y;
    // The last column is 399 of 400, just short of full range, hence the tolerance on x. Row 0
    // gives y exactly 1, as values grow upwards.
    scope.mouseDown (mouseAt (scope, {scopeSize - 1, 0}, {scopeSize - 1, 0}));
    EXPECT_NEAR (x->getValue(), 1.0f, 0.01f);
    EXPECT_FLOAT_EQ (y->getValue(), 1.0f);
    EXPECT_EQ (listener.begins, 2);
    EXPECT_TRUE (x->getParamObject()->isGestureOn());

    scope.mouseDrag (mouseAt (scope, {-50, scopeSize + 50}, {scopeSize - 1, 0}));
    EXPECT_FLOAT_EQ (x->getValue(), 0.0f) << "a drag is limited to the pad";
    EXPECT_FLOAT_EQ (y->getValue(), 0.0f);

    scope.mouseUp (mouseAt (scope, {0, scopeSize}, {scopeSize - 1, 0}));
    EXPECT_EQ (listener.ends, 2);
    EXPECT_FALSE (y->getParamObject()->isGestureOn());
    host.removeListener (&listener);
    // The scope belongs to the fixture and outlives host, so it must let go of the parameters
    // before host deletes them.
    scope.xParam = scope.yParam = nullptr;
}

TEST_F (GoniometerTest, TrailImageFollowsSizesFromOneHundredPixels)
{
    struct Case
    {
        int w, h, imageW, imageH;
        const char* name;
    };
    // The order matters: both "kept" rows expect the 300 x 200 image left by the first row.
    const Case cases[] = {{300, 200, 300, 200, "both sides 100 or more"},
                          {99, 300, 300, 200, "too narrow: kept"},
                          {300, 50, 300, 200, "too low: kept"},
                          {100, 100, 100, 100, "exactly 100"}};
    for (const auto& c : cases)
    {
        scope.setSize (c.w, c.h);
        EXPECT_EQ (scope.trailImage.getBounds(), juce::Rectangle<int> (0, 0, c.imageW, c.imageH)) << c.name;
    }
}
