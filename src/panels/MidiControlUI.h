#pragma once

#include "shared/SharedData.h"
#include "panels/TT_MidiAdaptorUI.h"
#include "ui/LevelMeters.h"

#include <functional>

class Turntable;
class TurntableMidiAdaptor;

/** One line showing the newest MIDI message the program received, or a dim "last message
    received" before any; repaints every 100 ms. It reads the shared history's newest-message
    word, never a ring entry the audio thread may be writing. Message thread only. */
class MidiMonitor : public juce::Component, public juce::Timer
{
public:
    static constexpr int repaintMs = 100;
    static constexpr const char* placeholderText = "last message received";

    MidiMonitor();
    ~MidiMonitor() override;

    /** The newest message's description; empty while none arrived. */
    juce::String getMessageText() const;

    void paint (juce::Graphics& g) override;
    void timerCallback() override { repaint(); }

    juce::SharedResourcePointer<MySharedData> sharedData;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiMonitor)
};

/** What the MIDI input panel asks of the system: whether the program runs as the standalone
    application, the names of the MIDI inputs in the system's order, and how a deck's adaptor
    is told to listen to one of them. Message thread. */
struct MidiInputSeam
{
    std::function<bool()> isStandalone;
    std::function<juce::StringArray()> inputNames;
    std::function<void (TurntableMidiAdaptor&, const juce::String&)> listenToDevice;

    /** The program's own answers. */
    static MidiInputSeam system();
};

/** The panel that connects MIDI platters to the decks: the platter set-up of its deck (and
    of any the owner appends, side by side), a printed guide to mapping a platter, the newest
    MIDI message with an activity light, an "Advanced" toggle that grows the panel to show the
    deck panels' control-filter row and, outside the standalone application, a device list
    through which the deck listens to one MIDI input directly. It keeps no state: the device
    choice lives in the deck's MIDI adaptor.

    Message thread only. */
class MidiControlUI : public ColorShiftingComponent,
                      public juce::Button::Listener,
                      public juce::ComboBox::Listener
{
public:
    static constexpr int panelWidth = 465, panelHeight = 424, advancedHeight = 474;
    /** Height of each deck panel, from y = 20. */
    static constexpr int deckPanelHeight = 430;
    /** Item ids of the device list; inputs follow from firstInputId in the system's order. */
    enum DeviceItem
    {
        allInputsId = 1,
        noInputsId = 2,
        firstInputId = 3
    };
    static constexpr const char* guideText =
        "You can scratch with midi platters by mapping the parameters here\n\n"
        "1. Map the 'touch' button by clicking learn and then lightly touching the platter\n\n"
        "2. While holding the platter down, map either:\n"
        "     - forward/back params for a position based controllers (most common)\n"
        "     - or the scratch param for controllers that use velocity tracking ";

    /** The panel of deck (not null, not owned; outlives the panel), 465 x 424, centred in its
        parent. */
    explicit MidiControlUI (Turntable* deck, MidiInputSeam seam = MidiInputSeam::system());
    ~MidiControlUI() override;

    /** Appends and shows the set-up panel of another deck (not null, not owned). */
    TT_MidiAdaptorUI* appendDeckPanel (Turntable* other);
    /** The title of the bracket around the monitor and the activity light. */
    juce::String getGroupTitle() const;

    void paint (juce::Graphics& g) override;
    void resized() override;
    /** "Advanced" lays the panel out again. */
    void buttonClicked (juce::Button* button) override;
    /** Outside the standalone application the device list's choice goes to the deck's adaptor. */
    void comboBoxChanged (juce::ComboBox* box) override;

    Turntable* const deck;
    juce::OwnedArray<TT_MidiAdaptorUI> deckPanels;
    juce::TextButton advancedButton{"Advanced"};
    std::unique_ptr<MidiLevelIndicator> activityLight;
    std::unique_ptr<MidiMonitor> monitor;
    juce::ComboBox deviceList;

private:
    MidiInputSeam seam;
    const bool standalone;
    juce::SharedResourcePointer<MySharedData> sharedData;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiControlUI)
};
