/*
 * Builds, lays out and paints a MIDI set-up panel with one column per deck, and passes a device
 * choice to the adaptor of the deck it was constructed with. The constructor creates the children
 * and then sets the size, which triggers the first layout. The Advanced toggle and each appended
 * deck run that layout again, and the layout itself resizes the panel. Questions to the system go
 * through replaceable functions, while the monitor polls a shared MIDI word on a timer.
 */
#include "panels/MidiControlUI.h"

#include "globals/ColourIds.h"
#include "turntable/Turntable.h"
#include "turntable/TurntableMidiAdaptor.h"

MidiMonitor::MidiMonitor()
{
    startTimer (repaintMs);
}

MidiMonitor::~MidiMonitor()
{
    stopTimer();
}

juce::String MidiMonitor::getMessageText() const
{
    // The word is fetched once, so the test and the description concern the same message; 0 means
    // that none has arrived.
    const auto word = sharedData->getNewestMidiWord();
    return word != 0 ? MySharedData::unpackMidiWord (word).getDescription() : juce::String();
}

void MidiMonitor::paint (juce::Graphics& g)
{
    using namespace gl::colourIds;
    const auto light = findColour (lightColourId);
    g.setColour (light.withAlpha ((juce::uint8)0x80));
    g.fillAll();
    g.setColour (light);
    g.drawRect (getLocalBounds(), 2);

    const auto text = getMessageText();
    if (text.isEmpty())
    {
        g.setFont (juce::Font (12.0f, juce::Font::italic));
        g.setColour (findColour (textColourId).withAlpha ((juce::uint8)0x80));
        g.drawFittedText (placeholderText, getLocalBounds(), juce::Justification::centred, 1);
        return;
    }
    g.setColour (findColour (textColourId));
    g.drawFittedText (text, getLocalBounds(), juce::Justification::centred, 1);
}

//==============================================================================
MidiInputSeam MidiInputSeam::system()
{
    MidiInputSeam s;
    s.isStandalone = [] { return InternalPlugin::isStandaloneApplication(); };
    s.inputNames = []
    {
        juce::StringArray names;
        for (const auto& input : juce::MidiInput::getAvailableDevices())
            names.add (input.name);
        return names;
    };
    s.listenToDevice = [] (TurntableMidiAdaptor& adaptor, const juce::String& name)
    { adaptor.listenToDevice (name); };
    return s;
}

//==============================================================================
MidiControlUI::MidiControlUI (Turntable* d, MidiInputSeam inputSeam)
    : deck (d), seam (std::move (inputSeam)), standalone (seam.isStandalone())
{
    jassert (deck != nullptr);
    addAndMakeVisible (deviceList);
    deviceList.setTextWhenNothingSelected ("listen to device ...");
    deviceList.addItem ("all inputs", allInputsId);
    deviceList.addItem ("no inputs", noInputsId);
    // A preferred device that is not among the inputs leaves "all inputs" selected; if two inputs
    // share its name, the later one is selected.
    int selected = allInputsId;
    if (!standalone)
    {
        const auto names = seam.inputNames();
        const auto preferred = deck->midiAdaptor->getPreferredDevice();
        for (int j = 0; j < names.size(); ++j)
        {
            deviceList.addItem (names[j], firstInputId + j);
            if (names[j] == preferred)
                selected = firstInputId + j;
        }
    }
    // Selected silently and before the listener is attached, because opening the panel must not
    // count as a choice: with the preferred device absent, "all inputs" would otherwise be sent to
    // the adaptor.
    deviceList.setSelectedId (selected, juce::dontSendNotification);
    deviceList.addListener (this);
    deviceList.setTooltip ("Listen Directly to a midi device, bypassing the DAW");

    addAndMakeVisible (deckPanels.add (new TT_MidiAdaptorUI (deck)));

    activityLight = std::make_unique<MidiLevelIndicator> (*deck);
    activityLight->channel = 0;
    addAndMakeVisible (*activityLight);
    monitor = std::make_unique<MidiMonitor>();
    addAndMakeVisible (*monitor);

    addAndMakeVisible (advancedButton);
    advancedButton.setClickingTogglesState (true);
    advancedButton.addListener (this);
    advancedButton.setColour (gl::colourIds::lightColourId, juce::Colours::green);
    advancedButton.setAlwaysOnTop (true);
    // Must follow the creation of the monitor and the activity light, since setting the size calls
    // resized, which dereferences both.
    centreWithSize (panelWidth, panelHeight);
}

MidiControlUI::~MidiControlUI()
{
    advancedButton.removeListener (this);
    deviceList.removeListener (this);
}

TT_MidiAdaptorUI* MidiControlUI::appendDeckPanel (Turntable* other)
{
    auto* panel = deckPanels.add (new TT_MidiAdaptorUI (other));
    addAndMakeVisible (panel);
    // Adding a child leaves the panel's size unchanged, so the layout has to be run by hand; it
    // then widens the panel.
    resized();
    return panel;
}

juce::String MidiControlUI::getGroupTitle() const
{
    return standalone ? "Midi Input" : "Midi Direct (bypass DAW)";
}

void MidiControlUI::buttonClicked (juce::Button* button)
{
    if (button == &advancedButton)
        resized();
}

void MidiControlUI::comboBoxChanged (juce::ComboBox* box)
{
    // The adaptor receives the item's text, not its id, so the two fixed entries arrive as "all
    // inputs" and "no inputs".
    if (box == &deviceList && !standalone)
        seam.listenToDevice (*deck->midiAdaptor, deviceList.getText());
}

void MidiControlUI::resized()
{
    const int w = getWidth(), h = getHeight();
    const bool advanced = advancedButton.getToggleState();

    // Each further deck widens the panel by one deck column; the right-hand column (guide,
    // inputs, monitor) moves right by as much, so no deck covers it.
    const int b = (int)((float)panelWidth / 2.0f - 16.0f);
    // With two decks b and shift are 216 and the panel is 681 wide, so halfWidth is 232.5 and
    // column 448, clear of the second deck's right edge at 440.
    const int shift = b * juce::jmax (0, deckPanels.size() - 1);
    const float halfWidth = (float)(w - shift) / 2.0f;
    const int column = shift + (int)halfWidth;
    for (int i = 0; i < deckPanels.size(); ++i)
    {
        deckPanels[i]->setBounds (8 + i * b, 20, b, deckPanelHeight);
        deckPanels[i]->showFilterControls (advanced);
        if (deckPanels.size() == 1)
            deckPanels[i]->toBack();
    }

    const int y0 = h - 57;
    deviceList.setVisible (!standalone);
    deviceList.setBounds (column + 10, y0, (int)halfWidth - 14, 20);
    monitor->setBounds ((int)((float)shift + halfWidth + 8.0f), y0 + 24, (int)(halfWidth - 25.0f), 20);
    activityLight->setBounds (monitor->getRight() + 4, monitor->getY(), 5, 20);
    // Both cases give y = 400 at their final heights (474 - 74 and 424 - 24), so the button stays
    // put when toggled.
    advancedButton.setBounds (20, advanced ? h - 74 : h - 24, 70, 20);

    // A changed size makes this call resized again, and that nested pass replaces the bounds
    // computed above from the old size. It ends there, because the second pass asks for the size
    // the panel already has.
    centreWithSize (panelWidth + shift, advanced ? advancedHeight : panelHeight);
    advancedButton.toFront (false);
    repaint();
}

void MidiControlUI::paint (juce::Graphics& g)
{
    refreshColors();
    const int b = (int)((float)panelWidth / 2.0f - 16.0f);
    const int shift = b * juce::jmax (0, deckPanels.size() - 1);
    const int half = (getWidth() - shift) / 2;
    g.setColour (findColour (gl::colourIds::textColourId));
    const int x = shift + half + 20;
    // Skips the text layout when the area being repainted lies wholly to the left of the guide.
    if (x < g.getClipBounds().getRight())
        g.drawMultiLineText (guideText, x, 20, half - 30, juce::Justification::left);
    if (standalone)
        paintGroup (g, getGroupTitle(), monitor.get(), activityLight.get());
    else
        paintGroup (g, getGroupTitle(), &deviceList, activityLight.get());
}
