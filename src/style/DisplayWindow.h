#pragma once

#include "ColorShiftingComponent.h"

/** A short message for the user: a small borderless window centred on the main display
    that shrinks towards its centre while fading out over two seconds, then deletes itself.
    It never takes mouse clicks or the keyboard focus.

    Nothing keeps a pointer to a message window: it deletes itself when its animation ends,
    or at shut-down if it is still fading then.
*/
class DisplayWindow : public ColorShiftingComponent, private juce::Timer, public juce::DeletedAtShutdown
{
public:
    /** Shows text in a new message window. Any thread except the audio thread: on the
        message thread the window is built at once, elsewhere one message is posted that
        builds and shows it on the message thread. Without a usable display the text goes
        to the log instead. */
    static void show (const juce::String& text);

    /** Builds the window for text and schedules its appearance; the flag has no effect.
        Message thread only (other threads use show); allocate with new and drop the
        pointer. */
    DisplayWindow (juce::String text, bool);
    ~DisplayWindow() override;

    void paint (juce::Graphics& g) override;

    /** Width of the window for a text of the given number of characters. */
    static int widthForCharacters (int numCharacters) noexcept { return 15 * numCharacters + 80; }
    static constexpr int windowHeight = 60;
    static constexpr int fadeMilliseconds = 2000;

private:
    void timerCallback() override;

    juce::String message;
    float tickCount = 0.0f;
    std::unique_ptr<juce::ComponentAnimator> animator;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DisplayWindow)
};
