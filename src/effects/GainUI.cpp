/*
 * Builds a slider for each MidiParam of the gain effect and lays out the first.
 */
#include "effects/GainUI.h"

GainUI::GainUI (GainProcessor* p) : processor (p)
{
    for (auto* parameter : processor->getParameters())
        if (auto* midiParam = dynamic_cast<MidiParam*> (parameter))
            addAndMakeVisible (sliders.add (new BW_Slider (midiParam)));
    setSize (150, 150);
}

GainUI::~GainUI() = default;

void GainUI::resized()
{
    // Without a MidiParam there is no slider to place.
    if (sliders.isEmpty())
        return;
    sliders[0]->setVisible (true);
    sliders[0]->setBounds (getWidth() / 2 - 30, getHeight() / 2 - 30, 60, 60);
}
