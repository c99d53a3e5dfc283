/*
 * Turns the values waiting in the processor's scope queue into a trace and strokes it over a
 * dimmed, shifted copy of the earlier ones, which leaves a trail. The timer only walks the drift
 * and fade values and asks for a repaint; paint does the rest in a fixed order: drain the queue
 * into the ring, build the path, measure the level, fade and move the image, stroke, then copy the
 * image to the screen. The image and the Graphics drawing into it are always replaced together.
 */
#include "effects/AmpOscScope.h"

#include "ui/PanelPainting.h"
#include "style/Style.h"

namespace
{
constexpr int initialWidth = 500, initialHeight = 100;
/** Empty sub-paths at +-pinnedExtent fix the trace's vertical range while values stay inside. */
constexpr float pinnedExtent = 1.1f;
constexpr float maximumLevel = 2.0f;
} // namespace

AmpOscScope::AmpOscScope (OverdriveProcessor* p)
    : image (juce::Image::ARGB, initialWidth, initialHeight, true), processor (p),
      imageGraphics (std::make_unique<juce::Graphics> (image)), random (juce::Time::currentTimeMillis())
{
    ring.insertMultiple (0, 0.0f, ringLength);
    setOpaque (true);
    startTimer (timerPeriodMs);
    driftX = (random.nextFloat() - 0.5f) * 3.0f;
    driftY = (random.nextFloat() - 0.5f) * 10.0f;
    fadeWobble = 0.8f;
    step = 10.0f * random.nextFloat();
}

AmpOscScope::~AmpOscScope()
{
    stopTimer();
}

void AmpOscScope::timerCallback()
{
    // step is drawn once per scope, from 0 up to 10, so at most driftX moves about 0.17 pixels a
    // tick and driftY 0.25.
    driftX += (random.nextFloat() - 0.5f) * step / 30.0f;
    driftY += (random.nextFloat() - 0.5f) * step / 20.0f;
    fadeWobble = juce::jlimit (0.0f, 1.0f, fadeWobble + (random.nextFloat() - 0.5f) * step / 20.0f);
    repaint();
}

void AmpOscScope::resized()
{
    if (getWidth() < minimumImageSize || getHeight() < minimumImageSize)
        return;
    // The Graphics draws into the image it was made for, so it is dropped first and made again for
    // the rescaled copy, which carries the trail over.
    imageGraphics.reset();
    image = image.rescaled (getWidth(), getHeight(), juce::Graphics::mediumResamplingQuality);
    imageGraphics = std::make_unique<juce::Graphics> (image);
}

void AmpOscScope::drainQueue()
{
    if (processor->scopeQueue.getNumReady() <= 0)
        return;
    const int read = processor->scopeQueue.writeToArray (&ring, writeIndex);
    // Wraps at the end: slot 290 plus 30 values read gives 320, so the next write starts at slot
    // 20.
    writeIndex = (writeIndex + read) % ringLength;
}

float AmpOscScope::traceLevel() const
{
    float level = ring[0];
    for (auto value : ring)
        level = juce::jmax (level, value);
    return juce::jlimit (0.0f, maximumLevel, level);
}

void AmpOscScope::paint (juce::Graphics& g)
{
    refreshColors();
    g.fillAll (findColour (StyleSheet::darkColourId));
    drainQueue();

    juce::Path trace;
    trace.startNewSubPath (0.0f, pinnedExtent);
    trace.startNewSubPath (0.0f, -pinnedExtent);
    // x is the slot number, not the age, so the seam between new and old samples wanders across
    // the trace.
    trace.startNewSubPath (0.0f, ring[0]);
    for (int i = 1; i < ringLength; ++i)
        trace.lineTo ((float)i, ring[i]);
    const float level = traceLevel();

    const auto bounds = trace.getBounds();
    // Both sizes are divisors below; the negated test also turns away a NaN height.
    if (bounds.getWidth() < 0.01f || !(bounds.getHeight() > 0.0f))
        return;
    {
        const auto w = (float)image.getWidth(), h = (float)image.getHeight();
        // Leaves a 5% margin above and below: at height 100 a range of 2.2 spans 90 pixels, with
        // zero at 50.
        trace.applyTransform (juce::AffineTransform::translation (-bounds.getX(), -bounds.getY())
                                  .scaled (w / bounds.getWidth(), 0.9f * h / bounds.getHeight())
                                  .translated (0.0f, 0.05f * h));

        // The factor stays within 0.3 to 0.9: wobble 0.8 gives 0.86 in silence and 0.46 at level
        // 2. Fading before the stroke leaves the new trace at full strength.
        image.multiplyAllAlphas (0.7f + 0.2f * fadeWobble - 0.2f * level);
        image.moveImageSection ((int)driftX, (int)driftY, 0, 0, image.getWidth(), image.getHeight());

        const auto brightness = 0.5f * level + 0.5f, saturation = 0.9f * level + 0.1f;
        const auto centre = findColour (StyleSheet::textColourId)
                                .withRotatedHue (0.35f * level)
                                .withBrightness (brightness)
                                .withSaturation (saturation);
        const auto edge = findColour (StyleSheet::baseColourId)
                              .withMultipliedBrightness (brightness)
                              .withSaturation (saturation);
        imageGraphics->setGradientFill (
            juce::ColourGradient (centre, w / 2.0f, h / 2.0f, edge, 0.0f, h / 2.0f, true));
        imageGraphics->strokePath (
            trace, juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }
    g.drawImageAt (image, 0, 0);
    paintShine (g, this);
    paintLitEdges (g, this);
}
