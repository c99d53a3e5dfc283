#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "effects/OverdriveProcessor.h"
#include "style/ColorShiftingComponent.h"

#include <memory>

/** The overdrive's glowing output scope: the newest ringLength scope samples traced into a
    kept image whose old traces fade and drift at every repaint (50 ms timer), brighter and
    faster-fading with a louder signal. It drains the processor's scope queue in paint.

    Message thread only; the processor is not owned and must outlive the scope. */
class AmpOscScope : public ColorShiftingComponent, public juce::Timer
{
public:
    static constexpr int ringLength = 300;
    static constexpr int timerPeriodMs = 50;
    /** Below this width or height a resize keeps the image. */
    static constexpr int minimumImageSize = 50;

    explicit AmpOscScope (OverdriveProcessor* processor);
    ~AmpOscScope() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    /** Random walk of the drift and the fade wobble, then a repaint. */
    void timerCallback() override;

    /** Moves the queued values into the ring at writeIndex, which advances by the number read. */
    void drainQueue();
    /** The trace level L: the largest ring value (signed) limited to 0 .. 2. */
    float traceLevel() const;

    juce::Image image;
    float driftX = 0.0f, driftY = 0.0f, fadeWobble = 0.8f, step = 0.0f;
    /** The display ring and its next slot. */
    juce::Array<float> ring;
    int writeIndex = 0;

private:
    OverdriveProcessor* processor;
    std::unique_ptr<juce::Graphics> imageGraphics;
    juce::Random random;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AmpOscScope)
};
