#pragma once

#include "panels/MouseScratcher.h"
#include "style/ColorShiftingComponent.h"

class Turntable;

/** The platter of one deck: a disc that turns once per bar the deck travels, a ring of short
    spokes showing the levels of 0.75 bar around the play position, a needle pointing at the
    play position and a hub. Dragging on it scratches the deck, the drag scaled by the deck's
    "Sensitivity"; a press also aims the deck's manager's "focused turntable" and "focused
    item" at the deck. Without a deck it draws the disc, a resting needle and the hub and
    ignores the mouse.

    Message thread only. The bar phase is read through its atomic; the level array is
    refilled by the deck just before each paint reads it. */
class TT_DiscUI : public ColorShiftingComponent, public juce::Timer
{
public:
    static constexpr int repaintMs = 66;
    /** Bars the deck's level array spans for the ring. */
    static constexpr float ringBars = 3.0f;
    /** Level values (and spokes) per pixel of width. */
    static constexpr int spokesPerPixel = 4;

    /** The view of deck (not owned; may be null). */
    explicit TT_DiscUI (Turntable* deck);
    ~TT_DiscUI() override;

    /** Points the view and its scratcher at newDeck (may be null), ending a scratch of the
        previous deck first; the next paint and press use the new deck. */
    void setDeck (Turntable* newDeck);
    Turntable* getDeck() const noexcept { return deck; }

    /** The disc's square in a view of w by h. */
    static juce::Rectangle<float> discBounds (int w, int h);
    /** The needle's tip in a view of w by h at barPhase: straight down at 0, turning
        clockwise (left at 0.25). */
    static juce::Point<float> needleTip (int w, int h, float barPhase);
    /** The scratch position of a pointer offset (dx, dy) from the press point at the
        normalised sensitivity: rightwards and upwards forwards, twice the pixels at full
        sensitivity. */
    static double dragPosition (juce::Point<float> offset, float sensitivity);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void timerCallback() override { repaint(); }

    /** Drives the deck's "freqTarget"; always points at the view's deck. */
    MouseScratcher scratcher;

private:
    double dragPosition (const juce::MouseEvent& e) const;
    /** The deck's bar phase; 0 without a deck or for a phase that is not finite. */
    float barPhase() const;
    void paintRing (juce::Graphics& g, float angle);

    Turntable* deck = nullptr;
    /** True from a press that started a scratch to its release. */
    bool scratching = false;
    /** The levels the ring shows, copied from the deck's array. */
    juce::Array<float> levels;
    juce::Path spokes, outline;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TT_DiscUI)
};
