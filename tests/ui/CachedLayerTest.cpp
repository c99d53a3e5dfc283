/*
 * Paints four different pictures twice, once straight onto an image and once through a
 * CachedLayer, and requires the results to match within one step per channel. The layer is drawn
 * twice under one key to show that its painter runs once, then under a changed key and a changed
 * width to show that it runs again. A single counter carries these repaint checks, so the order of
 * the draws matters.
 */
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/CachedLayer.h"
#include "ui/PanelPainting.h"

namespace
{
/** The largest difference of any channel between two images of one size. */
int largestDifference (const juce::Image& a, const juce::Image& b)
{
    // Images without pixels compare as equal. Only a's coordinates are visited, so extra pixels in
    // a larger b would go unnoticed.
    int largest = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            // The channel values promote to int before the subtraction, so 10 - 12 gives -2 and
            // counts as 2 instead of wrapping round to 254.
            for (const auto d : {p.getAlpha() - q.getAlpha(), p.getRed() - q.getRed(),
                                 p.getGreen() - q.getGreen(), p.getBlue() - q.getBlue()})
                largest = juce::jmax (largest, std::abs (d));
        }
    return largest;
}
} // namespace

TEST (CachedLayerTest, DrawsWhatThePainterDraws)
{
    // Declared first so that it is destroyed last, after the images and layers that need JUCE
    // running.
    const juce::ScopedJuceInitialiser_GUI gui;
    // Compile-time constants, which is why the lambdas below can read them without a capture.
    const int w = 120, h = 70;
    struct Case
    {
        std::function<void (juce::Graphics&)> paint;
        juce::Colour under;
        const char* name;
    };
    const Case cases[] = {
        {[] (juce::Graphics& g) {
             paintAsPanel (g, {0.0f, 0.0f, (float)w, (float)h}, juce::Colour (0xff405060));
         },
         juce::Colours::transparentBlack, "panel on a clear image"},
        {[] (juce::Graphics& g) {
             paintAsPanel (g, {0.0f, 0.0f, (float)w, (float)h}, juce::Colour (0xff405060));
         },
         juce::Colour (0xffc08020), "panel over a colour"},
        {[] (juce::Graphics& g)
         {
             g.setColour (juce::Colour (0x80ffffff));
             g.fillEllipse (10.0f, 5.0f, 60.0f, 40.0f);
             g.setColour (juce::Colours::red);
             g.fillRect (30, 50, 80, 15);
         },
         juce::Colour (0xff203040), "clear layer with shapes"},
        {[] (juce::Graphics& g)
         {
             g.setGradientFill (juce::ColourGradient (juce::Colour (0xff102030), 0.0f, 0.0f,
                                                      juce::Colour (0xffe0c0a0), (float)w, (float)h, false));
             g.fillRoundedRectangle (2.0f, 2.0f, (float)w - 4.0f, (float)h - 4.0f, 4.0f);
         },
         juce::Colour (0xff203040), "a gradient, copied whole"},
    };

    for (const auto& c : cases)
    {
        juce::Image direct (juce::Image::ARGB, w, h, true), cached (juce::Image::ARGB, w, h, true);
        direct.clear (direct.getBounds(), c.under);
        {
            juce::Graphics g (direct);
            c.paint (g);
        }

        CachedLayer layer;
        int paints = 0;
        for (int round = 0; round < 2; ++round)
        {
            // Refilled for each round, because the half-transparent ellipse would otherwise blend
            // over its own earlier copy and come out brighter than in direct.
            cached.clear (cached.getBounds(), c.under);
            juce::Graphics g (cached);
            layer.draw (g, w, h, {1u, 2u},
                        [&] (juce::Graphics& lg)
                        {
                            ++paints;
                            c.paint (lg);
                        });
            // One step is allowed because blending by way of an intermediate image can round
            // differently from painting directly.
            EXPECT_LE (largestDifference (direct, cached), 1) << c.name << ", round " << round;
        }
        EXPECT_EQ (paints, 1) << c.name << ": the second draw comes from the image";

        juce::Graphics g (cached);
        // These painters only count. The new key takes paints from 1 to 2, and the wider size
        // under that same key takes it to 3.
        layer.draw (g, w, h, {1u, 3u}, [&] (juce::Graphics&) { ++paints; });
        layer.draw (g, w + 1, h, {1u, 3u}, [&] (juce::Graphics&) { ++paints; });
        EXPECT_EQ (paints, 3) << c.name << ": a new key or size paints again";
    }
}
