/*
 * Lays out the gate's step editor above its two envelope knobs, creating one slider for each
 * control parameter found.
 */
#include "effects/GaterMachineUI.h"

GaterMachineUI::GaterMachineUI (GaterProcessor* p) : sequenceEditor (&p->sequencer), processor (p)
{
    addAndMakeVisible (sequenceEditor);
    setTooltip ("Gater Machine\nA simple Gater effect, used to stutter short portions of the audio");
    for (int i = 0; i < processor->getNumParams(); ++i)
        if (auto* param = processor->getControlParameter (i))
            addAndMakeVisible (sliders.add (new BW_Slider (param)));
    // Comes last, since it triggers resized, which needs the sliders.
    setSize (250, 200);
}

GaterMachineUI::~GaterMachineUI() = default;

void GaterMachineUI::resized()
{
    ColorShiftingComponent::resized();
    sequenceEditor.setBounds (0, 0, getWidth(), getHeight() / 2);
    // At 250 x 200 the sequence ends at 100, leaving knobs of 95 pixels from 105 to 200.
    const int top = sequenceEditor.getBottom();
    // The knobs sit 5 pixels under the sequence and end at the editor's foot.
    const int side = juce::jmax (0, getHeight() - top - 5);
    if (sliders.size() > GaterProcessor::releaseIndex)
    {
        sliders[GaterProcessor::attackIndex]->setBounds (0, top + 5, side, side);
        sliders[GaterProcessor::releaseIndex]->setBounds (side, top + 5, side, side);
    }
}
