#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/AudioNode.h"
#include "core/InternalPlugin.h"
#include "ui/BW_Slider.h"
#include "style/ColorShiftingComponent.h"

#include <atomic>
#include <memory>

/** A stereo bar meter in decibels with a falling peak marker per channel. It reads either
    an AudioNode's measured levels or two levels its owner keeps, and may carry a parameter
    slider with a name label on top (a channel's fader over its meter).

    The levels are written by the audio thread and read here, lock-free, on the message
    thread; their owner keeps them alive as long as the meter. Message thread only. */
class AudioLevelIndicator : public ColorShiftingComponent, public juce::Timer
{
public:
    static constexpr int timerPeriodMs = 40;
    /** Height of the name label on top, pixels. */
    static constexpr int labelHeight = 20;

    /** The meter of a channel strip: the node's output levels of channels 0 and 1 (post) or
        its input levels, with a slider for the node's "Volume" over it. The label shows caption
        when given (a short form of name for a narrow meter), else name. */
    AudioLevelIndicator (AudioNode* node, juce::String name, bool post, juce::String caption = {});
    /** The meter of two linear levels (0 .. 1) that the caller owns. */
    AudioLevelIndicator (const std::atomic<float>* left, const std::atomic<float>* right);
    ~AudioLevelIndicator() override;

    /** Puts a linear slider for param (not owned) with a name label on the meter, replacing
        any earlier one; marks the value 0 as the parameter's zero position. With followRange
        the meter's scale becomes the parameter's current range. */
    void addSliderParam (MidiParam* param, bool followRange);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override { repaint(); }

    /** The normalised scale position 0 .. 1 of a linear level; silence for a level that is
        0, negative or not finite. */
    float positionOf (float level) const noexcept;

    /** The decibel range of the bars. */
    float scaleBottom = -80.0f, scaleTop = 6.0f;
    /** Peak-marker positions on the normalised scale. */
    double heldLeft = 0.0, heldRight = 0.0;
    std::unique_ptr<BW_Slider> slider;
    std::unique_ptr<NameAndValueLabel> label;

private:
    /** The current linear levels (0 without a source). */
    float readLevel (int channel) const noexcept;
    void paintChannel (juce::Graphics& g, float x, float n, double held, bool lightScheme);

    const std::atomic<float>* leftLevel = nullptr;
    const std::atomic<float>* rightLevel = nullptr;
    AudioNode* node = nullptr;
    bool postLevels = true;
    juce::String caption;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioLevelIndicator)
};

/** A column of dots that lights up with a processor's MIDI activity, 4 to 12 dots by the
    column's shape. Reads the processor's activity level lock-free. Message thread only. */
class MidiLevelIndicator : public ColorShiftingComponent, public juce::Timer
{
public:
    static constexpr int timerPeriodMs = 66;
    /** Below this activity the timer repaints only once, to clear the dots. */
    static constexpr float repaintThreshold = 0.05f;

    /** source is not owned and must outlive the indicator. */
    explicit MidiLevelIndicator (InternalPlugin& source);
    ~MidiLevelIndicator() override;

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    /** The number of dots for a size: height / width, 4 to 12. */
    static int dotCount (int width, int height) noexcept;

    /** 0 MIDI in, 1 MIDI out. */
    juce::uint8 channel = 0;

private:
    float activity() const noexcept;

    InternalPlugin& source;
    /** The activity the last paint showed. */
    float paintedLevel = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiLevelIndicator)
};
