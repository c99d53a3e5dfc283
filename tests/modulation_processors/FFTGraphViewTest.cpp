/*
 * Checks the spectrum view from the analyser's data to the painted trail. Blocks fed to the
 * analyser set its signal flag and block time; update turns the spectrum into the curve,
 * updateOpacity fades the view in or out according to whether blocks still arrive, and painting
 * adds the curve to trailImage. The tests call these steps by hand instead of waiting for a timer,
 * and in places set the shared fields directly to reach one condition at a time.
 */
#include "modulation_processors/FFTGraphView.h"

#include "support/ProcessorHarness.h"
#include "support/Snapshot.h"
#include "style/Style.h"

#include <cmath>

using namespace gltest;

namespace
{
class FFTGraphViewTest : public ProcessorTest
{
protected:
    FFTGraphViewTest() { juce::LookAndFeel::setDefaultLookAndFeel (&sheet); }
    ~FFTGraphViewTest() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    /** Runs enough blocks of a sine at hz (amplitude 0 for silence) for one analysis. */
    void feed (double hz, float amplitude)
    {
        // 40 blocks of 512 are 20480 samples, more than the analyser's FFT size of 16000.
        juce::AudioBuffer<float> b (2, blockSize);
        runGuardedBlocks (analyser, b, 40,
                          [&] (juce::AudioBuffer<float>& block, int i)
                          { fillSine (block, hz, rate, amplitude, (long long)i * blockSize); });
    }

    /** The highest point of the curve (smallest y). */
    juce::Point<float> peakOf (const juce::Path& curve)
    {
        // Starts far below any drawn point, so the first segment replaces it; an empty curve
        // returns this start value. Segment end points are compared, not the path's very first
        // point.
        juce::Point<float> peak{0.0f, 1.0e9f};
        for (juce::PathFlatteningIterator i (curve); i.next();)
            if (i.y2 < peak.y)
                peak = {i.x2, i.y2};
        return peak;
    }

    StyleSheet sheet;
    FFTProcessor analyser;
};
} // namespace

TEST_F (FFTGraphViewTest, SinePeaksAtItsColumnAtTheCurveTop)
{
    prepare (analyser);
    FFTGraphView view (&analyser);
    feed (1000.0, 1.0f);
    view.update();
    const auto peak = peakOf (view.curve);
    // The axis is logarithmic, with three decades from 20 Hz on 500 pixels: 1000 / 20 = 50, and
    // 500 * log10 (50) / 3 is about 283.
    EXPECT_NEAR (peak.x, 500.0 * std::log10 (50.0) / 3.0, 1.5);
    EXPECT_NEAR (peak.y, 148.0f, 0.01f);

    view.updateOpacity();
    EXPECT_TRUE (view.active);
    // With the call above this makes 13 steps, after which the opacity has to rest exactly on its
    // maximum and not overshoot.
    for (int i = 0; i < 12; ++i)
        view.updateOpacity();
    EXPECT_EQ (view.opacity, FFTGraphView::maximumOpacity);
    view.setSize (500, 300);
    saveSnapshot (view, "spectrum_view_1khz");
    EXPECT_TRUE (hasContent (view.trailImage));
}

TEST_F (FFTGraphViewTest, SilenceDrawsNoCurve)
{
    prepare (analyser);
    FFTGraphView view (&analyser);
    // Silent blocks still count as running audio, so the view becomes active although there is
    // nothing to draw.
    feed (1000.0, 0.0f);
    view.updateOpacity();
    ASSERT_TRUE (view.active);
    // Full opacity makes sure that an empty trail comes from the missing curve and not from a
    // transparent view.
    view.opacity = FFTGraphView::maximumOpacity;
    view.update();
    for (int i = 0; i < 3; ++i)
        view.createComponentSnapshot (view.getLocalBounds());
    EXPECT_FALSE (hasContent (view.trailImage));
}

TEST_F (FFTGraphViewTest, WithoutBlocksTheTrailTurnsGreyAndFadesOut)
{
    prepare (analyser);
    FFTGraphView view (&analyser);
    feed (1000.0, 1.0f);
    view.updateOpacity();
    view.opacity = FFTGraphView::maximumOpacity;
    view.update();
    view.createComponentSnapshot (view.getLocalBounds());

    // Makes the last block look one second old, which the view takes as stopped audio, without
    // having to wait.
    analyser.lastBlockTime = juce::Time::getMillisecondCounter() - 1000;
    int ticks = 0;
    // The limit of 100 ends the loop if the opacity should fail to reach 0.
    while (view.opacity > 0.0f && ticks < 100)
    {
        view.updateOpacity();
        ++ticks;
    }
    EXPECT_FALSE (view.active);
    EXPECT_EQ (ticks, 20);
    saveSnapshot (view, "spectrum_view_stopped");
    int coloured = 0;
    for (int y = 0; y < view.trailImage.getHeight(); ++y)
        for (int x = 0; x < view.trailImage.getWidth(); ++x)
        {
            const auto p = view.trailImage.getPixelAt (x, y);
            // Grey means equal red, green and blue; a difference of 1 is allowed for rounding.
            // Transparent pixels are left out because their colour can't be seen.
            if (p.getAlpha() > 0 &&
                (std::abs (p.getRed() - p.getGreen()) > 1 || std::abs (p.getGreen() - p.getBlue()) > 1))
                ++coloured;
        }
    EXPECT_EQ (coloured, 0);
}

TEST_F (FFTGraphViewTest, NothingIsAnalysedWithoutARateOrWhileHidden)
{
    struct Case
    {
        bool prepared;
        const char* name;
    };
    for (const auto& c : {Case{false, "analyser never prepared"}, Case{true, "view not showing"}})
    {
        FFTProcessor fresh;
        if (c.prepared)
            prepare (fresh);
        // Both fields say that audio is arriving, which leaves the missing rate or the hidden view
        // as the reason for not analysing.
        fresh.hasSignal = true;
        fresh.lastBlockTime = juce::Time::getMillisecondCounter();
        FFTGraphView view (&fresh);
        // Visibility matters on the timer path. A direct update works on a hidden view too, as the
        // earlier tests rely on.
        if (c.prepared)
            view.timerCallback();
        else
            view.update();
        EXPECT_TRUE (view.curve.isEmpty()) << c.name;
        EXPECT_EQ (view.opacity, 0.0f) << c.name;
    }
}

TEST_F (FFTGraphViewTest, CurveTintFollowsTheBackgroundColour)
{
    FFTGraphView view (&analyser);
    EXPECT_NEAR (view.getCurveBrightness(), 0.4f, 0.01f) << "before any look-and-feel change";
    struct Case
    {
        juce::Colour background;
        float brightness;
        const char* name;
    };
    // Black and white lie equally far from mid grey and get the same brightness; a mid-grey
    // background gets a much darker curve.
    const Case cases[] = {{juce::Colours::black, 0.68f, "black"},
                          {juce::Colours::white, 0.68f, "white"},
                          {juce::Colour::greyLevel (0.5f), 0.28f, "mid grey"}};
    for (const auto& c : cases)
    {
        juce::LookAndFeel_V4 lf;
        lf.setColour (StyleSheet::darkColourId, c.background);
        view.setLookAndFeel (&lf);
        EXPECT_NEAR (view.getCurveBrightness(), c.brightness, 0.01f) << c.name;
        // Detached before lf goes out of scope, since the view must not keep using a look-and-feel
        // that no longer exists.
        view.setLookAndFeel (nullptr);
    }
}
