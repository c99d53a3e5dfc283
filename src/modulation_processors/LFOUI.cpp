/*
 * Builds one slider per LFO parameter and places the row under a wave graph tied to two of those
 * parameters.
 */
#include "modulation_processors/LFOUI.h"

LFOUI::LFOUI (WaveGenProcessor& lfo) : juce::AudioProcessorEditor (lfo), graph (&lfo.waveGenerator)
{
    for (int i = 0; i < lfo.getNumParams(); ++i)
        addAndMakeVisible (sliders.add (new BW_Slider (lfo.getControlParameter (i))));

    addAndMakeVisible (graph);
    graph.horizontalParam = lfo.getControlParameter (WaveGenProcessor::freqIndex);
    graph.verticalParam = lfo.getControlParameter (WaveGenProcessor::ampIndex);
    graph.refreshUI();
    graph.waveChooser.setVisible (true);
    // This triggers resized, so it comes after the sliders exist.
    setSize (300, 200);
}

LFOUI::~LFOUI() = default;

void LFOUI::resized()
{
    const auto half = getHeight() / 2;
    graph.setBounds (0, 5, getWidth(), half);
    // The width stays fractional until each position is cut to pixels, so rounding does not add
    // up: at 300 wide with 7 sliders, the fourth starts at 128, not 126.
    const auto w = (float)getWidth() / (float)juce::jmax (1, sliders.size());
    for (int k = 0; k < sliders.size(); ++k)
        sliders[k]->setBounds ((int)((float)k * w), half, (int)w, half);
}
