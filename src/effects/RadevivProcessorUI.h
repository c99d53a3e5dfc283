#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "effects/DynamicsCurveGraph.h"
#include "effects/RadevivProcessor.h"
#include "ui/BW_Slider.h"
#include "ui/BW_buttons.h"
#include "style/ColorShiftingComponent.h"

#include <memory>

/** Radeviv's editor, 670 x 280: the equaliser's own editor on the left and a 50-pixel column with
    the saturator and low-pass switches over the "Q" and "Mix" knobs. The compressor's curve graph
    is built but hidden and given no place, like the sliders of the band gains (edited in the
    equaliser's editor). Message thread only. */
class RadevivProcessorUI : public ColorShiftingComponent
{
public:
    /** processor is not owned and must outlive the editor. */
    explicit RadevivProcessorUI (RadevivProcessor* processor);
    ~RadevivProcessorUI() override;

    void paint (juce::Graphics&) override {}
    void resized() override;

    /** Slider i bound to parameter i, each keeping the knob shape. */
    juce::OwnedArray<BW_Slider> sliders;
    std::unique_ptr<DynamicsCurveGraph> curveGraph;
    std::unique_ptr<juce::Component> equaliserEditor;
    /** "Use Limiter" and "Filter Mix". */
    BW_Button limiterButton, filterButton;

private:
    RadevivProcessor* processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RadevivProcessorUI)
};
