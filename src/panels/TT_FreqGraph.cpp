/*
 * Copies a deck's speed history on a timer-driven repaint and draws it as a line with shading
 * towards the middle. The static layout does the fitting without touching the deck; paint draws
 * nothing when it returns empty paths.
 */
#include "panels/TT_FreqGraph.h"

#include "turntable/Turntable.h"
#include "style/Style.h"

#include <cmath>

TT_FreqGraph::TT_FreqGraph (Turntable* d) : deck (d)
{
    startTimer (repaintMs);
}

TT_FreqGraph::~TT_FreqGraph()
{
    stopTimer();
}

TT_FreqGraph::Geometry TT_FreqGraph::layout (const float* values, int count, float width, float height)
{
    Geometry g;
    if (count < 2 || width <= 0.0f || height <= 0.0f)
        return g;

    juce::Path line;
    // These two points have no segments and so draw nothing, but they stretch the path's bounds to
    // the minimum range.
    line.startNewSubPath (0.0f, -minimumRange);
    line.startNewSubPath (0.0f, minimumRange);
    line.startNewSubPath (0.0f, -values[0]);
    for (int i = 1; i < count; ++i)
        line.lineTo ((float)i, -values[i]);

    auto area = line;
    area.lineTo ((float)(count - 1), 0.0f);
    area.lineTo (0.0f, 0.0f);
    area.closeSubPath();

    const auto bounds = line.getBounds();
    if (!std::isfinite (bounds.getHeight()) || bounds.getHeight() <= 0.0f)
        return g;
    const auto fit = juce::AffineTransform::translation (-bounds.getX(), -bounds.getY())
                         .scaled (width / bounds.getWidth(), height / bounds.getHeight());
    area.applyTransform (fit);
    line.applyTransform (fit);
    g.line = std::move (line);
    g.area = std::move (area);
    // Speeds within the minimum range put zero halfway down. A peak of 3 makes the bounds -3 ..
    // 1.5, so in a graph 90 high zero lies at 3 * 90 / 4.5 = 60.
    g.zeroY = -bounds.getY() * height / bounds.getHeight();
    return g;
}

void TT_FreqGraph::paint (juce::Graphics& g)
{
    if (deck == nullptr)
        return;
    refreshColors();
    const int count = deck->copySpeedHistory (history.data());
    const float w = (float)getWidth(), h = (float)getHeight();
    const auto geometry = layout (history.data(), count, w, h);
    if (geometry.line.isEmpty())
        return;

    const auto c = findColour (StyleSheet::lightColourId).withRotatedHue (-0.04f).withBrightness (0.5f);
    g.setColour (c);
    g.strokePath (geometry.line, juce::PathStrokeType (1.0f));
    // Each pass shades one half: its colour fades out at mid-height and stays clear beyond it.
    for (const float edge : {0.2f, 0.8f})
    {
        g.setGradientFill (juce::ColourGradient (c.withAlpha ((juce::uint8)0x80), 0.0f, edge * h,
                                                 c.withAlpha (0.0f), 0.0f, h / 2, false));
        g.fillPath (geometry.area);
    }
}

void TT_FreqGraph::timerCallback()
{
    repaint();
}
