/*
 * Puts a deck's scratch parameters on a strip, two knobs and a button, and ties the strip to the
 * touch parameter. Mouse events from the child widgets reach the panel through its own nested
 * listener; a press that began on the strip sets touch to 1 and is remembered, so that its release
 * sets it back to 0.
 */
#include "panels/tt_ScratchControl.h"

#include "turntable/Turntable.h"

#include <cmath>

namespace
{
/** x rounded to the nearest integer in single precision, halves to even. */
int nearest (float x)
{
    return (int)std::nearbyint (x);
}
} // namespace

tt_ScratchControl::tt_ScratchControl (Turntable* d) : deck (d), parameters (d)
{
    setName ("Scratch");
    setComponentID ("Scratch" + juce::String (deck != nullptr ? deck->getDeckIndex() : -1));
    setFocusContainerType (FocusContainerType::focusContainer);
    setWantsKeyboardFocus (true);
    setRepaintsOnMouseActivity (true);
    addMouseListener (this, true);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);

    // The widgets point into parameters, which is declared before them and so outlives them.
    scratchStrip = std::make_unique<BW_Slider> (&parameters[Turntable::freqTargetIndex]);
    addAndMakeVisible (*scratchStrip);
    scratchStrip->setName ("Scratch");
    scratchStrip->showLabels();

    touchButton = std::make_unique<BW_Button> (&parameters[Turntable::touchIndex]);
    addAndMakeVisible (*touchButton);
    touchButton->setColour (juce::TextButton::textColourOnId, juce::Colours::blue);

    frictionKnob = std::make_unique<BW_Slider> (&parameters[Turntable::frictionIndex]);
    addAndMakeVisible (*frictionKnob);
    sensitivityKnob = std::make_unique<BW_Slider> (&parameters[Turntable::sensitivityIndex]);
    addAndMakeVisible (*sensitivityKnob);

    setSize (initialWidth, initialHeight);
}

tt_ScratchControl::~tt_ScratchControl()
{
    removeMouseListener (this);
    sensitivityKnob.reset();
    frictionKnob.reset();
    touchButton.reset();
    scratchStrip.reset();
}

void tt_ScratchControl::touch (float x)
{
    auto& p = parameters[Turntable::touchIndex];
    // The comparison is in plain units while updateValue is given the 0 to 1 form, hence the
    // conversion.
    if (p.getPlainValue() != x)
        p.updateValue (p.convertTo0to1 (x), true, 0.0);
}

void tt_ScratchControl::mouseDown (const juce::MouseEvent& e)
{
    // Presses on the knobs and the touch button arrive here too; originalComponent tells them
    // apart, and they leave touch alone on both press and release.
    stripHeld = e.originalComponent == scratchStrip.get();
    if (stripHeld)
        touch (1.0f);
}

void tt_ScratchControl::mouseUp (const juce::MouseEvent&)
{
    if (stripHeld)
        touch (0.0f);
    stripHeld = false;
}

void tt_ScratchControl::resized()
{
    const float w = (float)getWidth(), h = (float)getHeight();
    scratchStrip->setBounds (0, 0, stripWidth, getHeight());
    // Fractions of the panel size, while the strip keeps its fixed width. At 150 by 200 the
    // friction knob lands at x 51 (50.625), y 0, 52 by 70, and the touch button at 40, 155, 75 by
    // 40.
    const auto place = [&] (juce::Component& c, float x, float y, float width, float height)
    { c.setBounds (nearest (x * w), nearest (y * h), nearest (width * w), nearest (height * h)); };
    place (*frictionKnob, 0.3375f, 0.001f, 0.35f, 0.35f);
    place (*sensitivityKnob, 0.3375f, 0.4f, 0.35f, 0.35f);
    place (*touchButton, 0.2675f, 0.775f, 0.5f, 0.2f);
}

juce::String tt_ScratchControl::getTooltip()
{
    return "Scratching \nScratching controls - for midi mapping";
}
