#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "effects/EffectWithLFO.h"
#include "modulation_ui/WaveGeneratorGraph.h"
#include "ui/BW_Slider.h"
#include "ui/Goniometer.h"
#include "style/ColorShiftingComponent.h"

/** The editor layout the flanger and the vibrato share: "Warp" and "Mix" along the top, "Depth"
    as a thin column at the left, the LFO's wave view with "Freq" under it, "Spread" as a column
    after it, and the goniometer of the wet signal with "Feedback" under it. The wave view and the
    goniometer are XY pads. Message thread only. */
class ModulatedDelayUI : public ColorShiftingComponent, public juce::SettableTooltipClient
{
public:
    /** Parameter indexes of both effects. */
    enum ParameterIndex
    {
        mixIndex = 0,
        depthIndex,
        feedbackIndex,
        freqIndex,
        warpIndex,
        spreadIndex,
        numParameters
    };

    /** True when Processor numbers its parameters as above. */
    template <typename Processor> static constexpr bool sharesIndexes()
    {
        return (int)Processor::mixIndex == mixIndex && (int)Processor::depthIndex == depthIndex &&
               (int)Processor::feedbackIndex == feedbackIndex && (int)Processor::freqIndex == freqIndex &&
               (int)Processor::warpIndex == warpIndex && (int)Processor::spreadIndex == spreadIndex;
    }

    /** The parameters the two pads drive (not owned). */
    struct Pads
    {
        MidiParam* waveX;
        MidiParam* waveY;
        MidiParam* scopeX;
        MidiParam* scopeY;
    };

    /** One labelled slider per parameter of processor, its LFO's wave view and a goniometer on
        the two queues; processor and the queues are not owned and outlive the editor. */
    ModulatedDelayUI (EffectWithLFO& processor, LockFreeQueue& scopeLeft, LockFreeQueue& scopeRight,
                      const Pads& pads);
    ~ModulatedDelayUI() override;

    void paint (juce::Graphics&) override {}
    void resized() override;

    /** Slider i bound to parameter i. */
    juce::OwnedArray<BW_Slider> sliders;
    WaveGeneratorGraph waveGraph;
    Goniometer goniometer;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulatedDelayUI)
};
