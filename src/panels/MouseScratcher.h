#pragma once

#include <juce_events/juce_events.h>

class Turntable;

/** Turns a view's drag position into a deck's scratch speed and writes it into the deck's
    "freqTarget" every tick. The owning view calls press, drag and release from its mouse
    handlers with a position that is 0 at the press point; 20 units between two moving drag
    events give speed 1. After the last movement the speed is held for idleTicksHeld ticks,
    then falls to 0. A scratcher destroyed while active releases its deck.

    Message thread only: the timer starts in the constructor and ticks there. */
class MouseScratcher : private juce::Timer
{
public:
    static constexpr int tickMilliseconds = 10;
    /** Drag units that give speed 1. */
    static constexpr double unitsPerSpeed = 20.0;
    /** Ticks without movement after which the speed becomes 0. */
    static constexpr int idleTicksHeld = 50;

    explicit MouseScratcher (Turntable* deckToDrive);
    ~MouseScratcher() override;

    /** Starts a scratch at position p: marks the deck mouse-scratched (with "Touch"). */
    void press (double p);
    /** Moves the scratch to position p; nothing when p is the current position. */
    void drag (double p);
    /** Ends the scratch: the deck is no longer mouse-scratched; "freqTarget" keeps its value. */
    void release();

    /** One tick: writes the speed into "freqTarget" when it differs, then counts the idle
        ticks. Only while a deck is set and the scratcher is active. */
    void timerCallback() override;

    /** The deck driven (may be null: nothing is written); the owning view may re-point it
        while inactive. */
    Turntable* deck = nullptr;
    bool active = false;
    double currentPosition = 0.0;
    double previousPosition = 0.0;
    double speed = 0.0;
    int idleTicks = 0;
};
