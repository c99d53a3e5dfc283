#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "effects/AutoFilterUI.h"
#include "effects/ReverbProcessor.h"
#include "ui/BW_Slider.h"
#include "style/ColorShiftingComponent.h"

#include <memory>

/** The reverb's editor, 400 x 200: "Size", "Damping", "Width" and "PreDelay" as a 2 x 2 grid of
    square knobs, the compact editor of the wet path's filter beside them and "Mix" as a strip
    along the right edge. "Freeze" has no control here. Message thread only. */
class Reverb_Editor : public ColorShiftingComponent
{
public:
    /** processor is not owned and must outlive the editor. */
    explicit Reverb_Editor (ReverbProcessor* processor);
    ~Reverb_Editor() override;

    void paint (juce::Graphics&) override {}
    void resized() override;

    /** Slider i bound to parameter i, for every parameter but "Freeze". */
    juce::OwnedArray<BW_Slider> sliders;
    /** The filter's own editor in its compact layout. */
    std::unique_ptr<AutoFilterUI> filterEditor;

private:
    ReverbProcessor* processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Reverb_Editor)
};
