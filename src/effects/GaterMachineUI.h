#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "effects/GaterProcessor.h"
#include "modulation_ui/ChanceSequenceUI.h"
#include "ui/BW_Slider.h"
#include "style/ColorShiftingComponent.h"

/** The chance gate's editor, 250 x 200: the step probabilities over the upper half, "Attack"
    and "Release" as square knobs below. Message thread only. */
class GaterMachineUI : public ColorShiftingComponent, public juce::SettableTooltipClient
{
public:
    /** processor is not owned and must outlive the editor. */
    explicit GaterMachineUI (GaterProcessor* processor);
    ~GaterMachineUI() override;

    void paint (juce::Graphics&) override {}
    void resized() override;

    ChanceSequenceUI sequenceEditor;
    /** Slider i bound to parameter i. */
    juce::OwnedArray<BW_Slider> sliders;

private:
    GaterProcessor* processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GaterMachineUI)
};
