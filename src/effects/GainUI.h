#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "effects/GainProcessor.h"
#include "ui/BW_Slider.h"
#include "style/ColorShiftingComponent.h"

/** The gain effect's editor: one slider per host parameter, the first centred, 60 x 60 pixels.
    Message thread only. */
class GainUI : public ColorShiftingComponent
{
public:
    explicit GainUI (GainProcessor* processor);
    ~GainUI() override;

    void resized() override;

    /** One per host parameter, in parameter order. */
    juce::OwnedArray<BW_Slider> sliders;

private:
    GainProcessor* processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GainUI)
};
