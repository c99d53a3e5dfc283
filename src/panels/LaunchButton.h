#pragma once

#include "ui/BW_buttons.h"

#include <functional>

class SamplePlayer;

/** The large round button of a sample player's transport panel, bound to its "Launch"
    parameter: the face takes the player's state colour, blinks while a start, stop or
    recording waits for its moment, and shows an icon for what the player does. The shared
    icons are never recoloured; the tinted ones are drawn from copies.

    Message thread only. The launch state, flags and positions are the player's atomics. */
class LaunchButton : public BW_Button, public juce::Timer
{
public:
    /** Milliseconds since some fixed start; the blink's clock. */
    using Clock = std::function<juce::uint32()>;

    /** Binds the button to launch (the player's parameter 0) and listens to player. */
    LaunchButton (MidiParam* launch, SamplePlayer* player);
    ~LaunchButton() override;

    void paint (juce::Graphics& g) override;
    /** Repaints while the player waits (launch states 7 and 8), else stops. */
    void timerCallback() override;

    /** The icon for the player's state, tinted where the state asks for it. */
    juce::DrawablePath currentIcon() const;
    /** The face colour now, before the mouse-over brightening; starts the blink. */
    juce::Colour faceColour();
    /** The round outline of a w by h button. */
    static juce::Path outline (int w, int h);

    /** Replaces the blink's clock (juce::Time::getMillisecondCounter by default). */
    Clock clock;

    static constexpr int blinkTimerMs = 50;
    static constexpr juce::uint32 blinkPeriodMs = 300;

private:
    juce::WeakReference<SamplePlayer> player;
    juce::uint32 blinkStart = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LaunchButton)
};
