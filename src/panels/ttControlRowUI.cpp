/*
 * Links a sample player to one of two decks and mirrors that link in a disc, two sliders and two
 * toggles. The player's linked-deck pointer is the one record of the link: a click changes it,
 * sends the player's change message and then calls refreshUI, which reads the pointer back and
 * rebinds the widgets. The toggles hold no choice of their own, so a link changed elsewhere shows
 * here only after another refreshUI.
 */
#include "panels/ttControlRowUI.h"

#include "globals/ColourIds.h"
#include "sampler/SamplePlayer.h"
#include "turntable/Turntable.h"
#include "turntable/TurntableManager.h"

namespace
{
// Gives a slider a parameter to point at before any deck is linked. The sliders receive raw
// pointers, so the placeholders are declared ahead of them in the class: built first, destroyed
// last.
std::unique_ptr<MidiParam> makePlaceholder (const char* name)
{
    ParameterSpec spec;
    spec.name = name;
    spec.defaultPosition = 0.0f;
    return std::make_unique<MidiParam> (spec);
}
} // namespace

ttControlRowUI::ttControlRowUI (SamplePlayer* p)
    : player (p), freqPlaceholder (makePlaceholder ("freq")),
      scratchPlaceholder (makePlaceholder ("scratch")), speedSlider (freqPlaceholder.get()),
      scratchSlider (scratchPlaceholder.get())
{
    jassert (player != nullptr);
    setName ("Turntable Link");
    for (auto* toggle : {&toggleI, &toggleII})
    {
        addAndMakeVisible (*toggle);
        toggle->setButtonText (toggle == &toggleI ? "I " : "II");
        toggle->addListener (this);
        toggle->setColour (juce::TextButton::buttonOnColourId, findColour (gl::colourIds::lightColourId));
        toggle->setColour (juce::TextButton::textColourOffId, findColour (gl::colourIds::textColourId));
        toggle->setColour (juce::TextButton::textColourOnId, findColour (gl::colourIds::baseColourId));
        toggle->setConnectedEdges (juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom);
    }
    addAndMakeVisible (speedSlider);
    addAndMakeVisible (scratchSlider);
    addAndMakeVisible (disc);
    speedSlider.setEnabled (false);
    scratchSlider.setEnabled (false);

    // Passing true also delivers the mouse events of the child widgets to this row.
    addMouseListener (this, true);
    setRepaintsOnMouseActivity (true);
    refreshUI();
    setSize (initialWidth, initialHeight);
}

ttControlRowUI::~ttControlRowUI()
{
    removeMouseListener (this);
    toggleI.removeListener (this);
    toggleII.removeListener (this);
}

juce::String ttControlRowUI::getTooltip()
{
    return "Turntable \nLink this item to a turntable and scratch it";
}

Turntable* ttControlRowUI::managerDeck (int index) const
{
    auto* manager = player->deckManager;
    return manager != nullptr ? manager->decks[index] : nullptr;
}

// Null both when nothing is linked and when the linked object is not a Turntable; refreshUI treats
// the two alike.
Turntable* ttControlRowUI::linkedTurntable() const
{
    return dynamic_cast<Turntable*> (player->linkedDeck.load());
}

void ttControlRowUI::resized()
{
    const int w = getWidth(), h = getHeight();
    disc.setBounds (0, 0, w / 2, h);
    // At the initial 130 by 100, x1 is 69 and c is 28: the sliders start at x 69 and 97, 50 high,
    // with the toggles under them from y 76 to 98.
    const int x1 = w / 2 + 4, c = w / 4 - 4;
    speedSlider.setBounds (x1, 0, c, h / 2);
    scratchSlider.setBounds (x1 + c, 0, c, h / 2);
    toggleI.setBounds (x1, h - 24, c, 22);
    toggleII.setBounds (x1 + c, h - 24, c, 22);
}

void ttControlRowUI::buttonClicked (juce::Button* button)
{
    Turntable* target = nullptr;
    if (button == &toggleI)
        target = managerDeck (0);
    else if (button == &toggleII)
    {
        target = managerDeck (1);
        if (target == nullptr)
            return;
    }
    else
        return;

    auto* linked = player->linkedDeck.load();
    // Pressing the button of the linked deck stores null; pressing the other one replaces the link
    // in a single store, without passing through an unlinked state.
    player->linkedDeck = linked != nullptr && linked == target ? nullptr : target;
    player->sendChangeMessage();
    refreshUI();
    repaint();
}

void ttControlRowUI::refreshUI()
{
    auto* deck = linkedTurntable();
    if (deck == nullptr)
    {
        speedSlider.setEnabled (false);
        scratchSlider.setEnabled (false);
        disc.setDeck (nullptr);
        disc.repaint();
        toggleI.setToggleState (false, juce::dontSendNotification);
        toggleII.setToggleState (false, juce::dontSendNotification);
        return;
    }

    // A deck that lacks the parameter leaves the slider on the one it already has.
    const auto bind = [deck] (BW_Slider& slider, int index, const char* name)
    {
        if (auto* p = deck->getControlParameter (index))
        {
            slider.setMidiParam (p);
            slider.setName (name);
            slider.showLabels();
        }
    };
    bind (scratchSlider, Turntable::freqTargetIndex, "Scratch");
    bind (speedSlider, Turntable::playSpeedIndex, "Speed");
    speedSlider.setEnabled (true);
    scratchSlider.setEnabled (true);
    disc.setDeck (deck);
    disc.repaint();
    auto* manager = deck->manager;
    // Compares against the linked deck's own manager, not the player's. A deck without a manager
    // lights neither toggle.
    const auto at = [manager, deck] (int i) { return manager != nullptr && manager->decks[i] == deck; };
    // dontSendNotification matters: a notifying change would come back as a click in buttonClicked
    // and switch the link again.
    toggleI.setToggleState (at (0), juce::dontSendNotification);
    toggleII.setToggleState (at (1), juce::dontSendNotification);
}
