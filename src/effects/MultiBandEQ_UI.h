#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "effects/MultiBandEQProcessor.h"
#include "modulation_processors/FFTGraphView.h"
#include "ui/BW_Slider.h"
#include "style/ColorShiftingComponent.h"

/** The multi-band equaliser's editor: the spectrum of its output across the top 60 % and the
    four band gains ("Low", "Mid", "Mid Hi", "Hi") in a row of sliders below; the crossover
    frequencies have no controls here. Message thread only. */
class MultiBandEQ_UI : public ColorShiftingComponent
{
public:
    /** processor is not owned and must outlive the editor. */
    explicit MultiBandEQ_UI (MultiBandEQProcessor* processor);
    ~MultiBandEQ_UI() override;

    /** The spectrum view's background, glare and lit frame; the children paint over them. */
    void paint (juce::Graphics& g) override;
    void resized() override;

    BW_Slider highSlider, midSlider, midHighSlider, lowSlider;
    std::unique_ptr<FFTGraphView> spectrumView;

private:
    MultiBandEQProcessor* processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiBandEQ_UI)
};
