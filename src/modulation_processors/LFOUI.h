#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "modulation_processors/WaveGenProcessor.h"
#include "modulation_ui/WaveGeneratorGraph.h"
#include "ui/BW_Slider.h"

/** The LFO's editor: the wave view of its generator over one slider per parameter. The
    view edits "Freq" horizontally and "Amp" vertically. It paints nothing itself; the
    view polls the generator. Message thread only. */
class LFOUI : public juce::AudioProcessorEditor
{
public:
    explicit LFOUI (WaveGenProcessor& processor);
    ~LFOUI() override;

    void paint (juce::Graphics&) override {}
    void resized() override;

    /** One per processor parameter, in index order; deleted after the graph, last first. */
    juce::OwnedArray<BW_Slider> sliders;
    WaveGeneratorGraph graph;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LFOUI)
};
