#pragma once

#include "panels/PanelParameters.h"
#include "panels/TT_DiscUI.h"
#include "panels/TT_FreqGraph.h"
#include "ui/BW_buttons.h"

#include <memory>

class MySharedData;
class Turntable;

/** The deck's play button: a rounded body in the deck's colours whose rim and icon are green
    with the play icon while "Play" is on and olive with the pause icon while it is off. Each
    click toggles "Play". When "Play" changes the icon shown is stored in its value object, so
    every view of the parameter shows the same one. Message thread only. */
class TT_PlayPauseButton : public BW_Button
{
public:
    /** Binds the button to the deck's "Play" (not null, not owned); no edge joins a
        neighbour. */
    explicit TT_PlayPauseButton (MidiParam* play);
    ~TT_PlayPauseButton() override;

    /** The closed outline of a w by h button: the rectangle (1, 1) to (w - 1, h - 1) with its
        corners rounded, except those where a connected edge (JUCE's flags) meets. */
    static juce::Path outline (int w, int h, int connectedEdges);
    /** The square the icon is stretched into. */
    static juce::Rectangle<int> iconSquare (int w, int h);

    /** Whether "Play" is on. */
    bool isPlaying() const;
    /** Green while playing, olive while stopped, turned by the button's place. */
    juce::Colour stateColour() const;
    /** The style's play icon while playing, its pause icon while stopped; null without the
        program's style. */
    const juce::DrawablePath* currentIcon() const;

    void paint (juce::Graphics& g) override;

private:
    /** The hue turn of the button's place in its parent. */
    float placeShift() const;
    void storeIcon();

    std::unique_ptr<ParameterFollower> playFollower;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TT_PlayPauseButton)
};

/** Three centred text rows over the deck control panel. Message thread only. */
class TT_Info : public ColorShiftingComponent, public juce::Timer
{
public:
    /** The rows of an info h pixels high. */
    struct Rows
    {
        /** Distance from one row's top to the next. */
        int pitch;
        int rowHeight;
        float fontHeight;
        /** The first row's top. */
        int top;
    };

    static constexpr int repaintMs = 100;

    /** The info of deck (not owned; may be null). */
    explicit TT_Info (Turntable* deck);
    ~TT_Info() override;

    static Rows rowsFor (int h);

    void paint (juce::Graphics& g) override;
    void timerCallback() override { repaint(); }

    Turntable* const deck;

private:
    std::unique_ptr<juce::SharedResourcePointer<MySharedData>> shared;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TT_Info)
};

/** The "Deck Control" panel of a deck: play, sync and sync-lock buttons, the deck's disc,
    its speed graph and the info rows. A press anywhere in it, a button included, aims the
    deck's manager's "focused turntable" and "focused item" at the deck.

    Message thread only. */
class DeckControl : public ColorShiftingComponent,
                    public juce::Button::Listener,
                    public juce::ChangeListener,
                    public juce::TooltipClient
{
public:
    static constexpr int initialWidth = 250, initialHeight = 200;

    /** The panel of deck (not owned; null gives placeholders and a still disc). */
    explicit DeckControl (Turntable* deck);
    ~DeckControl() override;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    /** Aims the deck's manager's handles at the deck. */
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics&) override {}
    void focusGained (FocusChangeType) override { repaint(); }
    void focusLost (FocusChangeType) override { repaint(); }
    void resized() override;
    juce::String getTooltip() override;
    void buttonClicked (juce::Button*) override {}
    void changeListenerCallback (juce::ChangeBroadcaster*) override {}

    Turntable* const deck;
    /** The deck's parameters, with placeholders where it has none. */
    PanelParameters parameters;
    TT_PlayPauseButton playButton;
    BW_Button syncButton, slipButton;
    TT_DiscUI disc;
    TT_Info info;
    TT_FreqGraph speedGraph;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeckControl)
};
