/*
 * Paints a mirrored, log-scaled outline of the recorded bar and lays the slice and the read
 * position over it. Each timer tick repaints the whole view from the values the processor
 * publishes, so no drawing state is kept between ticks. Bar positions in samples become pixels
 * through the bar length derived from the shared tempo, metre and device rate.
 */
#include "effects/StutterViewer.h"

#include "globals/SharedTransport.h"
#include "ui/PanelPainting.h"
#include "style/Style.h"

#include <cmath>

StutterViewer::StutterViewer (GlitchProcessor* p) : processor (p)
{
    // paint() fills the whole area first, so nothing behind the view needs drawing.
    setOpaque (true);
    startTimer (timerPeriodMs);
}

StutterViewer::~StutterViewer()
{
    stopTimer();
}

// Takes the highest peak under the column and maps 2^-9 to 0 and 2^6 to 1; a peak of 1 gives 9 /
// 15 = 0.6. Quieter peaks end at 0, while the upper end is not limited.
float StutterViewer::columnLevel (int x, int w) const noexcept
{
    constexpr int cells = BarOverview::numCells;
    const int from = juce::jlimit (0, cells - 1, x * cells / w);
    // At least one cell is read even when the view has more columns than the bar has cells.
    const int to = juce::jlimit (from + 1, cells, (x + 1) * cells / w);
    float peak = 0.0f;
    for (int cell = from; cell < to; ++cell)
        peak = juce::jmax (peak, processor->barOverview.getPeak (0, cell));
    // Catches NaN as well as 0, for which the logarithm has no finite value.
    if (!(peak > 0.0f))
        return 0.0f;
    return juce::jmax (0.0f, (std::log2 (peak) + 9.0f) / 15.0f);
}

void StutterViewer::paintOutline (juce::Graphics& g, int w, int h) const
{
    const auto base = findColour (StyleSheet::darkColourId)
                          .withRotatedHue (0.1f)
                          .withBrightness (0.7f)
                          .withSaturation (0.7f);
    const float mid = (float)(h / 2);
    // The gradient runs from the right edge to the left, like the loop, so the stops come in
    // rising order: in a view 200 wide, x = 50 sits at 0.75.
    juce::ColourGradient gradient (base, (float)w, mid, base, 0.0f, mid, false);
    juce::Path path;
    path.startNewSubPath ((float)w, mid);
    for (int x = w - 2; x >= 1; --x)
    {
        const float level = columnLevel (x, w);
        // Darkens towards both sides: 1 in the centre, 0.5 at x = 50 of 200.
        const float shade = 1.0f - 2.0f * (float)std::abs ((int)((float)x - (float)w / 2.0f)) / (float)w;
        gradient.addColour (1.0 - (double)x / (double)w, base.withBrightness (0.2f + 0.8f * level)
                                                             .withRotatedHue (0.3f * (1.0f - level))
                                                             .withMultipliedBrightness (shade));
        path.lineTo ((float)x, mid - level * mid);
    }
    path.lineTo (0.0f, mid);
    juce::Path mirrored (path);
    mirrored.applyTransform (juce::AffineTransform::verticalFlip ((float)h));
    path.addPath (mirrored);
    g.setGradientFill (gradient);
    g.fillPath (path);
    // Keeps a line visible in silence. With an odd height it also fills the gap between the
    // halves: for h = 101 they end at 50 and 51.
    g.fillRect (0.0f, mid, (float)w, 1.0f);

    const auto c1 = base.withBrightness (1.0f).withSaturation (0.5f);
    const auto c2 = c1.withRotatedHue (0.15f).withMultipliedBrightness (0.4f);
    g.setGradientFill (juce::ColourGradient (c1, (float)w / 2.0f, mid, c2, (float)w / 4.0f, (float)h, true));
    g.strokePath (path, juce::PathStrokeType (1.5f));
}

void StutterViewer::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll (findColour (StyleSheet::darkColourId));
    // Also keeps w above 0 for the divisions in columnLevel() and paintOutline().
    if (w < minimumWidth || h < minimumHeight)
        return;
    paintOutline (g, w, h);

    const auto position = processor->sharedData->readPositionInfo();
    const double deviceRate = processor->sharedData->getSampleRate();
    const double barSamples = gl::samplesPerBar (position.bpm, position.timeSigNumerator, deviceRate);
    // In a bar of 96000 samples and a view 200 wide, sample 24000 lands at x = 50.
    const auto toX = [&] (double sample) { return (float)(sample / barSamples * (double)w); };
    const float xs = toX (processor->sliceStart.load (std::memory_order_relaxed));
    const float xe = toX (processor->sliceEnd.load (std::memory_order_relaxed));
    const auto fh = (float)h, fw = (float)w;
    if (h > 4)
    {
        g.setColour (findColour (StyleSheet::lightColourId));
        g.fillRect ((float)(int)xs, 2.0f, 1.0f, fh - 4.0f);
        g.fillRect ((float)(int)xe, 2.0f, 1.0f, fh - 4.0f);
    }
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8)0x99));
    // A slice that starts after it ends runs across the bar line, so the dimmed part is the single
    // stretch between: start 150 and end 50 dim 50 to 150.
    if (xs <= xe)
    {
        g.fillRect (0.0f, 0.0f, xs, fh);
        g.fillRect (xe, 0.0f, fw - xe, fh);
    }
    else
        g.fillRect (xe, 0.0f, xs - xe, fh);

    // Without a tempo or a device rate the read marker rests at the left edge.
    const bool running = position.bpm > 0.0 && deviceRate != 0.0;
    const float xp = running ? toX (processor->readPosition.load (std::memory_order_relaxed)) : 0.0f;
    if (h > 4)
    {
        g.setColour (findColour (StyleSheet::highlightColourId));
        g.fillRect ((float)(int)xp, 2.0f, 1.0f, fh - 4.0f);
    }

    // Painted after the slice and the markers, so that the shine and edges lie over them and the
    // label over everything.
    paintShine (g, this);
    paintLitEdges (g, this);
    g.setColour (findColour (StyleSheet::textColourId).withAlpha ((juce::uint8)0x99));
    g.setFont (juce::Font (12.0f, juce::Font::italic));
    g.drawText ("Input", 4, 2, 50, 12, juce::Justification::centredLeft, true);
}
