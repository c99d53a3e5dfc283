/*
 * Fills an editor with one slider for each non-null tremolo parameter and a wave view on the LFO's
 * generator, then places them by parameter index, so the array has to stay in ParameterIndex
 * order.
 */
#include "effects/TremoloUI.h"

namespace
{
/** Width of the "Depth" column and height of the slider rows. */
constexpr int strip = 20;
/** Height of the top row with the gap below it. */
constexpr int topRow = 25;
} // namespace

TremoloUI::TremoloUI (TremoloProcessor* p) : waveGraph (&p->lfo.waveGenerator)
{
    for (int i = 0; i < p->getNumParams(); ++i)
        if (auto* param = p->getControlParameter (i))
        {
            auto* slider = sliders.add (new BW_Slider (param));
            addAndMakeVisible (slider);
            slider->showLabels();
        }

    waveGraph.horizontalParam = p->lfo.getControlParameter (WaveGenProcessor::freqIndex);
    waveGraph.verticalParam = p->lfo.getControlParameter (WaveGenProcessor::ampIndex);
    waveGraph.refreshUI();
    addAndMakeVisible (waveGraph);

    setWantsKeyboardFocus (false);
    setSize (250, 150);
}

TremoloUI::~TremoloUI() = default;

void TremoloUI::resized()
{
    ColorShiftingComponent::resized();
    using P = TremoloProcessor;
    // A null parameter adds no slider, so the array can be too short to index.
    if (sliders.size() <= P::warpIndex)
        return;

    const int w = getWidth(), h = getHeight();
    const int half = w / 2;
    // At 250 x 150 this is 150 - 25 - 20 = 105, so "Freq" starts at y = 130 and ends at the bottom
    // edge.
    const int tall = h - topRow - strip;
    sliders[P::warpIndex]->setBounds (strip, 0, half - 25, strip);
    sliders[P::mixIndex]->setBounds (half + 25, 0, half - 25, strip);
    sliders[P::depthIndex]->setBounds (0, topRow, strip, tall);
    waveGraph.setBounds (strip, topRow, w - 25, tall);
    sliders[P::freqIndex]->setBounds (strip, topRow + tall, w - 25, strip);
}
