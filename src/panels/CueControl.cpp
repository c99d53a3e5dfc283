/*
 * Stacks a cue waveform over eight buttons bound to the player's cue parameters; the constructor
 * creates all of them before setSize(), since that leads to resized(), which uses them unchecked.
 */
#include "panels/CueControl.h"

#include "sampler/SamplePlayer.h"

CueControl::CueControl (SamplePlayer* p) : player (p), parameters (p)
{
    setName ("Sampler Cues");
    waveform = std::make_unique<CueWaveform> (player);
    addAndMakeVisible (*waveform);
    for (int n = 0; n < numCues; ++n)
    {
        auto* button = cueButtons.add (new BW_Button (&parameters[SamplePlayer::firstCueIndex + n]));
        addAndMakeVisible (button);
        button->setConnectedEdges (3);
    }
    // The inner buttons join left and right (3); the first joins right and top (6), the last left
    // and top (5).
    cueButtons.getFirst()->setConnectedEdges (6);
    cueButtons.getLast()->setConnectedEdges (5);
    setSize (initialWidth, initialHeight);
}

CueControl::~CueControl()
{
    waveform.reset();
    cueButtons.clear();
}

juce::String CueControl::getTooltip()
{
    return "Sampler Cues \nHot cues for this sampler, for beat juggling";
}

void CueControl::resized()
{
    const int w = getWidth(), h = getHeight();
    waveform->setBounds (0, 0, w, (2 * h) / 3);
    // Whole-number division: at a width of 250 each button is 31 wide, leaving 2 pixels free at
    // the right.
    for (int i = 0; i < numCues; ++i)
        cueButtons[i]->setBounds (i * (w / numCues), (2 * h) / 3, w / numCues, h / 3);
}
