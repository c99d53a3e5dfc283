#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The fading highlight over a layout cell: a tinted rounded frame whose level decays by
    0.92 per 66 ms tick until it reaches 0.05 or less, then stops. It never takes the mouse
    and stays in front of its siblings. Message thread. */
class HighlightAnimator : public juce::Component, public juce::Timer
{
public:
    HighlightAnimator();

    /** Starts a flash at level in colour; the timer then fades it out. */
    void flash (juce::Colour colour, float level);

    void paint (juce::Graphics& g) override;
    /** One decay step; repaints. */
    void timerCallback() override;

    float getLevel() const noexcept { return level; }

    /** The tick period of the fade. */
    static constexpr int tickMs = 66;

private:
    juce::Colour colour{juce::Colours::transparentBlack};
    float level = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HighlightAnimator)
};
