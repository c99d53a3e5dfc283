#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "effects/LimiterGraph.h"
#include "effects/LimiterProcessor.h"
#include "ui/BW_Slider.h"
#include "style/ColorShiftingComponent.h"

/** The limiter's editor, 650 x 350 when made: the level graph fills it, and the control panel
    with the twelve stage sliders sits over the graph's right third in three translucent
    sections, one per stage. Message thread only; the processor outlives the editor. */
class LimiterUI : public ColorShiftingComponent, public juce::SettableTooltipClient
{
public:
    /** The stage sliders in three rows, one per stage, each section titled and tinted in its
        stage colour. Slider i is bound to the limiter's parameter i; "Pregain" (0) and
        "Post Gain" (13) exist but get no bounds. */
    class LimiterControls : public ColorShiftingComponent
    {
    public:
        explicit LimiterControls (LimiterProcessor* processor);
        ~LimiterControls() override;

        void paint (juce::Graphics& g) override;
        void resized() override;

        /** One per registered parameter, in index order. */
        juce::OwnedArray<BW_Slider> sliders;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LimiterControls)
    };

    explicit LimiterUI (LimiterProcessor* processor);
    ~LimiterUI() override;

    void resized() override;

    LimiterProcessor* processor;
    LimiterGraph graph;
    LimiterControls controls;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LimiterUI)
};
