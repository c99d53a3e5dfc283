#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "effects/TremoloProcessor.h"
#include "modulation_ui/WaveGeneratorGraph.h"
#include "ui/BW_Slider.h"
#include "style/ColorShiftingComponent.h"

/** The tremolo's editor, 250 x 150: "Warp" and "Mix" along the top, "Depth" as a thin column at
    the left, the LFO's wave view with "Freq" under it. Dragging in the wave view sets the LFO's
    "Freq" (x) and "Amp" (y), the values the tremolo's "Freq" and "Depth" share.
    Message thread only. */
class TremoloUI : public ColorShiftingComponent, public juce::SettableTooltipClient
{
public:
    /** processor is not owned and must outlive the editor. */
    explicit TremoloUI (TremoloProcessor* processor);
    ~TremoloUI() override;

    void paint (juce::Graphics&) override {}
    void resized() override;

    /** Slider i bound to parameter i. */
    juce::OwnedArray<BW_Slider> sliders;
    WaveGeneratorGraph waveGraph;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TremoloUI)
};
