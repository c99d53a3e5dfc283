/*
 * Builds the main processor's interface and places its parts by proportion. The constructor
 * creates every cell, the pads, the mixer and the meter from the processor's players, deck manager
 * and output node, then sets the size, which runs the layout for the first time. The layout works
 * from top to bottom, each row starting where an earlier one ended. Clicks on the MIDI button open
 * overlays, which the component tracks and deletes before the processor goes.
 */
#include "app/main/GramoLuxUI.h"

#include "app/frame/Screen.h"
#include "app/frame/SettingsWindow.h"
#include "app/main/GramoLuxProcessor.h"
#include "globals/ColourIds.h"
#include "panels/MidiControlUI.h"
#include "panels/PadsContainer.h"
#include "panels/TTMixer.h"

GramoLuxUI::GramoLuxUI (GramoLuxProcessor* processorShown) : processor (processorShown)
{
    setName ("Gramo Lux");
    baseHueShift = -0.1f;
    saturationFactor = 1.09f;

    turntablesView = makeCell ("turntablesView");
    juce::Array<SamplePlayer*> players;
    for (auto* player : processor->players)
        players.add (player);
    auto padsContainer = std::make_unique<PadsContainer> (players, padRows);
    addAndMakeVisible (*padsContainer);
    pads = std::move (padsContainer);
    loopRoll1 = makeCell ("loopRoll1");
    cues1 = makeCell ("cues1");
    deckControl1 = makeCell ("deckControl1");
    effectsRack1 = makeCell ("effectsRack1");
    loopRoll2 = makeCell ("loopRoll2");
    cues2 = makeCell ("cues2");
    deckControl2 = makeCell ("deckControl2");
    effectsRack2 = makeCell ("effectsRack2");
    mixer = std::make_unique<TTMixer> (processor->deckManager.get());
    addAndMakeVisible (*mixer);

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
    vinylInButton.setSize (70, 25);

    addAndMakeVisible (midiControlButton);
    midiControlButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    // The toggle state changes only the button's look here: buttonClicked does not read it, so
    // each click opens an overlay.
    midiControlButton.setClickingTogglesState (true);
    midiControlButton.addListener (this);
    midiControlButton.setSize (60, 20);

    addAndMakeVisible (vinylInButton);
    // Comes last because the size change calls resized at once, and that dereferences every cell,
    // the mixer, the pads and the meter.
    setSize (defaultWidth, defaultHeight);
}

GramoLuxUI::~GramoLuxUI()
{
    vinylInButton.removeListener (this);
    midiControlButton.removeListener (this);
    // An overlay's panel reads the decks, which go with the processor after this component.
    for (auto& overlay : openedOverlays)
        delete overlay.getComponent();
}

std::unique_ptr<juce::Component> GramoLuxUI::makeCell (const char* name)
{
    auto cell = std::make_unique<juce::Component> (name);
    addAndMakeVisible (*cell);
    return cell;
}

void GramoLuxUI::resized()
{
    // The order of the calls below matters, since later bounds are read from earlier ones. At 860
    // by 650 the turntables end at y 130, the mixer at 238 and the pads at 346.
    ColorShiftingComponent::resized();
    const int w = getWidth();
    const int h = getHeight();

    outMeter->setBounds (w - 46, 1, 6, 15);
    turntablesView->setBounds (0, 0, w, h / 5);
    mixer->setBounds (w / 3, turntablesView->getBottom(), w / 3, h / 6);

    const auto padsWidth = (float)w * 0.4f;
    pads->setBounds ((int)(((float)w - padsWidth) * 0.5f), mixer->getBottom(), (int)padsWidth, h / 6);

    // The cues share what the mixer leaves: at width 860 the mixer takes 286, so each side gets
    // (860 - 286) / 2 = 287.
    const int cuesWidth = (w - mixer->getWidth()) / 2;
    cues1->setBounds (0, turntablesView->getBottom(), cuesWidth, h / 6);
    cues2->setBounds (w - cuesWidth, turntablesView->getBottom(), cuesWidth, h / 6);

    const int loopWidth = (w - pads->getWidth()) / 2;
    loopRoll1->setBounds (0, mixer->getBottom(), loopWidth, h / 6);
    loopRoll2->setBounds (w - loopWidth, mixer->getBottom(), loopWidth, h / 6);

    // Three quarters of a loop roll's width. At width 860 the pads take 344, a loop roll 258 and a
    // deck control 193, cut down from 193.5.
    const int deckWidth = (int)((float)loopWidth * 3.0f * 0.25f);
    deckControl1->setBounds (0, loopRoll1->getBottom(), deckWidth, h / 4);
    deckControl2->setBounds ((int)((float)w - (float)loopWidth * 0.75f), loopRoll1->getBottom(), deckWidth,
                             h / 4);

    // Each rack fills the space from its deck control to the middle: 430 - 193 = 237 at width 860.
    const int rackWidth = w / 2 - deckControl1->getWidth();
    effectsRack1->setBounds (deckControl1->getRight(), pads->getBottom(), rackWidth, h / 3);
    effectsRack2->setBounds (deckControl2->getX() - rackWidth, pads->getBottom(), rackWidth, h / 3);
}

void GramoLuxUI::buttonClicked (juce::Button* button)
{
    if (button != &midiControlButton)
        return;
    // Drops the entries whose overlay has been deleted since, so the list does not grow with every
    // click.
    openedOverlays.removeIf ([] (auto& overlay) { return overlay == nullptr; });
    auto* window = new SettingsWindow ("Midi Control", new MidiControlUI (&processor->deck (0)));
    openedOverlays.add (new Screen (window, {}));
}
