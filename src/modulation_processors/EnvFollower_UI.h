#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "modulation_processors/Envelope_Follower.h"
#include "ui/BW_Slider.h"
#include "style/ColorShiftingComponent.h"

/** The scrolling history of an envelope follower's value: one bar per repaint, from -40 dB
    (empty) to 0 dB (full height), newest at the right. The history lives only in the image.
    Reads the processor's channelEnvelope; never writes to it. Message thread only. */
class EnvHistoryGraph : public ColorShiftingComponent, public juce::Timer
{
public:
    /** Repaint period, milliseconds. */
    static constexpr int timerPeriodMs = 40;
    static constexpr int imageWidth = 50, imageHeight = 100;

    explicit EnvHistoryGraph (EnvFollowerProcessor* processor);
    ~EnvHistoryGraph() override;

    void paint (juce::Graphics& g) override;
    void timerCallback() override { repaint(); }

    /** The height of a new bar as a fraction 0 .. 1 of the column, for an envelope value. */
    static float barFraction (double envelope) noexcept;

    juce::Image historyImage;

private:
    EnvFollowerProcessor* processor;
    std::unique_ptr<juce::Graphics> imageGraphics;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvHistoryGraph)
};

/** The envelope follower's editor: the history in the upper half, one knob per parameter
    in the lower half. The editor frame sizes it. Message thread only. */
class EnvFollowerUI : public ColorShiftingComponent
{
public:
    explicit EnvFollowerUI (EnvFollowerProcessor* processor);
    ~EnvFollowerUI() override;

    void paint (juce::Graphics&) override {}
    void resized() override;

    /** One per registered parameter, in parameter order. */
    juce::OwnedArray<BW_Slider> sliders;
    EnvHistoryGraph historyGraph;

private:
    EnvFollowerProcessor* processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvFollowerUI)
};
