#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "effects/AmpOscScope.h"
#include "effects/DynamicsCurveGraph.h"
#include "effects/OverdriveProcessor.h"
#include "ui/BW_Slider.h"
#include "style/ColorShiftingComponent.h"

#include <memory>

/** The overdrive's editor, 700 x 220 when made: "Distortion" (the output scope, the pre gain bar,
    the "Fatten" and four "Dist" knobs), "Equalizer" (the embedded equaliser's editor) and
    "Compressor" (the embedded compressor's curve graph with its threshold and ratio bars, the
    output gain and the mix). Message thread only; the processor outlives the editor. */
class OverdriveUI : public ColorShiftingComponent, public juce::Value::Listener
{
public:
    explicit OverdriveUI (OverdriveProcessor* processor);
    ~OverdriveUI() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void valueChanged (juce::Value&) override {}

    OverdriveProcessor* processor;
    /** One per processor parameter, in parameter order; "Enabled" and the equaliser proxies
        keep a zero size. */
    juce::OwnedArray<BW_Slider> sliders;
    AmpOscScope scope;
    std::unique_ptr<DynamicsCurveGraph> curveGraph;
    std::unique_ptr<juce::Component> equaliserEditor;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OverdriveUI)
};
