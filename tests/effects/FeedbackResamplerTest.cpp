#include "effects/FeedbackResampler.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr int imageSize = 600;

/** The largest difference of any channel between two images of the same size, and the mean
    difference over all channels. */
struct Difference
{
    int largest = 0;
    double mean = 0.0;
};

Difference compare (const juce::Image& a, const juce::Image& b)
{
    Difference d;
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
    long total = 0;
    for (int y = 0; y < da.height; ++y)
        for (int x = 0; x < da.width; ++x)
            for (int c = 0; c < 4; ++c)
            {
                const int step =
                    std::abs ((int)da.getPixelPointer (x, y)[c] - (int)db.getPixelPointer (x, y)[c]);
                d.largest = std::max (d.largest, step);
                total += step;
            }
    d.mean = (double)total / (4.0 * da.width * da.height);
    return d;
}

/** A frame's new trace: a spiral stroked with a radial gradient, turning with the frame number. */
void strokeTrace (juce::Image& image, int frame)
{
    juce::Graphics g (image);
    juce::Path trace;
    const juce::Point<float> centre (imageSize / 2.0f, imageSize / 2.0f);
    for (int i = 0; i < 150; ++i)
    {
        const auto angle = 0.21f * (float)(i + 37 * frame);
        const auto point =
            centre + juce::Point<float> (std::cos (angle), std::sin (angle)) * (60.0f + (float)i);
        if (i == 0)
            trace.startNewSubPath (point);
        else
            trace.lineTo (point);
    }
    g.setGradientFill (juce::ColourGradient (juce::Colours::darkblue.withAlpha (0.4f), centre,
                                             juce::Colours::orchid, {0.0f, 0.0f}, true));
    g.strokePath (trace,
                  juce::PathStrokeType (1.7f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

juce::AffineTransform feedback (float turn, float zoom)
{
    const auto c = imageSize / 2.0f;
    return juce::AffineTransform::rotation (turn * juce::MathConstants<float>::halfPi, c, c)
        .scaled (1.0f + zoom, 1.0f + zoom, c, c);
}
} // namespace

// The one-pass fade and transform against the renderer's own fade, copy and high-quality transformed
// draw, over enough frames for the feedback to reach its steady brightness. The two round the
// bilinear sum at different steps (once, or after each axis), a step apart at most per frame; the
// feedback (the image drawn over itself) carries such a step into the next frames, where it grows
// to a few steps at the sharpest edges of the trace but stays bounded as the fade wears it away.
// The mean difference stays well under one step: no drift in brightness or hue.
TEST (FeedbackResamplerTest, FadeAndTransformMatchesTheRenderersDrawFrameAfterFrame)
{
    struct Case
    {
        float fade, turn, zoom;
        const char* name;
    };
    const Case cases[] = {{0.75f, 0.03f, 0.03f, "the scope's starting values"},
                          {0.9f, -0.04f, 0.1f, "slowest fade, widest zoom, turning back"},
                          {0.6f, 0.04f, -0.02f, "fastest fade, shrinking: the image's edge shows"},
                          {0.8f, 0.0f, 0.0f, "no turn or zoom"}};
    for (const auto& c : cases)
    {
        juce::Image reference (juce::Image::ARGB, imageSize, imageSize, true);
        juce::Image result (juce::Image::ARGB, imageSize, imageSize, true);
        juce::Image scratch (juce::Image::ARGB, imageSize, imageSize, false);
        const auto transform = feedback (c.turn, c.zoom);
        for (int frame = 0; frame < 30; ++frame)
        {
            reference.multiplyAllAlphas (c.fade);
            const auto copy = reference.createCopy();
            {
                juce::Graphics g (reference);
                g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
                g.drawImageTransformed (copy, transform);
            }
            FeedbackResampler::fadeAndTransform (result, scratch, c.fade, transform);
            strokeTrace (reference, frame);
            strokeTrace (result, frame);
        }
        const auto d = compare (reference, result);
        EXPECT_LE (d.largest, 16) << c.name;
        EXPECT_LT (d.mean, 0.5) << c.name;
    }
}

// The stretch rounds after each axis where the renderer rounds once: two steps apart at most.
TEST (FeedbackResamplerTest, StretchMatchesTheRenderersScaledDraw)
{
    juce::Image source (juce::Image::ARGB, imageSize, imageSize, true);
    for (int frame = 0; frame < 3; ++frame)
        strokeTrace (source, frame);
    struct Case
    {
        int width, height;
        const char* name;
    };
    const Case cases[] = {{411, 385, "the scope's inner area"}, {822, 770, "the same at twice the pixels"}};
    for (const auto& c : cases)
    {
        juce::Image reference (juce::Image::ARGB, c.width, c.height, true);
        juce::Graphics (reference).drawImage (source, reference.getBounds().toFloat());
        juce::Image result (juce::Image::ARGB, c.width, c.height, false);
        FeedbackResampler::stretch (source, result);
        const auto d = compare (reference, result);
        EXPECT_LE (d.largest, 2) << c.name;
        EXPECT_LT (d.mean, 0.1) << c.name;
    }
}
