#pragma once

#include "panels/TT_DiscUI.h"
#include "ui/BW_Slider.h"

#include <memory>

class SamplePlayer;
class Turntable;

/** The "Turntable Link" control of a sample player: two buttons that link the player to deck
    I or deck II of its deck manager (or unlink it), the linked deck's disc, and sliders for
    that deck's "Play Speed" and "Scratch". Unlinked, the disc is empty and the sliders are
    disabled on placeholders of the row's own.

    Message thread only. The link is the player's atomic linked-deck pointer; the player's
    next block takes it. */
class ttControlRowUI : public juce::Button::Listener, public juce::Component, public juce::TooltipClient
{
public:
    static constexpr int initialWidth = 130, initialHeight = 100;

    /** The row of player (not null, not owned; outlives the row). */
    explicit ttControlRowUI (SamplePlayer* player);
    ~ttControlRowUI() override;

    /** Switches the link: "Toggle I " to deck I or off, "Toggle II" to deck II or off (nothing
        at all without a second deck); then the player's change message and refreshUI. */
    void buttonClicked (juce::Button* button) override;
    void paint (juce::Graphics&) override {}
    void resized() override;
    juce::String getTooltip() override;
    void mouseDown (const juce::MouseEvent&) override {}
    void mouseUp (const juce::MouseEvent&) override {}

    /** Binds the disc and the sliders to the player's linked deck (or none) and shows which
        deck it is on the toggles. */
    void refreshUI();

    SamplePlayer* const player;
    TT_DiscUI disc{nullptr};
    std::unique_ptr<MidiParam> freqPlaceholder, scratchPlaceholder;
    BW_Slider speedSlider, scratchSlider;
    juce::TextButton toggleI{"Toggle I "}, toggleII{"Toggle II"};

private:
    /** Deck index of the player's manager, or null. */
    Turntable* managerDeck (int index) const;
    Turntable* linkedTurntable() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ttControlRowUI)
};
