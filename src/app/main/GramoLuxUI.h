#pragma once

#include "app/shared/SharedData.h"
#include "panels/ControlsContainer.h"
#include "panels/TwoTurntablesLayout.h"
#include "ui/LevelMeters.h"
#include "ui/style/ColorShiftingComponent.h"

#include <memory>

class GramoLuxProcessor;
class Turntable;

/** The main processor's own interface, wrapped by the editor frame: the waveforms of both
    decks across the top fifth, the mixer flanked by the decks' cues, the pads flanked by the
    loop rolls, the deck controls at the outer edges with the effect racks between them, and
    a small output meter. The deck cells are controls containers over the decks' hosts, each
    showing its named control once the host offers it; the mixer is a plain component named
    after its member until its panel exists. "Vinyl In" and "Midi Control" are made here and
    moved into the frame's toolbar by the editor's creation. Message thread only. */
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
    /** What "Midi Control" says until the MIDI set-up panel exists. */
    static constexpr const char* midiControlUnavailable = "Midi Control is not available yet.";

    /** processor (not owned) outlives the component. */
    explicit GramoLuxUI (GramoLuxProcessor* processor);
    ~GramoLuxUI() override;

    void resized() override;
    void mouseDrag (const juce::MouseEvent&) override {}
    /** "Vinyl In" does nothing; "Midi Control" says it is not available yet. */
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
    /** A plain cell named name, added as a visible child. */
    std::unique_ptr<juce::Component> makeCell (const char* name);
    /** Deck index of the processor, or null when it has no such deck. */
    Turntable* deckOrNull (int index) const;
    /** A controls container over deck's host (none without a deck) showing its control
        named control, added as a visible child. */
    std::unique_ptr<ControlsContainer> makeDeckCell (Turntable* deck, const char* control);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GramoLuxUI)
};
