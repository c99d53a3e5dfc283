/*
 * Draws a compressor's gain curve, a fading trail of its operating point and a bar for its current
 * gain, and lets a drag set threshold and ratio. The levels are read from the processor's atomics
 * at each paint and turned into decibels, then into fractions of a scale that runs from
 * scaleBottomDb to 0 dB. The trail lives in an image that outlasts a paint, with trailContext
 * drawing into it, so the context has to be dropped before the image is replaced.
 */
#include "effects/DynamicsCurveGraph.h"

#include "ui/PanelPainting.h"
#include "style/Style.h"

#include <cmath>

namespace
{
using C = CompressorProcessor;
constexpr double silenceDb = -100.0;
constexpr float dotDiameter = 7.0f;
constexpr float labelFontHeight = 9.0f;
/** Left edge of the gain bar's centre line, its top and the margin it keeps at the bottom. */
constexpr float barX = 12.0f, barTop = 5.0f, barMargin = 10.0f, barWidth = 10.0f;
} // namespace

DynamicsCurveGraph::DynamicsCurveGraph (CompressorProcessor* p)
    : trail (juce::Image::ARGB, initialTrailWidth, initialTrailHeight, true), processor (p)
{
    trailContext = std::make_unique<juce::Graphics> (trail);
    trailContext->fillAll (findColour (StyleSheet::darkColourId));
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    setOpaque (true);
    startTimer (timerPeriodMs);
}

DynamicsCurveGraph::~DynamicsCurveGraph()
{
    stopTimer();
    trailContext.reset();
}

double DynamicsCurveGraph::levelDb (float level) noexcept
{
    if (!std::isfinite (level) || level <= 0.0f)
        return silenceDb;
    return juce::jmax (20.0 * std::log10 ((double)level), silenceDb);
}

// The result is negative and finite in every case, which the callers rely on when they divide by
// it.
float DynamicsCurveGraph::scaleBottomDb() const
{
    if (auto* vo = processor->getControlParameter (C::thresholdIndex)->getParamObject())
        if (const float start = vo->getActiveSet().currentRange.start; std::isfinite (start) && start < 0.0f)
            return start;
    return (float)silenceDb;
}

// In pixels of the trail image, not of the component. With a scale bottom of -60, an input of -30
// dB lies halfway across and an output of -45 dB three quarters down. Nothing is clamped: an input
// of -100 dB falls left of the image.
juce::Point<float> DynamicsCurveGraph::operatingPoint() const
{
    const double s = scaleBottomDb();
    const double inDb = levelDb (processor->averageInputRms.load());
    const double outDb = levelDb (processor->reducedRms.load());
    return {(float)((inDb - s) / -s * trail.getWidth()), (float)(outDb / s * trail.getHeight())};
}

// 1 at unity gain, 0 at the scale's bottom: with a bottom of -60, a gain of 0.5 gives about 54 /
// 60 = 0.9. A gain above unity exceeds 1.
float DynamicsCurveGraph::gainFraction() const
{
    const double s = scaleBottomDb();
    return (float)((levelDb (processor->lastGain.load()) - s) / -s);
}

// Upward raises the threshold, rightward the ratio. The limits hold the values when a drag leaves
// the component, and the minimum size of 1 avoids a division by zero.
void DynamicsCurveGraph::setFromMouse (const juce::MouseEvent& e)
{
    const auto w = (float)juce::jmax (1, getWidth()), h = (float)juce::jmax (1, getHeight());
    processor->getControlParameter (C::thresholdIndex)
        ->updateValue (juce::jlimit (0.0f, 1.0f, 1.0f - (float)e.y / h), true, 0.0);
    processor->getControlParameter (C::ratioIndex)
        ->updateValue (juce::jlimit (0.0f, 1.0f, (float)e.x / w), true, 0.0);
}

void DynamicsCurveGraph::mouseDown (const juce::MouseEvent& e)
{
    // Both gestures open before the first value is sent, so the press itself belongs to them.
    for (int index : {(int)C::thresholdIndex, (int)C::ratioIndex})
        processor->getControlParameter (index)->beginGesture();
    setFromMouse (e);
}

void DynamicsCurveGraph::mouseDrag (const juce::MouseEvent& e)
{
    setFromMouse (e);
}

void DynamicsCurveGraph::mouseUp (const juce::MouseEvent&)
{
    for (int index : {(int)C::thresholdIndex, (int)C::ratioIndex})
        if (auto* p = processor->getControlParameter (index); p->getParamObject() != nullptr)
            p->endGesture();
}

void DynamicsCurveGraph::resized()
{
    // A very small component keeps its old image, which paintTrail stretches to fit.
    if (getWidth() < minimumTrailSize || getHeight() < minimumTrailSize)
        return;
    // The old context draws into the old image, so it goes first. Rescaling keeps the trail
    // painted so far.
    trailContext.reset();
    trail = trail.rescaled (getWidth(), getHeight());
    trailContext = std::make_unique<juce::Graphics> (trail);
}

void DynamicsCurveGraph::paintCurve (juce::Graphics& g, float w, float h)
{
    auto curve = processor->getGainCurve();
    const float box = C::curveBoxSize;
    // Leaves 4 pixels at the left, right and top and 12 at the bottom for a curve that fills its
    // box.
    curve.applyTransform (
        juce::AffineTransform::scale ((w - 8.0f) / box, (h - 16.0f) / box).translated (4.0f, 4.0f));

    const auto dark = findColour (StyleSheet::darkColourId);
    g.fillAll (dark);
    // Shifts the brightness by half and wraps it, so the curve stands out on light and dark themes
    // alike: 0.2 becomes 0.7, and 0.8 becomes 0.3.
    const auto curveColour = dark.withBrightness (std::fmod (dark.getBrightness() + 0.5f, 1.0f));
    juce::ColourGradient gradient (curveColour, w / 2.0f, h / 2.0f,
                                   curveColour.withRotatedHue (0.2f).withAlpha ((juce::uint8)0x33), 0.0f,
                                   0.0f, true);
    gradient.addColour (0.7, curveColour.withAlpha ((juce::uint8)0xCC));
    g.setGradientFill (gradient);
    g.strokePath (curve,
                  juce::PathStrokeType (1.3f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    paintShine (g, this);
}

void DynamicsCurveGraph::paintTrail (juce::Graphics& g, float w, float h)
{
    // Fades the older dots before the new one is drawn, so the trail's length follows the number
    // of paints, not elapsed time.
    trail.multiplyAllAlphas (trailFade);
    const auto dot = operatingPoint();
    const auto colour = findColour (StyleSheet::highlightColourId).withRotatedHue ((dot.x + dot.y) / 300.0f);
    const auto circle = juce::Rectangle<float> (dotDiameter, dotDiameter).withCentre (dot);
    trailContext->setColour (colour.withAlpha ((juce::uint8)0x80));
    trailContext->fillEllipse (circle);
    trailContext->setColour (colour);
    trailContext->drawEllipse (circle, 1.0f);

    g.drawImageTransformed (
        trail, juce::AffineTransform::scale (w / (float)trail.getWidth(), h / (float)trail.getHeight()));
}

void DynamicsCurveGraph::paintGainBar (juce::Graphics& g, float h)
{
    const float f = gainFraction();
    const auto colour = findColour (StyleSheet::highlightColourId).withRotatedHue (0.15f * f);
    // The bar hangs from the top and grows with gain reduction: at height 110 a fraction of 0.9
    // ends it at 5 + 0.1 * 100 = 15, and a fraction of 1 leaves it without length.
    const float bottom = barTop + (1.0f - f) * (h - barMargin);
    const auto topAlpha = (juce::uint8)juce::jmin (255, juce::roundToInt (colour.getAlpha() / 10.0));
    g.setGradientFill (
        juce::ColourGradient (colour.withAlpha (topAlpha), 0.0f, 0.0f, colour, 0.0f, h, false));
    g.drawLine (barX, barTop, barX, bottom, barWidth);
}

void DynamicsCurveGraph::paint (juce::Graphics& g)
{
    refreshColors();
    const auto w = (float)getWidth(), h = (float)getHeight();
    // paintCurve also fills the background, so it has to come before the trail, the bar and the
    // labels.
    if (getWidth() >= minimumCurveWidth)
        paintCurve (g, w, h);
    paintTrail (g, w, h);
    paintGainBar (g, h);

    g.setFont (labelFontHeight);
    g.setColour (findColour (StyleSheet::textColourId).withAlpha ((juce::uint8)0x80));
    g.drawText ("0", juce::Rectangle<float> (5.0f, 5.0f, 10.0f, 10.0f), juce::Justification::centredLeft);
    g.drawText ("-100 dB", juce::Rectangle<float> (5.0f, h - 15.0f, 30.0f, 10.0f),
                juce::Justification::centredLeft);
    g.drawText ("0", juce::Rectangle<float> (w - 12.0f, h - 15.0f, 10.0f, 10.0f),
                juce::Justification::centredLeft);
    paintLitEdges (g, this);
}
