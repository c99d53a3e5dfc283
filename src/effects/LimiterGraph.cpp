/*
 * Paints the levels of the limiter's compressor, expander and gate in one of two views chosen by
 * the button. Each paint first drains the stages' queues into histories, then draws; the timer
 * asks for repaints only while the transport plays. paintScrolling keeps its picture between
 * frames, moving the old image along and adding the new curves, whereas paintTimeGraph redraws the
 * whole history. The two views number the queues differently, so an index into histories has to be
 * read with the table of the view at hand.
 */
#include "effects/LimiterGraph.h"

#include "style/Style.h"

#include <cmath>

// cadetblue, goldenrod and darkmagenta as literals: JUCE's named colours are statics of another
// file, whose initialisation is not ordered against this table's.
const std::array<juce::Colour, 3> LimiterGraph::CompColours{
    {juce::Colour (0xff5f9ea0), juce::Colour (0xffdaa520), juce::Colour (0xff8b008b)}};

namespace
{
/** Scroll step of the scrolling view per history value, horizontal and vertical. */
constexpr float scrollX = 0.995f, scrollY = 0.9995f;
/** Levels drawn: 0 dB at the top, this far below at the bottom. */
constexpr float levelSpan = 100.0f;

/** Four vertical bars rising from y = 20: the button's icon in colour. */
juce::DrawablePath barsIcon (juce::Colour colour)
{
    juce::Path bars;
    const float tops[] = {10.0f, 4.0f, 6.0f, 12.0f};
    for (int i = 0; i < 4; ++i)
    {
        const float x = 5.0f * (float)(i + 1);
        bars.addLineSegment ({x, 20.0f, x, tops[i]}, 2.0f);
    }
    juce::DrawablePath icon;
    icon.setPath (bars);
    icon.setFill (colour);
    return icon;
}

/** Closes path down to y = bottom: lines to (0, bottom) and (right edge of its bounds, bottom). */
void closeDownTo (juce::Path& path, float bottom)
{
    // The curves of the scrolling view end at x = 0, so the outline drops at the left, runs along
    // the bottom to the right edge and closes up to the curve's start.
    const float right = path.getBounds().getRight();
    path.lineTo (0.0f, bottom);
    path.lineTo (right, bottom);
    path.closeSubPath();
}
} // namespace

LimiterGraph::LimiterGraph (LimiterProcessor* p)
    : imageA (juce::Image::ARGB, initialImageSize, initialImageSize, true),
      imageB (juce::Image::ARGB, initialImageSize, initialImageSize, true), processor (p)
{
    // Opaque black, as the graph beneath: the pictures are drawn into each other every frame, and
    // translucent pixels would build up a little more each time.
    for (auto* image : {&imageA, &imageB})
        image->clear (image->getBounds(), juce::Colours::black);
    // Filled to full length at once, because paintTimeGraph reads every slot with getUnchecked.
    for (auto& h : histories)
        h.insertMultiple (0, 0.0f, historyLength);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);

    button.setClickingTogglesState (true);
    button.setTooltip ("Waveform View");
    button.setColour (juce::TextButton::buttonColourId, findColour (StyleSheet::baseColourId));
    const auto off = barsIcon (juce::Colours::gold.withMultipliedBrightness (0.5f));
    const auto on = barsIcon (juce::Colours::gold);
    button.setImages (&off, nullptr, nullptr, nullptr, &on);
    addAndMakeVisible (button);

    // Being opaque obliges paint to cover every pixel, which both views do by starting with
    // fillAll.
    setOpaque (true);
    startTimer (timerPeriodMs);
}

LimiterGraph::~LimiterGraph()
{
    stopTimer();
}

std::array<CompressorProcessor*, 3> LimiterGraph::stages() const
{
    // This order is also that of CompColours and of the time graph's bands from top to bottom; the
    // three must change together.
    return {&processor->compressorStage, &processor->expanderStage, &processor->gateStage};
}

void LimiterGraph::timerCallback()
{
    if (transport->readPositionInfo().isPlaying)
        repaint();
}

void LimiterGraph::resized()
{
    // Below this size the images keep their last dimensions, so they are not rescaled to nothing.
    if (getWidth() < minimumLayoutSize || getHeight() < minimumLayoutSize)
        return;
    button.setBounds (5, 5, 20, 20);
    imageA = imageA.rescaled (getWidth(), getHeight());
    imageB = imageB.rescaled (getWidth(), getHeight());
}

void LimiterGraph::paint (juce::Graphics& g)
{
    refreshColors();
    if (button.getToggleState())
        paintTimeGraph (g);
    else
        paintScrolling (g);
    paintVignette (g);
}

void LimiterGraph::paintThreshold (juce::Graphics& g, int stage, float top, float height)
{
    if (getWidth() <= 6)
        return;
    const auto* threshold =
        stages()[(size_t)stage]->getControlParameter (CompressorProcessor::thresholdIndex);
    const float position = threshold->convertTo0to1 (threshold->getPlainValue());
    // A position that is not finite counts as 0: jlimit lets NaN through, and converting NaN to
    // int is undefined.
    const float t = std::isfinite (position) ? juce::jlimit (0.0f, 1.0f, position) : 0.0f;
    // With top = 100 and height = 100, a position of 0.75 draws the line at y = 125.
    const int y = (int)(top + height * (1.0f - t));
    g.fillRect (3, y, getWidth() - 6, 1);
}

void LimiterGraph::paintVignette (juce::Graphics& g)
{
    // The final true makes the gradient radial: clear at the top left corner, black at the
    // distance of the bottom right one.
    g.setGradientFill (juce::ColourGradient (juce::Colours::transparentBlack, 0.0f, 0.0f,
                                             juce::Colours::black, (float)getWidth(), (float)getHeight(),
                                             true));
    g.fillAll();
}

void LimiterGraph::paintScrolling (juce::Graphics& g)
{
    const auto s = stages();
    auto& comp = *s[0];
    auto& expander = *s[1];
    auto& gate = *s[2];
    LockFreeQueue* queues[] = {&comp.detectorHistory, &comp.outputHistory,       &gate.detectorHistory,
                               &gate.outputHistory,   &expander.detectorHistory, &expander.outputHistory};
    // Read before the loop below drains the queues. This one count sets the steps for all six
    // curves and for the image, which keeps them aligned.
    const int n = comp.outputHistory.getNumReady();
    for (size_t k = 0; k < histories.size(); ++k)
    {
        const int count = queues[k]->writeToArray (&histories[k], 0);
        writePositions[k] = (writePositions[k] + count) % historyLength;
    }

    g.fillAll (juce::Colours::black);

    const float w = (float)imageA.getWidth(), h = (float)getHeight();
    const auto imageH = (float)imageA.getHeight();
    // One step moves a point 0.5 % of its remaining way to the right edge and 0.05 % of its way to
    // the bottom, so the picture slows down as it nears them.
    const juce::AffineTransform step (scrollX, 0.0f, (1.0f - scrollX) * w, 0.0f, scrollY,
                                      (1.0f - scrollY) * imageH);
    std::array<juce::Path, 6> curves;
    for (size_t k = 0; k < curves.size(); ++k)
    {
        auto& curve = curves[k];
        // Starting from the last point of the previous frame joins the new piece to the curve
        // already in the image.
        curve.startNewSubPath (lastPoints[k]);
        for (int r = n - 1; r >= 0; --r)
        {
            const float v = r < histories[k].size() ? histories[k].getUnchecked (r) : 0.0f;
            // Levels are in dB: with h = 200, -25 gives y = 50. Each point enters at the left edge
            // and is moved by the steps of those after it.
            lastPoints[k] = {0.0f, -h * v / levelSpan};
            curve.lineTo (lastPoints[k]);
            if (r > 0)
                curve.applyTransform (step);
        }
    }

    {
        juce::Graphics ig (imageB);
        // n values make n - 1 steps, so the old image moves exactly as far as the first point of
        // the new curves. With w = 400 and n = 11, a is 0.951 and a strip of about 19.6 pixels
        // opens at the left, which is blackened below.
        const float a = n > 0 ? std::pow (scrollX, (float)(n - 1)) : 1.0f;
        const float b = n > 0 ? std::pow (scrollY, (float)(n - 1)) : 1.0f;
        ig.drawImageTransformed (
            imageA, juce::AffineTransform (a, 0.0f, (1.0f - a) * w, 0.0f, b, (1.0f - b) * imageH));
        ig.setColour (juce::Colours::black);
        ig.fillRect (juce::Rectangle<float> (0.0f, 0.0f, (1.0f - a) * w, h));

        // Copied before the curves are closed, so that the green stroke follows the level alone
        // and not the sides and bottom of the area.
        const auto outputOfExpander = curves[5];
        for (const int k : {0, 1, 5, 4})
            closeDownTo (curves[(size_t)k], h);
        const juce::Colour fills[] = {CompColours[0].withAlpha ((juce::uint8)0x80),
                                      CompColours[2].withAlpha ((juce::uint8)0x80),
                                      CompColours[1].withAlpha ((juce::uint8)0x80), juce::Colours::black};
        // The order matters: the opaque black under curve 4, the expander's detector, goes on last
        // and hides the fills beneath it.
        const int order[] = {0, 1, 5, 4};
        for (int i = 0; i < 4; ++i)
        {
            ig.setColour (fills[i]);
            ig.fillPath (curves[(size_t)order[i]]);
        }
        ig.setColour (juce::Colours::green);
        ig.strokePath (outputOfExpander, juce::PathStrokeType (2.7f, juce::PathStrokeType::curved));
        ig.setColour (juce::Colours::green.withAlpha ((juce::uint8)0x80));
        ig.fillPath (curves[5]);
    }
    g.drawImageAt (imageB, 0, 0);
    {
        // Keeps this frame as the source for the next one; two images are used so that the scaled
        // drawing does not read from the image it writes to.
        juce::Graphics ag (imageA);
        ag.drawImageAt (imageB, 0, 0);
    }

    const float width = (float)getWidth();
    for (int stage = 0; stage < 3; ++stage)
    {
        g.setGradientFill (juce::ColourGradient (CompColours[(size_t)stage], 0.0f, 0.0f, juce::Colours::black,
                                                 width, 0.0f, false));
        paintThreshold (g, stage, 0.0f, h);
    }
}

void LimiterGraph::paintTimeGraph (juce::Graphics& g)
{
    g.fillAll (findColour (StyleSheet::darkColourId));

    const auto s = stages();
    // Listed stage by stage here, so k / 2 is the band, an even k a detector curve and an odd k an
    // output curve.
    LockFreeQueue* queues[] = {&s[0]->detectorHistory, &s[0]->outputHistory,   &s[1]->detectorHistory,
                               &s[1]->outputHistory,   &s[2]->detectorHistory, &s[2]->outputHistory};
    for (size_t k = 0; k < histories.size(); ++k)
        if (queues[k]->getNumReady() > 0)
        {
            const int count = queues[k]->writeToArray (&histories[k], writePositions[k]);
            writePositions[k] = (writePositions[k] + count) % historyLength;
        }

    const int w = getWidth(), h = getHeight();
    auto colour = CompColours[0];
    for (size_t k = 0; k < bandPaths.size(); ++k)
    {
        const int band = (int)k / 2;
        const int bandTop = band * h / 3;
        // With h = 300, band 1 runs from 100 to 196, and the area below, from 104 and 92 high,
        // ends on the same line.
        const int bandBottom = (band + 1) * h / 3 - 4;
        auto& path = bandPaths[k];
        path.clear();
        // These two lone points stretch the path's bounds to 0 .. 1, that is 0 to -100 dB. Without
        // them the fit below would scale each curve to its own extremes and the levels could not
        // be compared.
        path.startNewSubPath (0.0f, 0.0f);
        path.startNewSubPath (0.0f, 1.0f);
        const auto& history = histories[k];
        for (int j = 0; j < historyLength; ++j)
        {
            // Walks back from the slot before the write position. Adding twice the length keeps
            // the remainder from going negative: were the length 100, position 0 and j = 0 would
            // give 199 % 100 = 99.
            const int slot = (writePositions[k] - 1 - j + 2 * historyLength) % historyLength;
            const juce::Point<float> point ((float)j, -history.getUnchecked (slot) / levelSpan);
            if (j == 0)
                path.startNewSubPath (point);
            else
                path.lineTo (point);
        }
        const juce::Rectangle<float> area (4.0f, (float)(bandTop + 4), (float)(w - 8), (float)(h / 3 - 8));
        // A component too narrow or too low leaves no area to scale into.
        if (area.isEmpty())
            continue;
        path.applyTransform (path.getTransformToScaleToFit (area, false));

        // The first stage has no reset, so k = 0 and 1 are turned by 0.05 and 0.1 from its colour;
        // k = 3 and 5 are turned by 0.05 from theirs.
        if (k == 2)
            colour = CompColours[1];
        else if (k == 4)
            colour = CompColours[2];
        else
            colour = colour.withRotatedHue (0.05f);

        const auto gradient = [w] (juce::Colour inner, juce::Colour outer)
        {
            juce::ColourGradient fill (juce::Colours::transparentBlack, 0.0f, 0.0f,
                                       juce::Colours::transparentBlack, (float)w, 0.0f, false);
            // Both ends are transparent, so the curve fades in over the first tenth of the width
            // and out over the last four tenths.
            fill.addColour (0.1, inner);
            fill.addColour (0.6, outer);
            return fill;
        };
        const auto faded = colour.withAlpha ((juce::uint8)0x54);
        if (k % 2 == 0)
        {
            // Detector areas lie behind the output lines at a fifth of their opacity: alpha 255
            // becomes 51, and 0x54 (84) becomes 17.
            const auto fifth = [] (juce::Colour c) {
                return c.withAlpha (
                    (juce::uint8)juce::jmin (255, juce::roundToInt (0.2f * (float)c.getAlpha())));
            };
            // This path ends at the right, so it is closed from right to left, the reverse of
            // closeDownTo.
            path.lineTo ((float)w, (float)bandBottom);
            path.lineTo (0.0f, (float)bandBottom);
            path.closeSubPath();
            g.setGradientFill (gradient (fifth (colour), fifth (faded)));
            g.fillPath (path);
        }
        else
        {
            g.setGradientFill (gradient (colour, faded));
            g.strokePath (
                path, juce::PathStrokeType (1.3f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
        }
    }

    // Drawn after all the curves, so that no fill covers a threshold line.
    for (int stage = 0; stage < 3; ++stage)
    {
        g.setColour (CompColours[(size_t)stage]);
        paintThreshold (g, stage, (float)(stage * h / 3), (float)h / 3.0f);
    }
}
