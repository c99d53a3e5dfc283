#pragma once

#include "panels/PanelParameters.h"
#include "ui/BW_Slider.h"
#include "ui/BW_buttons.h"

#include <memory>

class Turntable;

/** The "Scratching" control of a deck, made for mapping MIDI to its widgets: a scratch strip
    on "freqTarget" along the left edge, knobs for "Friction" and "Sensitivity" and a "Touch"
    button. Holding the strip also holds "Touch" on.

    Message thread only. */
class tt_ScratchControl : public ColorShiftingComponent,
                          public juce::Button::Listener,
                          public juce::ChangeListener,
                          public juce::TooltipClient
{
public:
    static constexpr int initialWidth = 150, initialHeight = 200;
    static constexpr int stripWidth = 20;

    /** The panel of deck (not owned; null binds the widgets to placeholders). */
    explicit tt_ScratchControl (Turntable* deck);
    ~tt_ScratchControl() override;

    /** A press that starts on the strip turns "Touch" on (when it is not on already). */
    void mouseDown (const juce::MouseEvent& e) override;
    /** The release of a strip press turns "Touch" off (when it is not off already). */
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics&) override {}
    void resized() override;
    juce::String getTooltip() override;
    void buttonClicked (juce::Button*) override {}
    void buttonStateChanged (juce::Button*) override {}
    void changeListenerCallback (juce::ChangeBroadcaster*) override {}

    Turntable* const deck;
    /** The deck's parameters, with placeholders where it has none. */
    PanelParameters parameters;
    std::unique_ptr<BW_Slider> scratchStrip;
    std::unique_ptr<BW_Button> touchButton;
    std::unique_ptr<BW_Slider> frictionKnob, sensitivityKnob;

private:
    /** Sets "Touch" to x unless it holds x already. */
    void touch (float x);

    /** True from a press that started on the strip to its release. */
    bool stripHeld = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (tt_ScratchControl)
};
