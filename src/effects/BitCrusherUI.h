#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "effects/BitCrusherProcessor.h"
#include "effects/BrickWallChart.h"
#include "modulation_ui/WaveGeneratorGraph.h"
#include "ui/BW_Slider.h"
#include "ui/Goniometer.h"
#include "style/ColorShiftingComponent.h"

#include <memory>

/** The bit crusher's editor, 450 x 250: "Bits" and "Rate Redux" knobs on the left, the output's
    goniometer (a pad for "Noise" across and "Spread" up) with their strips, the noise-mode button
    with its label, the noise filter's chart and its LFO's wave view on the right, "Mix" along the
    right edge. The button follows "Noise Mode" when the editor is made and on the processor's
    change messages (a loaded scene). Message thread only. */
class BitCrusherUI : public ColorShiftingComponent, public juce::ChangeListener, public juce::Button::Listener
{
public:
    /** The label box is painted only when the editor's sides and the chart's width beyond the
        button's are all larger than this. */
    static constexpr int smallestPainted = 49;

    /** processor is not owned and must outlive the editor. */
    explicit BitCrusherUI (BitCrusherProcessor* processor);
    ~BitCrusherUI() override;

    /** The "Noise Mode" label box between the goniometer's column and the button. */
    void paint (juce::Graphics& g) override;
    void resized() override;
    /** The noise button writes "Noise Mode". */
    void buttonClicked (juce::Button* button) override;
    /** The wave view and the noise button follow the processor's state. */
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    /** The label box next to the noise button (empty when it is not painted). */
    juce::Rectangle<int> labelBox() const;

    /** Slider i bound to parameter i; 0, 5, 6 and 7 stay unplaced. */
    juce::OwnedArray<BW_Slider> sliders;
    std::unique_ptr<BrickWallChart> filterChart;
    /** The filter's LFO: across its frequency, up its amount. */
    std::unique_ptr<WaveGeneratorGraph> waveView;
    Goniometer goniometer;
    /** Plus when off, cross when on. */
    juce::DrawableButton noiseButton{"noise", juce::DrawableButton::ImageFitted};

private:
    BW_Slider* slider (int index) const { return sliders[index]; }
    MidiParam* parameter (int index) const { return processor->getControlParameter (index); }
    /** The button shows whether "Noise Mode" is on, without notification. */
    void showNoiseMode();

    BitCrusherProcessor* processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BitCrusherUI)
};
