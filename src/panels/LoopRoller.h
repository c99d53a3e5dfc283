#pragma once

#include "ui/BW_Slider.h"
#include "ui/BW_buttons.h"

#include <memory>

class SamplePlayer;
class Turntable;

/** A row of loop-length cells from 1/64 bar to 16 bars, shifted by the arrow strips at either
    end. Pressing a cell switches its owner's "Slice Trigger" on and sets "Slice Length" to the
    cell's length; dragging picks other lengths; releasing the mouse switches the trigger off.
    The control keeps no state but the length of its leftmost cell.

    Message thread only. */
class TrackLoopControl : public juce::Component, public juce::ChangeListener
{
public:
    /** The row over length ("Slice Length", bars) and trigger ("Slice Trigger", 0 or 1);
        either may be null (no parameter: nothing is set). Neither is owned. */
    TrackLoopControl (MidiParam* length, MidiParam* trigger);
    ~TrackLoopControl() override;

    /** The cells of a row w pixels wide: how many, and how wide each is. */
    struct Cells
    {
        int count;
        float width;
    };
    static Cells cellsFor (int w) noexcept;
    /** The cell's text for a length in bars; empty for a length the row does not name. */
    static juce::String labelFor (float bars);

    /** The length of the leftmost cell, in bars (a power of two). */
    float getBaseLength() const noexcept { return baseLength; }
    /** The length cell k stands for: the base length times 2^k. */
    float cellLength (int k) const noexcept;

    void mouseMove (const juce::MouseEvent&) override { repaint(); }
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override { repaint(); }

    static constexpr float shortestLength = 0.015625f, longestLength = 16.0f;
    /** Width of each arrow strip. */
    static constexpr int arrowWidth = 10;
    static constexpr int maxCells = 11, cellPixels = 30;

private:
    /** The cell index under x, truncated; into the row's cells when clampToRow. */
    int cellAt (int x, bool clampToRow) const noexcept;
    /** base × 2^k limited to the length parameter's range. */
    float limitedLength (int k) const noexcept;

    MidiParam* const lengthParam;
    MidiParam* const triggerParam;
    float baseLength = shortestLength;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrackLoopControl)
};

/** The deck's play-speed slider ("Play Speed", dragged by height) over a bar from its middle
    that shows the deck's actual speed: downwards when faster than normal, upwards when
    slower, coloured from violet by the speed. Repaints every repaintMs.

    Message thread only; the speed ("FreqShift") is read from its atomic. */
class PlaySpeedControl : public BW_Slider
{
public:
    /** The slider on playSpeed (not null) for deck (may be null: no bar); neither owned. */
    PlaySpeedControl (MidiParam* playSpeed, Turntable* deck);

    /** The deviation from normal speed a "FreqShift" of speed gives: speed − 1 limited to
        ±16, 0 (no bar) when it is not finite. */
    static float speedOffset (float speed) noexcept;
    /** The height at which the bar for offset e ends in a slider h high. */
    static int barEnd (float e, int h) noexcept;
    /** The bar's colour for offset e. */
    static juce::Colour barColour (float e);

    void paint (juce::Graphics& g) override;
    void timerCallback() override { repaint(); }

    static constexpr int repaintMs = 100;

    Turntable* const deck;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlaySpeedControl)
};

/** A strip that compares the deck's place in its bar with the master bar: a bar from the
    middle, to the right when the deck is ahead, to the left when behind, none when they
    agree within a hundredth of a bar; ticks at the quarters. Repaints every repaintMs.

    Message thread only; the bar phase and the shared position are read lock-free. */
class PhaseMonitor : public ColorShiftingComponent, public juce::Timer
{
public:
    /** The strip for deck (may be null: the strip shows no bar); not owned. */
    explicit PhaseMonitor (Turntable* deck);
    ~PhaseMonitor() override;

    /** The value shown for a deck at deckPhase (0 .. 1 of its bar) against a master at
        beats within bars of beatsPerBar: their difference in (0, 1], or 0.5 (no bar) within
        0.01 of agreement. A beat count of 0 or less counts as 4; a position or phase that is
        not finite gives no bar. */
    static float shownPhase (float deckPhase, double beats, int beatsPerBar) noexcept;

    void paint (juce::Graphics& g) override;
    void timerCallback() override { repaint(); }

    static constexpr int repaintMs = 100;

    Turntable* const deck;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PhaseMonitor)
};

/** The "Loop Roll" control of a sample player or a deck: a row of loop-length cells that roll
    the owner's loop while held, a length slider and a roll button, a tall speed slider and a
    small slider at its foot. The deck form adds the phase strip above the row and shows the
    deck's actual speed in its speed slider. Every action is a change of one of the owner's
    parameters; the panel owns nothing of the owner and keeps nothing.

    Message thread only. */
class LoopRoller : public ColorShiftingComponent, public juce::TooltipClient
{
public:
    /** The player form over player (not null, not owned), 350 by 200. */
    explicit LoopRoller (SamplePlayer* player);
    /** The deck form over deck (not null, not owned), 350 by 200. */
    explicit LoopRoller (Turntable* deck);
    ~LoopRoller() override;

    void paint (juce::Graphics&) override { refreshColors(); }
    void resized() override;
    juce::String getTooltip() override;

    static constexpr int initialWidth = 350, initialHeight = 200;

    /** The owner: one of the two is set. */
    SamplePlayer* const player;
    Turntable* const deck;
    /** Deck form only. */
    std::unique_ptr<PhaseMonitor> phaseMonitor;
    std::unique_ptr<TrackLoopControl> loopControl;
    std::unique_ptr<BW_Slider> speedSlider;
    BW_Slider smallSlider, lengthSlider;
    BW_Button rollButton;
    /** Built and set up but never shown. */
    BW_Button syncButton, slipButton;

private:
    /** The owner's parameters the widgets bind to. */
    struct Bindings
    {
        MidiParam &small, &length, &roll, &sync, &slip;
    };
    static Bindings bindingsOf (SamplePlayer& player);
    static Bindings bindingsOf (Turntable& deck);
    /** The widgets both forms bind, and the panel's name and mouse set-up. */
    LoopRoller (SamplePlayer* player, Turntable* deck, Bindings bindings);
    /** Adds speed as the speed slider, then the rest of the widgets both forms show. */
    void addWidgets (std::unique_ptr<BW_Slider> speed);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoopRoller)
};
