#pragma once

#include "app/shared/SharedData.h"
#include "ui/LevelMeters.h"
#include "ui/style/ColorShiftingComponent.h"

#include <memory>

class GramoLuxProcessor;

/** The main processor's own interface, wrapped by the editor frame: the waveforms of both
    decks across the top fifth, the mixer flanked by the decks' cues, the pads flanked by the
    loop rolls, the deck controls at the outer edges with the effect racks between them, and
    a small output meter. The pads cell is the "Samplers" container over the processor's
    players; the other deck and player cells are plain components named after their members
    until their panels exist. "Vinyl In" and "Midi Control" are made here and moved
    into the frame's toolbar by the editor's creation; "Midi Control" opens deck 1's MIDI
    set-up on an overlay, and overlays still open when the component goes are closed first.
    Message thread only. */
class GramoLuxUI : public ColorShiftingComponent,
                   public juce::Button::Listener,
                   public juce::Value::Listener,
                   public juce::ComboBox::Listener
{
public:
    static constexpr int defaultWidth = 860;
    static constexpr int defaultHeight = 650;
    /** Rows of the pads cell. */
    static constexpr int padRows = 2;

    /** processor (not owned) outlives the component. */
    explicit GramoLuxUI (GramoLuxProcessor* processor);
    ~GramoLuxUI() override;

    void resized() override;
    void mouseDrag (const juce::MouseEvent&) override {}
    /** "Vinyl In" does nothing; "Midi Control" opens a new overlay with a "Midi Control"
        window around a MidiControlUI for deck 1. */
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox*) override {}
    void valueChanged (juce::Value&) override {}

    //==============================================================================
    juce::SharedResourcePointer<MySharedData> sharedData;
    GramoLuxProcessor* processor;
    std::unique_ptr<juce::Component> turntablesView;
    /** The "Samplers" pads over every player, in padRows rows. */
    std::unique_ptr<juce::Component> pads;
    std::unique_ptr<juce::Component> mixer;
    std::unique_ptr<juce::Component> effectsRack1, effectsRack2;
    std::unique_ptr<juce::Component> loopRoll1, loopRoll2;
    std::unique_ptr<juce::Component> deckControl1, deckControl2;
    std::unique_ptr<juce::Component> cues1, cues2;
    std::unique_ptr<AudioLevelIndicator> outMeter;
    juce::TextButton vinylInButton{"Vinyl In", "Vinyl"};
    juce::TextButton midiControlButton{"Midi Control", "Control the turntable with a midi platter"};

private:
    /** The overlays "Midi Control" opened; each deletes itself when closed. */
    juce::Array<juce::Component::SafePointer<juce::Component>> openedOverlays;

    /** A plain cell named name, added as a visible child. */
    std::unique_ptr<juce::Component> makeCell (const char* name);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GramoLuxUI)
};
