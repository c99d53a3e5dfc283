#pragma once

#include "shared/SharedData.h"
#include "panels/ControlsContainer.h"
#include "panels/TwoTurntablesLayout.h"
#include "ui/LevelMeters.h"
#include "style/ColorShiftingComponent.h"

#include <memory>

class GramoLuxProcessor;
class Turntable;

/** The main processor's own interface, wrapped by the editor frame: the waveforms of both
    decks across the top fifth, the mixer flanked by the decks' cues, the pads flanked by the
    loop rolls, the deck controls at the outer edges with the effect racks between them, and
    a small output meter. The pads cell is the "Samplers" container over the processor's
    players, the turntables cell the two decks' waveforms, the mixer the deck manager's, and the
    deck cells are controls containers over the decks' hosts, each showing its named control.
    "Vinyl In" and "Midi Control" are made here and moved into the frame's toolbar by the
    editor's creation; "Midi Control" opens deck 1's MIDI set-up on an overlay, and overlays
    still open when the component goes are closed first. Message thread only. */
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
    /** The waveforms of deck 1 and deck 2. */
    std::unique_ptr<TwoTurntablesLayout> turntablesView;
    /** The "Samplers" pads over every player, in padRows rows. */
    std::unique_ptr<juce::Component> pads;
    std::unique_ptr<juce::Component> mixer;
    std::unique_ptr<ControlsContainer> effectsRack1, effectsRack2;
    std::unique_ptr<ControlsContainer> loopRoll1, loopRoll2;
    std::unique_ptr<ControlsContainer> deckControl1, deckControl2;
    std::unique_ptr<ControlsContainer> cues1, cues2;
    std::unique_ptr<AudioLevelIndicator> outMeter;
    juce::TextButton vinylInButton{"Vinyl In", "Vinyl"};
    juce::TextButton midiControlButton{"Midi Control", "Control the turntable with a midi platter"};

private:
    /** The overlays "Midi Control" opened; each deletes itself when closed. */
    juce::Array<juce::Component::SafePointer<juce::Component>> openedOverlays;

    /** Deck index of the processor, or null when it has no such deck. */
    Turntable* deckOrNull (int index) const;
    /** A controls container over deck's host (none without a deck) showing its control
        named control, added as a visible child. */
    std::unique_ptr<ControlsContainer> makeDeckCell (Turntable* deck, const char* control);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GramoLuxUI)
};
