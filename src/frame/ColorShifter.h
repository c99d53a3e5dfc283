#pragma once

#include "style/ColorShiftingComponent.h"

/** The colour-scheme editor: a 150 x 150 panel dropped at the top centre of a toolbar, with
    sliders for the hue, saturation and brightness of the seed colour. Every change rebuilds the
    program's whole scheme at once; the panel deletes itself as soon as the keyboard focus is
    outside it. Create it with new (open does); message thread. */
class ColorShifter : public ColorShiftingComponent,
                     public juce::Button::Listener,
                     public juce::Slider::Listener,
                     public juce::Timer,
                     public juce::DeletedAtShutdown
{
public:
    /** Reads the sliders' start from the default look-and-feel's scheme. */
    ColorShifter();
    ~ColorShifter() override;

    /** Opens a new panel on parent at (width / 2 - 75, 0) and gives it the keyboard focus. */
    static ColorShifter* open (juce::Component& parent);

    void mouseDrag (const juce::MouseEvent&) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;
    /** Removes and deletes the panel when the focus has left it. */
    void timerCallback() override;

    juce::Slider hueSlider;
    /** Never shown: its value is the contrast handed to the scheme. */
    juce::Slider contrastSlider;
    juce::Slider saturationSlider;
    juce::Slider brightnessSlider;

private:
    /** Rebuilds the scheme from the sliders and tells the whole window. */
    void applyColors();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColorShifter)
};
