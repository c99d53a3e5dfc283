/*
 * Paints the slice viewer of a glitch processor into an image and compares pixels. Slice bounds
 * are written straight into the processor, with the viewer's timer stopped, so consecutive
 * pictures differ only through what the test changed. One test compares against a picture whose
 * slice spans the whole bar, the other against the picture's own corner pixel.
 */
#include "effects/StutterViewer.h"

#include "globals/SharedTransport.h"
#include "support/EditorHarness.h"

using namespace gltest;

namespace
{
using StutterViewerTest = EditorTest;

juce::Image paintOf (StutterViewer& viewer)
{
    juce::Image image (juce::Image::ARGB, viewer.getWidth(), viewer.getHeight(), true);
    juce::Graphics g (image);
    viewer.paint (g);
    return image;
}
} // namespace

TEST_F (StutterViewerTest, OnlyThePartOfTheBarOutsideTheSliceIsDimmed)
{
    auto p = prepared (glitchType);
    auto& glitch = static_cast<GlitchProcessor&> (*p);
    StutterViewer viewer (&glitch);
    viewer.stopTimer();
    viewer.setSize (466, 46);
    const auto position = glitch.sharedData->readPositionInfo();
    // Built from the processor's own tempo, metre and sample rate, so that slice fractions turn
    // into samples of the current bar.
    const double bar =
        gl::samplesPerBar (position.bpm, position.timeSigNumerator, glitch.sharedData->getSampleRate());
    // Held still, so that the slice bounds are all that changes between pictures.
    glitch.readPosition = 0.0;

    const auto paintSlice = [&] (double from, double to)
    {
        glitch.sliceStart = (int)(from * bar);
        glitch.sliceEnd = (int)(to * bar);
        return paintOf (viewer);
    };
    // With the slice over the whole bar nothing lies outside it, so this is the undimmed
    // reference.
    const auto whole = paintSlice (0.0, 1.0);

    struct Case
    {
        double start, end;
        bool dimmedLeft, dimmedMiddle, dimmedRight;
        const char* name;
    };
    // A start after the end means the slice runs over the bar line: 0.75 to 0.25 covers the last
    // and first quarters, leaving the middle half outside.
    const Case cases[] = {
        {0.25, 0.75, true, false, true, "a slice inside the bar dims both sides"},
        {0.75, 0.25, false, true, false, "a slice over the bar end dims only between its end and start"},
    };
    const int y = viewer.getHeight() - 3;
    // The probes sit at x 58, 233 and 407 of 466, about 1/8, 1/2 and 7/8 of the bar, well away
    // from the slice edges at 1/4 and 3/4.
    const int probes[] = {viewer.getWidth() / 8, viewer.getWidth() / 2, viewer.getWidth() * 7 / 8};
    for (const auto& c : cases)
    {
        const auto image = paintSlice (c.start, c.end);
        const bool expected[] = {c.dimmedLeft, c.dimmedMiddle, c.dimmedRight};
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ (image.getPixelAt (probes[k], y) != whole.getPixelAt (probes[k], y), expected[k])
                << c.name << ": probe x " << probes[k];
    }
}

TEST_F (StutterViewerTest, ASmallViewerShowsOnlyItsBackground)
{
    auto p = prepared (glitchType);
    auto& glitch = static_cast<GlitchProcessor&> (*p);
    StutterViewer viewer (&glitch);
    viewer.stopTimer();
    // The slice is not empty, so a plain picture can't be explained by there being nothing to
    // show.
    glitch.sliceStart = 0;
    glitch.sliceEnd = 10;
    viewer.setSize (49, 40);
    const auto image = paintOf (viewer);
    const auto background = image.getPixelAt (0, 0);
    // ASSERT ends the test at the first odd pixel instead of reporting up to 1960 of them.
    for (int x = 0; x < image.getWidth(); ++x)
        for (int yy = 0; yy < image.getHeight(); ++yy)
            ASSERT_EQ (image.getPixelAt (x, yy), background) << x << ", " << yy;
}
