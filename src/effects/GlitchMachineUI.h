#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "effects/BrickWallChart.h"
#include "effects/GlitchProcessor.h"
#include "effects/StutterViewer.h"
#include "modulation_ui/ChanceSequenceUI.h"
#include "modulation_ui/WaveGeneratorGraph.h"
#include "ui/BW_Slider.h"
#include "ui/LevelMeters.h"
#include "style/ColorShiftingComponent.h"

#include <memory>

/** The glitch machine's editor, 700 x 300: the recorded bar over the step probabilities, the
    "Grain" and "Pitch Shift" knob rows below them, the band pass's chart and its LFO's wave view
    on the right, and the "Thru" and "Wet" meters at the edges. Message thread only. */
class GlitchMachineUI : public ColorShiftingComponent, public juce::SettableTooltipClient
{
public:
    /** Below this size (either side) a layout keeps the previous one. */
    static constexpr int minimumSize = 50;

    /** processor is not owned and must outlive the editor. */
    explicit GlitchMachineUI (GlitchProcessor* processor);
    ~GlitchMachineUI() override;

    /** The "Grain" and "Pitch Shift" headers over the knob rows. */
    void paint (juce::Graphics& g) override;
    void resized() override;

    StutterViewer viewer;
    ChanceSequenceUI sequenceEditor;
    /** Slider i bound to parameter i; 0, 1, 2, 11, 12 and 18 stay unplaced. */
    juce::OwnedArray<BW_Slider> sliders;
    /** The dry input with "Thru" and the slices with "Wet" on them. */
    AudioLevelIndicator inputMeter, outputMeter;
    std::unique_ptr<BrickWallChart> filterChart;
    /** The filter's LFO: across its frequency, up its amount. */
    std::unique_ptr<WaveGeneratorGraph> lfoView;

private:
    BW_Slider* slider (int index) const { return sliders[index]; }

    GlitchProcessor* processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlitchMachineUI)
};
