#pragma once

#include "sampler/SamplePlayer.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The marker of one cue point of a sample player inside its waveform view: 20 pixels wide,
    placed over the cue's position in the view's window, dragged to move the cue and cleared
    with Delete or Backspace. Message thread only. */
class PositionIndicator : public juce::Component, public juce::KeyListener
{
public:
    PositionIndicator (SamplePlayer* player, int index);
    ~PositionIndicator() override;

    /** Places the marker over its cue within the window viewStart .. viewStart + viewLength of
        the parent, or hides it (cue unset, damaged, recording or outside the window). */
    void checkLocation (float viewStart, float viewLength);
    /** Moves the cue under the mouse; the player then sends a change message. */
    void mouseDrag (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    /** Delete or Backspace without modifiers unsets the cue; never consumes the key. */
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;
    using juce::Component::keyPressed;

    /** The cue's value, or -1 when it is unset, not finite, or outside 0 .. 1. */
    static float usableCue (float value) noexcept;

    /** The player; reads null once it is deleted. */
    const juce::WeakReference<SamplePlayer> player;
    const int index;
    static constexpr int markerWidth = 20;

private:
    float lastViewStart = 0.0f, lastViewLength = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PositionIndicator)
};
