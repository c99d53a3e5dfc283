/*
 * Builds the two-deck interface and lays it out. The constructor makes the cells from the
 * processor's decks, players and output node, and sets the size last, because that triggers
 * resized(), which dereferences them. A missing deck becomes null in deckOrNull, and makeDeckCell
 * then builds a cell without a host. resized() works out the layout from width and height alone.
 * Overlays opened by a click are tracked in openedOverlays, so that the destructor can delete
 * those still open.
 */
#include "app_main/GramoLuxUI.h"

#include "frame/Screen.h"
#include "frame/SettingsWindow.h"
#include "app_main/GramoLuxProcessor.h"
#include "globals/ColourIds.h"
#include "panels/MidiControlUI.h"
#include "panels/PadsContainer.h"
#include "panels/TTMixer.h"
#include "turntable/Turntable.h"
#include "turntable/TurntableEffectsHost.h"

GramoLuxUI::GramoLuxUI (GramoLuxProcessor* processorShown) : processor (processorShown)
{
    setName ("Gramo Lux");
    baseHueShift = -0.1f;
    saturationFactor = 1.09f;

    auto* deck1 = deckOrNull (0);
    auto* deck2 = deckOrNull (1);
    turntablesView = std::make_unique<TwoTurntablesLayout> (deck1, deck2);
    addAndMakeVisible (*turntablesView);
    juce::Array<SamplePlayer*> players;
    for (auto* player : processor->players)
        players.add (player);
    auto padsContainer = std::make_unique<PadsContainer> (players, padRows);
    addAndMakeVisible (*padsContainer);
    pads = std::move (padsContainer);
    loopRoll1 = makeDeckCell (deck1, "Loop Roll");
    cues1 = makeDeckCell (deck1, "Cues");
    deckControl1 = makeDeckCell (deck1, "Deck Control");
    effectsRack1 = makeDeckCell (deck1, "Effects Rack");
    loopRoll2 = makeDeckCell (deck2, "Loop Roll");
    cues2 = makeDeckCell (deck2, "Cues");
    deckControl2 = makeDeckCell (deck2, "Deck Control");
    effectsRack2 = makeDeckCell (deck2, "Effects Rack");
    mixer = std::make_unique<TTMixer> (processor->deckManager.get());
    addAndMakeVisible (*mixer);

    // Added after turntablesView, which covers the same corner, so the meter is painted in front
    // of it.
    outMeter = std::make_unique<AudioLevelIndicator> (&processor->outputNode, "out", true);
    addAndMakeVisible (*outMeter);
    // The bare meter: its volume slider and the slider's label stay hidden.
    if (outMeter->slider != nullptr)
        outMeter->slider->setVisible (false);
    if (outMeter->label != nullptr)
        outMeter->label->setVisible (false);

    vinylInButton.addListener (this);
    vinylInButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight |
                                     juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom);
    vinylInButton.setColour (gl::colourIds::baseColourId, juce::Colours::grey);
    vinylInButton.setAlwaysOnTop (true);
    // resized() leaves both buttons alone, so their sizes are set here.
    vinylInButton.setSize (70, 25);

    addAndMakeVisible (midiControlButton);
    midiControlButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    midiControlButton.setClickingTogglesState (true);
    midiControlButton.addListener (this);
    midiControlButton.setSize (60, 20);

    addAndMakeVisible (vinylInButton);
    setSize (defaultWidth, defaultHeight);
}

GramoLuxUI::~GramoLuxUI()
{
    // This body runs before the members are destroyed, so the overlays go while the cells still
    // exist. An overlay closed earlier has left a null entry, and deleting null does nothing.
    vinylInButton.removeListener (this);
    midiControlButton.removeListener (this);
    // An overlay's panel reads the decks, which go with the processor after this component.
    for (auto& overlay : openedOverlays)
        delete overlay.getComponent();
}

Turntable* GramoLuxUI::deckOrNull (int index) const
{
    auto* manager = processor->deckManager.get();
    return manager != nullptr ? manager->decks[index] : nullptr;
}

std::unique_ptr<ControlsContainer> GramoLuxUI::makeDeckCell (Turntable* deck, const char* control)
{
    auto cell = std::make_unique<ControlsContainer> (deck != nullptr ? deck->deckEffectsHost.get() : nullptr);
    cell->setControlToView (juce::String (control));
    // Links the child without taking ownership; the returned unique_ptr stays the sole owner.
    addAndMakeVisible (*cell);
    return cell;
}

void GramoLuxUI::resized()
{
    ColorShiftingComponent::resized();
    const int w = getWidth();
    const int h = getHeight();
    // Every place is computed here rather than read back from a cell: a cell may size itself
    // (a controls container to its list or view, the pads to fit), and must not move the others.
    const int topHeight = h / 5, rowHeight = h / 6;
    // At the default 860 x 650 the top strip is 130 high and a row 108, so mixerY is 130, padsY
    // 238 and lowerY 346.
    const int mixerY = topHeight, padsY = mixerY + rowHeight, lowerY = padsY + rowHeight;

    outMeter->setBounds (w - 46, 1, 6, 15);
    turntablesView->setBounds (0, 0, w, topHeight);
    const int mixerWidth = w / 3;
    mixer->setBounds (w / 3, mixerY, mixerWidth, rowHeight);

    const auto padsWidth = (float)w * 0.4f;
    pads->setBounds ((int)(((float)w - padsWidth) * 0.5f), padsY, (int)padsWidth, rowHeight);

    const int cuesWidth = (w - mixerWidth) / 2;
    cues1->setBounds (0, mixerY, cuesWidth, rowHeight);
    cues2->setBounds (w - cuesWidth, mixerY, cuesWidth, rowHeight);

    // The loop rolls share what the pads leave: at width 860 the pads take 344, and each loop roll
    // gets 258.
    const int loopWidth = (w - (int)padsWidth) / 2;
    loopRoll1->setBounds (0, padsY, loopWidth, rowHeight);
    loopRoll2->setBounds (w - loopWidth, padsY, loopWidth, rowHeight);

    const int deckWidth = (int)((float)loopWidth * 3.0f * 0.25f);
    // Three quarters of 258 is 193.5: the width is cut to 193, and this position, 860 - 193.5, to
    // 666.
    const int deckControl2X = (int)((float)w - (float)loopWidth * 0.75f);
    deckControl1->setBounds (0, lowerY, deckWidth, h / 4);
    deckControl2->setBounds (deckControl2X, lowerY, deckWidth, h / 4);

    // A rack spans from the deck control to the middle, 430 - 193 = 237. The right one is placed
    // back from deckControl2X, so it ends where deck control 2 begins.
    const int rackWidth = w / 2 - deckWidth;
    effectsRack1->setBounds (deckWidth, lowerY, rackWidth, h / 3);
    effectsRack2->setBounds (deckControl2X - rackWidth, lowerY, rackWidth, h / 3);
}

void GramoLuxUI::buttonClicked (juce::Button* button)
{
    if (button != &midiControlButton)
        return;
    // Closed overlays leave null entries; dropping them keeps the list from growing with every
    // click.
    openedOverlays.removeIf ([] (auto& overlay) { return overlay == nullptr; });
    auto* window = new SettingsWindow ("Midi Control", new MidiControlUI (&processor->deck (0)));
    // The SafePointer turns null when the overlay is deleted, so the destructor cannot delete it
    // twice.
    openedOverlays.add (new Screen (window, {}));
}
