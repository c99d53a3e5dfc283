#pragma once

#include "ui/BW_Slider.h"
#include "style/ColorShiftingComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class ConvolutionProcessor;

/** The frame view of the convolution stage's test editor: a lit double outline, repainted
    every 500 ms. It keeps its processor but draws nothing of it. Message thread. */
class IR_Histogram : public juce::Component, public juce::Timer
{
public:
    explicit IR_Histogram (ConvolutionProcessor& processor);
    ~IR_Histogram() override;

    /** Nothing below 8 x 8 pixels; otherwise a 2-pixel outline in baseColourId and, inside
        it, a 1.5-pixel outline filled with a radial gradient from the dark to the bright shade
        of lightColourId, both brighter while hovered or holding the keyboard focus. */
    void paint (juce::Graphics& g) override;
    void timerCallback() override { repaint(); }

    /** The repaint period, in ms. */
    static constexpr int repaintMs = 500;

private:
    ConvolutionProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IR_Histogram)
};

/** The convolution stage's test editor (300 x 120): one knob per parameter (the one "Mix")
    above the frame view. Message thread. */
class FIRImpulseFilterUI : public ColorShiftingComponent,
                           public juce::Button::Listener,
                           public juce::ChangeListener
{
public:
    explicit FIRImpulseFilterUI (ConvolutionProcessor& processor);
    /** Releases the frame view, then the knobs from the last to the first. */
    ~FIRImpulseFilterUI() override;

    static constexpr int defaultWidth = 300;
    static constexpr int defaultHeight = 120;

    void paint (juce::Graphics&) override {}
    /** The first knob at (10, 10, 20, 100), the frame view at (10, h - 72, w - 20, 70). */
    void resized() override;
    void buttonClicked (juce::Button*) override {}
    void changeListenerCallback (juce::ChangeBroadcaster*) override {}

    /** The knobs, in parameter order. */
    const std::vector<std::unique_ptr<BW_Slider>>& getSliders() const noexcept { return sliders; }
    IR_Histogram& getFrameView() noexcept { return *histogram; }

private:
    ConvolutionProcessor& processor;
    std::vector<std::unique_ptr<BW_Slider>> sliders;
    std::unique_ptr<IR_Histogram> histogram;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FIRImpulseFilterUI)
};
