#pragma once

#include "panels/TT_DiscUI.h"
#include "panels/TT_FreqGraph.h"
#include "ui/BW_Slider.h"
#include "ui/BW_buttons.h"

#include <memory>

class Turntable;
class TurntableMidiAdaptor;

/** Draws a titled group bracket around the components first to last (children of the
    component g paints): a vertical and a horizontal line from the top-left corner, 4 pixels
    outside them, fading from first's text colour to last's, and title above the horizontal
    line in the same fade. Message thread. */
void paintGroup (juce::Graphics& g, juce::String title, juce::Component* first, juce::Component* last);

/** The "Scratch" panel that maps a MIDI platter to one deck: the deck's tracking mode
    ("Position" ticks or "Velocity" speed) with the learn buttons of the parameters that mode
    uses, the deck's disc and speed graph with its "Friction" and "Sensitivity", and the MIDI
    adaptor's control filter. A press on the scratch slider holds the deck's "Touch" until
    its release.

    Message thread only. The tracking mode, the filter switch and the tick learn live in the
    deck and its adaptor, written through their atomics. */
class TT_MidiAdaptorUI : public ColorShiftingComponent, public juce::Button::Listener, public juce::Timer
{
public:
    static constexpr int repaintMs = 50;
    /** The width of the friction and sensitivity sliders. */
    static constexpr int sideSliderWidth = 60;
    static constexpr const char* waitingText = "Waiting for Midi";

    /** The panel of deck (not null, not owned; outlives the panel). */
    explicit TT_MidiAdaptorUI (Turntable* deck);
    ~TT_MidiAdaptorUI() override;

    /** A press that began on the scratch slider itself sets "Touch" to 1. */
    void mouseDown (const juce::MouseEvent& e) override;
    /** The release of that press sets "Touch" to 0. */
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override { repaint(); }
    /** Shows or hides the filter controls at the panel's foot (shown at first). */
    void showFilterControls (bool shown);
    /** Mode buttons, learn buttons; then the mode toggles follow the deck and the panel is
        laid out again. */
    void buttonClicked (juce::Button* button) override;

    Turntable* const deck;
    TurntableMidiAdaptor* const adaptor;
    BW_Slider scratchSlider, frictionSlider, sensitivitySlider;
    std::unique_ptr<TT_DiscUI> disc;
    TT_FreqGraph speedGraph;
    juce::TextButton positionButton{"Position"}, velocityButton{"Velocity"};
    BW_Button tickForwardButton, tickBackButton;
    juce::TextButton touchLearn{"Learn"}, scratchLearn{"Learn"}, forwardLearn{"Learn"}, backLearn{"Learn"};
    juce::TextButton filterSwitch{"Control Filter"};
    BW_Slider filterFrequencyKnob, filterWidthKnob;
    BW_Button touchButton;

private:
    /** "Position" on exactly when the deck's mode is 1, "Velocity" the opposite. */
    void showMode();
    void writeTouch (float value);

    /** True from a press on the scratch slider to its release. */
    bool touchHeld = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TT_MidiAdaptorUI)
};
