#pragma once

#include "turntable/VinylAdaptor.h"
#include "style/ColorShiftingComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class Turntable;

/** A deck's control signal for staff: the last timecode block as an L/R scope (the two
    channels against each other, a circle for a clean carrier, and over time), the decoded
    speed, whether the record is down, and the MIDI platter's speed. It takes a snapshot
    every 100 ms; "done" closes it (a view on the desktop is then deleted, since nobody else
    holds it).

    Message thread only. The deck may go away first: the view then shows nothing more. */
class TurntableDebugView : public ColorShiftingComponent, public juce::Button::Listener, private juce::Timer
{
public:
    static constexpr int refreshMs = 100;

    explicit TurntableDebugView (Turntable& deck);
    ~TurntableDebugView() override;

    void paint (juce::Graphics& g) override;
    void buttonClicked (juce::Button* button) override;

    /** Takes the deck's latest values (the timer does this every 100 ms). */
    void refresh();

    juce::TextButton doneButton{"done"};

private:
    void timerCallback() override;
    void close();

    juce::WeakReference<Turntable> deck;
    std::array<float, VinylAdaptor::scopeCapacity> left{}, right{};
    int scopeSize = 0;
    float speed = 0.0f, level = 0.0f, platterSpeed = 0.0f;
    bool recordDown = false, vinylOn = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TurntableDebugView)
};
