#pragma once

#include "panels/CueWaveform.h"
#include "ui/BW_buttons.h"

#include <memory>

class Turntable;

/** The "Cues" control of a deck: the cue waveform of the deck's current player over a row
    (or two) of eight cue buttons and eight clear buttons, bound to the deck's "Cue"<n> and
    "Clear Cue"<n>; it follows the deck to each new current player. A press anywhere in the
    panel focuses the deck.

    Message thread only. */
class tt_Cues : public ColorShiftingComponent,
                public juce::Button::Listener,
                public juce::ChangeListener,
                public juce::TooltipClient
{
public:
    /** Builds the panel over turntable (not null, not owned), 400 by 200. */
    explicit tt_Cues (Turntable* turntable);
    ~tt_Cues() override;

    void mouseEnter (const juce::MouseEvent&) override { repaint(); }
    void mouseExit (const juce::MouseEvent&) override { repaint(); }
    /** Aims the deck's manager's "focused turntable" and "focused item" at the deck. */
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override {}
    void focusGained (FocusChangeType) override { repaint(); }
    void focusLost (FocusChangeType) override { repaint(); }
    void resized() override;
    juce::String getTooltip() override;
    void buttonClicked (juce::Button*) override { refreshUI(); }
    /** The deck changed: follows its current player. */
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    /** Dark grey cue buttons for the current player's unset cues, the cue colour for the rest. */
    void refreshUI();

    static constexpr int numCues = 8;
    static constexpr int initialWidth = 400, initialHeight = 200;

    Turntable* const turntable;
    std::unique_ptr<CueWaveform> waveform;
    juce::OwnedArray<BW_Button> cueButtons, clearButtons;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (tt_Cues)
};
