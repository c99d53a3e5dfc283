/*
 * Shows the cues of a deck's current player as a waveform above paired cue and clear buttons. The
 * buttons are bound once to the deck's parameters and stay so; what changes is the player, which
 * each deck change message hands to the waveform before the buttons are recoloured from its cue
 * points. The player is read afresh from the deck's atomic each time and may be null.
 */
#include "panels/tt_Cues.h"

#include "sampler/SamplePlayer.h"
#include "turntable/Turntable.h"
#include "turntable/TurntableEffectsHost.h"

tt_Cues::tt_Cues (Turntable* t) : turntable (t)
{
    jassert (turntable != nullptr);
    setName ("Cues");
    setComponentID ("Cues" + juce::String (turntable->getDeckIndex()));
    setFocusContainerType (FocusContainerType::focusContainer);
    setWantsKeyboardFocus (true);
    setRepaintsOnMouseActivity (true);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    addMouseListener (this, true);

    auto* player = turntable->currentPlayer.load();
    waveform = std::make_unique<CueWaveform> (player);
    addAndMakeVisible (*waveform);
    for (int n = 0; n < numCues; ++n)
    {
        // The array owns the button and add returns it. Button n relies on the cue parameters
        // lying in sequence from firstCueIndex, as the clear parameters do from theirs.
        addAndMakeVisible (
            cueButtons.add (new BW_Button (&turntable->parameter (Turntable::firstCueIndex + n))));
        addAndMakeVisible (
            clearButtons.add (new BW_Button (&turntable->parameter (Turntable::firstClearCueIndex + n))));
    }
    if (player != nullptr)
        waveform->setSamplePlayer (player);
    // Registered once the waveform and all buttons exist, since the callback and refreshUI index
    // them without checks. setSize comes last for the same reason: it runs resized.
    turntable->addChangeListener (this);
    refreshUI();
    setSize (initialWidth, initialHeight);
}

tt_Cues::~tt_Cues()
{
    // Stops deck messages before the widgets they would touch are destroyed.
    turntable->removeChangeListener (this);
    removeMouseListener (this);
    clearButtons.clear();
    cueButtons.clear();
    waveform.reset();
}

void tt_Cues::mouseDown (const juce::MouseEvent&)
{
    if (turntable->manager != nullptr && turntable->deckEffectsHost != nullptr)
        turntable->deckEffectsHost->focus();
}

juce::String tt_Cues::getTooltip()
{
    return "Cues \nHot cues for the current sample or track";
}

void tt_Cues::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Without a current player the panel keeps its last display.
    if (auto* player = turntable->currentPlayer.load())
    {
        waveform->setSamplePlayer (player);
        refreshUI();
    }
}

void tt_Cues::refreshUI()
{
    auto* player = turntable->currentPlayer.load();
    if (player == nullptr)
        return;
    for (int n = 0; n < numCues; ++n)
    {
        const auto* vo = turntable->parameter (Turntable::firstCueIndex + n).getParamObject();
        const auto cueColour = vo != nullptr ? vo->colour : juce::Colours::white;
        // Exactly -1 marks an unset cue, so a cue at 0 counts as set.
        const bool unset = player->cuePoints[(size_t)n].load() == -1.0f;
        cueButtons[n]->setColour (juce::TextButton::buttonColourId,
                                  unset ? juce::Colours::darkgrey : cueColour);
        if (!unset)
            clearButtons[n]->setColour (juce::TextButton::buttonColourId, cueColour);
        cueButtons[n]->repaint();
        clearButtons[n]->repaint();
    }
}

void tt_Cues::resized()
{
    const int w = getWidth(), h = getHeight();
    const float e = (float)juce::jmin ((2 * h) / 3, 20), f = (float)juce::jmin (w / numCues, 20);
    const int c = w / numCues;
    // Two button rows are reserved even when one is used. The floor of 0 covers low panels: at
    // height 20, e is 13 and the difference would be -6.
    waveform->setBounds (0, 0, w, juce::jmax (0, (int)((float)h - 2.0f * e)));
    // With f at 20 the limit is 348. Width 400 gives one row, each cue at 50n with its clear
    // button 20 to the right. Width 300 gives two rows with a step of 140 / 7 + 20 = 40, so the
    // last button ends at 300.
    const bool oneRow = (float)w > 2.0f * numCues * f + 28.0f;
    const float step = ((float)w - numCues * f) / (float)(numCues - 1) + f;
    for (int n = 0; n < numCues; ++n)
    {
        auto* cue = cueButtons[n];
        auto* clear = clearButtons[n];
        if (oneRow)
        {
            cue->setBounds (n * c, (int)((float)h - e), (int)f, (int)e);
            clear->setBounds (cue->getRight(), (int)((float)h - e), (int)f, (int)e);
        }
        else
        {
            cue->setBounds ((int)((float)n * step), (int)((float)h - 2.0f * e), (int)f, (int)e);
            clear->setBounds ((int)((float)n * step), (int)((float)h - 2.0f * e + e), (int)f, (int)e);
        }
        // 3 is ConnectedOnLeft | ConnectedOnRight.
        cue->setConnectedEdges (3);
        clear->getProperties().set ("square", true);
    }
}
