/*
 * Plots waiting stereo samples into an image that persists between paints, and lets the pointer
 * set two parameters. The timer merely requests repaints; paint() drains the queues, lets drift()
 * vary the feedback settings, dims the old trail, adds the new points and redraws the trail turned
 * and zoomed over itself. Each paint with enough samples therefore advances the animation. The
 * pointer handlers write the parameters and paint() reads them back for the ring, so the two share
 * no position of their own.
 */
#include "ui/Goniometer.h"

#include "ui/PanelPainting.h"
#include "style/Style.h"

#include <cmath>

namespace
{
float positionOf (const MidiParam* p)
{
    // A missing yParam reads as 0, which puts the ring on the bottom edge.
    if (p == nullptr || p->getParamObject() == nullptr)
        return 0.0f;
    return p->convertTo0to1 (p->getPlainValue());
}
} // namespace

Goniometer::Goniometer (LockFreeQueue* left, LockFreeQueue* right)
    : trailImage (juce::Image::ARGB, 400, 400, true), leftQueue (left), rightQueue (right)
{
    baseHueShift = 0.5f;
    saturationFactor = 1.4f;
    setOpaque (true);
    leftPoints.insertMultiple (0, 0.0f, 200);
    rightPoints.insertMultiple (0, 0.0f, 200);
    startTimer (timerPeriodMs);
}

Goniometer::~Goniometer()
{
    stopTimer();
}

void Goniometer::resized()
{
    // Rescaling keeps the trail already drawn. Below 100 pixels the old image stays, so its size
    // can differ from the component's; paint() plots by the image's own size.
    if (getWidth() >= 100 && getHeight() >= 100)
        trailImage = trailImage.rescaled (getWidth(), getHeight());
}

void Goniometer::setFromPointer (const juce::MouseEvent& e)
{
    // At least 1, so an empty component causes no division by zero. The vertical axis is flipped:
    // in a height of 200, y = 50 gives 1 - 0.25 = 0.75. Callers check xParam first.
    const auto w = (float)juce::jmax (1, getWidth()), h = (float)juce::jmax (1, getHeight());
    xParam->updateValue (juce::jlimit (0.0f, 1.0f, e.position.x / w), true, 0.0);
    if (yParam != nullptr)
        yParam->updateValue (juce::jlimit (0.0f, 1.0f, 1.0f - e.position.y / h), true, 0.0);
}

void Goniometer::mouseDown (const juce::MouseEvent& e)
{
    if (xParam == nullptr)
        return;
    // The gesture opens before the first value is set; mouseUp() closes it under the same
    // conditions, so the parameters must not be exchanged during a drag.
    for (auto* p : {xParam, yParam})
        if (p != nullptr && p->getParamObject() != nullptr)
            p->beginGesture();
    setFromPointer (e);
}

void Goniometer::mouseDrag (const juce::MouseEvent& e)
{
    if (xParam != nullptr)
        setFromPointer (e);
}

void Goniometer::mouseUp (const juce::MouseEvent&)
{
    for (auto* p : {xParam, yParam})
        if (p != nullptr && p->getParamObject() != nullptr)
            p->endGesture();
}

void Goniometer::drift()
{
    const auto position = transport->readPositionInfo();
    const auto numerator = position.timeSigNumerator;
    // With a numerator of 4, the settings move only during quarter notes 0, 4, 8 and so on:
    // position 5.7 truncates to 5 and returns. A numerator of 0 skips the modulo and drifts on
    // each call.
    if (numerator != 0 && ((long long)position.ppqPosition) % numerator != 0)
        return;
    auto& random = juce::Random::getSystemRandom();
    // A random walk with steps of at most 0.01 either way; the limit of 0.05 is 4.5 degrees once
    // multiplied by half pi.
    rotation = juce::jlimit (-0.05f, 0.05f, rotation + 0.01f - 0.02f * random.nextFloat());
    zoom = juce::jlimit (0.95f, 1.5f, zoom + 0.01f - 0.02f * random.nextFloat());
    fade = juce::jlimit (0.5f, 0.99f, fade + 0.05f - 0.1f * random.nextFloat());
}

void Goniometer::paint (juce::Graphics& g)
{
    if (leftQueue == nullptr || rightQueue == nullptr)
        return;
    const auto count = leftQueue->getNumReady();
    if (count < minimumSamples)
        return;
    if (leftPoints.size() < count)
    {
        leftPoints.resize (count);
        rightPoints.resize (count);
    }
    leftQueue->writeToArray (&leftPoints, 0);
    rightQueue->writeToArray (&rightPoints, 0);

    refreshColors();
    const auto w = getWidth(), h = getHeight();
    g.fillAll (findColour (StyleSheet::darkColourId));
    drift();
    // Dimmed before plotting, so new points start at full strength. At 0.75, fading alone leaves
    // about 42 % of the alpha after three paints.
    trailImage.multiplyAllAlphas (fade);

    const auto iw = trailImage.getWidth(), ih = trailImage.getHeight();
    const auto text = findColour (StyleSheet::textColourId);
    juce::Path trail;
    for (int i = 0; i < count; ++i)
    {
        auto sl = i < leftPoints.size() ? leftPoints.getUnchecked (i) : 0.0f;
        auto sr = i < rightPoints.size() ? rightPoints.getUnchecked (i) : 0.0f;
        // A NaN or infinity must not reach the integer conversion below; the pair is drawn at the
        // centre instead.
        if (!std::isfinite (sl) || !std::isfinite (sr))
            sl = sr = 0.0f;
        sl = juce::jlimit (-4.0f, 4.0f, sl);
        sr = juce::jlimit (-4.0f, 4.0f, sr);
        // A sample of 1 lies a quarter of the image from the centre: at a width of 400, 0.5 gives
        // 200 + 50 = 250.
        const auto px = iw / 2 + (int)(sl * (float)(iw / 4));
        const auto py = ih / 2 + (int)(sr * (float)(ih / 4));
        if (i == 0)
            trail.startNewSubPath ((float)px, (float)py);
        else
            trail.lineTo ((float)px, (float)py);

        const auto m = std::abs (sl) / 2.0f + std::abs (sr) / 2.0f;
        // Maps -100 .. 0 dB to 0 .. 1: a mean magnitude of 0.1 is -20 dB and gives 0.8. Zero skips
        // the logarithm.
        const auto db = m > 0.0f ? juce::jmax (20.0f * std::log10 (m), -100.0f) : -100.0f;
        const auto n = juce::jlimit (0.0f, 1.0f, (db + 100.0f) / 100.0f);
        // Samples beyond 2 in magnitude fall outside the image; the path still runs through them.
        if (juce::isPositiveAndBelow (px, iw) && juce::isPositiveAndBelow (py, ih))
            trailImage.setPixelAt (
                px, py,
                text.withRotatedHue (n / 2.0f).withSaturation (std::sqrt (n) * 0.6f + 0.4f).withAlpha (1.0f));
        // The mean moves per sample, not per paint: about 63 % of a step is reached after 250
        // samples.
        averageLevel = 0.996f * averageLevel + 0.004f * n;
    }

    {
        // This context ends with the block, so its drawing is finished before the image is painted
        // to the screen.
        juce::Graphics ig (trailImage);
        const auto a = averageLevel;
        const auto c =
            text.withRotatedHue (0.6f * a + 0.05f).withBrightness (0.75f * a + 0.25f).withSaturation (a);
        ig.setGradientFill (
            juce::ColourGradient (c.withAlpha ((juce::uint8)0xA8), (float)iw / 2.0f, (float)ih / 2.0f,
                                  c.withRotatedHue (0.1f).withAlpha ((juce::uint8)0x1A), 0.0f, 0.0f, true));
        ig.strokePath (trail,
                       juce::PathStrokeType (2.4f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));

        // The source must be a separate copy, because the transformed drawing overwrites the
        // pixels it would otherwise read.
        const auto copy = trailImage.createCopy();
        ig.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        const auto centre = juce::Point<float> ((float)iw / 2.0f, (float)ih / 2.0f);
        ig.drawImageTransformed (copy, juce::AffineTransform::rotation (
                                           rotation * juce::MathConstants<float>::halfPi, centre.x, centre.y)
                                           .scaled (zoom, zoom, centre.x, centre.y));
    }
    g.drawImageAt (trailImage, 0, 0);

    if (xParam != nullptr)
    {
        const auto u = positionOf (xParam), v = positionOf (yParam);
        g.setColour (findColour (StyleSheet::highlightColourId));
        g.drawEllipse (u * (float)w - 5.0f, (float)h - v * (float)h - 5.0f, 10.0f, 10.0f, 1.2f);
    }

    g.setColour (findColour (StyleSheet::lightColourId));
    g.setFont (juce::Font (12.0f, juce::Font::italic));
    g.drawText ("stereo", juce::Rectangle<int> (7, 7, w, 12), juce::Justification::centredLeft, true);
    paintShine (g, this);
    paintBevel (g, this, StyleSheet::lightColourId);
}
