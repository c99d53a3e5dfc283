/*
 * Builds a small editor from the processor's parameter list and draws a decorative frame beneath
 * the controls. The frame repaints on its own timer, which is how changes of hover and focus reach
 * the screen. Layout is driven by the size set at the end of the editor's constructor.
 */
#include "effects/FIRImpulseFilterUI.h"

#include "effects/ConvolutionProcessor.h"
#include "globals/ColourIds.h"

IR_Histogram::IR_Histogram (ConvolutionProcessor& p) : processor (p)
{
    startTimer (repaintMs);
}

IR_Histogram::~IR_Histogram()
{
    stopTimer();
}

void IR_Histogram::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    if (w < 8 || h < 8)
        return;

    const auto light = findColour (gl::colourIds::lightColourId);
    auto dark = light.withMultipliedBrightness (0.5f);
    // The hue shift grows with width: 280 pixels turn it by 280 / 14000 = 0.02 of the colour
    // circle.
    auto bright = light.withRotatedHue ((float)w / 14000.0f);
    if (isMouseOverOrDragging())
    {
        dark = dark.withMultipliedBrightness (1.2f);
        bright = bright.withMultipliedBrightness (1.25f);
    }
    // This boost multiplies the hover boost, so with both active dark has 0.5 * 1.2 * 1.2 = 0.72
    // of the light colour's brightness.
    if (auto* focused = juce::Component::getCurrentlyFocusedComponent();
        focused != nullptr && (focused == this || isParentOf (focused)))
    {
        bright = bright.withMultipliedBrightness (1.25f);
        dark = dark.withMultipliedBrightness (1.2f);
    }

    g.setColour (findColour (gl::colourIds::baseColourId));
    g.drawRect (getLocalBounds(), 2);

    g.setGradientFill (
        juce::ColourGradient (dark, 0.0f, 0.0f, bright, (float)w, (float)h * 2.0f / 3.0f, true));
    // Drawn second because it covers the inner pixel of the first outline.
    g.drawRect (juce::Rectangle<float> (1.0f, 1.0f, (float)w - 2.0f, (float)h - 2.0f), 1.5f);
}

//==============================================================================
FIRImpulseFilterUI::FIRImpulseFilterUI (ConvolutionProcessor& p) : processor (p)
{
    histogram = std::make_unique<IR_Histogram> (processor);
    histogram->setOpaque (true);
    addAndMakeVisible (*histogram);

    for (int i = 0; i < processor.getNumParams(); ++i)
    {
        auto slider = std::make_unique<BW_Slider> (processor.getControlParameter (i));
        slider->style = 7;
        addAndMakeVisible (*slider);
        sliders.push_back (std::move (slider));
    }
    setWantsKeyboardFocus (false);
    // Must follow the creation of histogram, since setSize calls resized, which dereferences it.
    setSize (defaultWidth, defaultHeight);
}

FIRImpulseFilterUI::~FIRImpulseFilterUI()
{
    histogram.reset();
    // Popping fixes the last-to-first order, which clearing the vector would not guarantee.
    while (!sliders.empty())
        sliders.pop_back();
}

void FIRImpulseFilterUI::resized()
{
    ColorShiftingComponent::resized();
    if (!sliders.empty())
        sliders.front()->setBounds (10, 10, 20, 100);
    histogram->setBounds (10, getHeight() - 72, getWidth() - 20, 70);
}
