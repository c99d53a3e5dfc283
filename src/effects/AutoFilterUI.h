#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "effects/AutoFilterProcessor.h"
#include "effects/BrickWallChart.h"
#include "modulation_ui/WaveGeneratorGraph.h"
#include "ui/BW_Slider.h"
#include "style/ColorShiftingComponent.h"

/** The AutoFilter's editor: the response chart with its resonance strip on the left and its
    cutoff strip below, the LFO's wave view with its sliders on the right and the mix slider at
    the bottom right. Owners that embed it set embeddedLayout for the compact form.
    Message thread only. */
class AutoFilterUI : public ColorShiftingComponent, public juce::ChangeListener
{
public:
    /** The wave view of filter's LFO: the LFO's frequency across and its amount up, the wave
        chooser shown and fading out while the view is pressed. filter must outlive the view. */
    static std::unique_ptr<WaveGeneratorGraph> makeLfoView (AutoFilterProcessor& filter);

    /** processor is not owned and must outlive the editor. */
    explicit AutoFilterUI (AutoFilterProcessor* processor);
    ~AutoFilterUI() override;

    /** Slider names from their parameters, the wave chooser from the LFO's wave type and the
        hidden type icons from the processor's filterType. */
    void refreshUI();

    void paint (juce::Graphics&) override {}
    void resized() override;
    /** The hidden type icons ask the processor for their type; its messages refresh the editor. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** One per parameter of the processor, slider i bound to parameter i. */
    juce::OwnedArray<BW_Slider> sliders;
    std::unique_ptr<BrickWallChart> chart;
    std::unique_ptr<WaveGeneratorGraph> waveGraph;
    /** A second set of the type icons, kept hidden. */
    BW_IconComboBox typeIcons{""};
    /** The compact layout of editors that embed this one (13-pixel strips, no mix). */
    bool embeddedLayout = false;

private:
    BW_Slider* slider (int index) const { return sliders[index]; }
    void layOutStandard();
    void layOutEmbedded();

    AutoFilterProcessor* processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoFilterUI)
};
