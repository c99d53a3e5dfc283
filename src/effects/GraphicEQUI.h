#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "effects/GraphicEQProcessor.h"
#include "modulation_processors/FFTGraphView.h"
#include "ui/BW_Slider.h"
#include "style/ColorShiftingComponent.h"

#include <vector>

/** The graphic equaliser's editor: the spectrum of its output with one level bar per band laid
    side by side behind it. A press or a drag anywhere sets the band under the pointer to the
    level of the pointer's height, so one stroke draws a gain curve; the bands a stroke touches
    are each edited inside one host gesture. Mix and "Q" have bars that are never placed nor shown.
    Message thread only. */
class GraphicEQUI : public ColorShiftingComponent
{
public:
    /** A band's bar: the parameter's level from the bottom, brighter and turned in hue as it
        rises and across the editor. The bar itself takes no mouse edits. */
    class EQSlider : public BW_Slider
    {
    public:
        using BW_Slider::BW_Slider;
        void mouseDown (const juce::MouseEvent&) override {}
        void mouseDrag (const juce::MouseEvent&) override {}
        void mouseUp (const juce::MouseEvent&) override {}
        void paint (juce::Graphics& g) override;
    };

    /** processor is not owned and must outlive the editor. */
    explicit GraphicEQUI (GraphicEQProcessor* processor);
    ~GraphicEQUI() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    /** Sets the band under e's horizontal position (in the editor) from e's own height. */
    void handleMouse (const juce::MouseEvent& e);

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** One per parameter of the processor, in parameter order: the Mix proxy, "Q", the bands. */
    juce::OwnedArray<EQSlider> sliders;
    std::unique_ptr<FFTGraphView> spectrumView;

private:
    void endGestures();

    GraphicEQProcessor* processor;
    /** The band parameters whose gesture the current stroke opened. */
    std::vector<MidiParam*> strokeParams;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GraphicEQUI)
};
