/*
 * Builds and lays out a mixing column whose pan, mute and solo controls are tied to the parameters
 * of one AudioNode. The constructor creates the meter and adds the children before its closing
 * setSize(), because that call leads to resized(), which uses the meter unchecked. A timer then
 * blends the text colour in steps and stops itself.
 */
#include "panels/AudioNodeUI.h"

#include "style/Style.h"

namespace
{
constexpr int labelHeight = 17, meterTop = 25, meterWidth = 30;
constexpr float colourStep = 0.1f, targetShade = 5.0f / 7.0f, hueTolerance = 0.1f;

// Scales red, green and blue by the same factor, which keeps the hue, and leaves alpha alone: a
// channel of 0.7 becomes 0.5.
juce::Colour darkerShade (juce::Colour c)
{
    return juce::Colour::fromFloatRGBA (c.getFloatRed() * targetShade, c.getFloatGreen() * targetShade,
                                        c.getFloatBlue() * targetShade, c.getFloatAlpha());
}
} // namespace

AudioNodeUI::AudioNodeUI (AudioNode* n, juce::Value name)
    : node (n), panSlider (n->pan.get()), muteButton (n->mute.get()), soloButton (n->solo.get())
{
    setInterceptsMouseClicks (false, true);
    setWantsKeyboardFocus (false);
    // A snapshot: the component and the meter get the name as it is now, while nameLabel below
    // stays linked to the shared value.
    const auto text = name.toString();
    setName (text);

    meter = std::make_unique<AudioLevelIndicator> (node, text, true);
    meter->setWantsKeyboardFocus (false);
    if (meter->slider != nullptr)
        meter->slider->setVisible (false);
    if (meter->label != nullptr)
        meter->label->setVisible (false);
    meter->resized();
    addAndMakeVisible (*meter);

    addAndMakeVisible (panSlider);
    const auto& range = node->pan->getNormalisableRange();
    // The default is stored as the proportion of the range at which zero lies, 0.5 for a range of
    // -1 to 1. An empty range is skipped, as it would divide by zero.
    if (auto* value = node->pan->getParamObject(); value != nullptr && range.end > range.start)
        value->getActiveSet().defaultValue = (0.0f - range.start) / (range.end - range.start);

    muteButton.setConnectedEdges (0);
    muteButton.setWantsKeyboardFocus (false);
    addAndMakeVisible (muteButton);
    soloButton.setWantsKeyboardFocus (false);
    addChildComponent (soloButton);
    // Must be settled before setSize(), since resized() places mute according to whether solo is
    // visible.
    soloButton.setVisible (node->showSolo);

    nameLabel.getTextValue().referTo (name);
    nameLabel.setEditable (true, false, false);
    nameLabel.setWantsKeyboardFocus (false);
    nameLabel.setName ("node label");
    addAndMakeVisible (nameLabel);

    startTimer (timerPeriodMs);
    setSize (rowWidth, initialHeight);
}

AudioNodeUI::~AudioNodeUI()
{
    stopTimer();
    meter.reset();
}

void AudioNodeUI::resized()
{
    // setSize() calls back into this method with the right width, so the outer call leaves the
    // layout to the inner one.
    if (getWidth() != rowWidth)
    {
        setSize (rowWidth, getHeight());
        return;
    }
    const int w = rowWidth, h = getHeight();
    nameLabel.setBounds (4, 4, w - 8, labelHeight);
    nameLabel.setVisible (true);
    meter->setBounds (5, meterTop, juce::jmin (meterWidth, w / 2 - 5), h - 29);
    const int r = meter->getRight();
    const int d = w - r;
    // The knob gives up height so that mute stays above the foot; solo, when shown, beside it.
    const int button = d / 2;
    // At the initial height of 100 the meter ends at x = 35, so d is 55 and button 27; the knob
    // gets the smaller of 52 and 48, which puts its bottom at 73 and that of the buttons at 100. A
    // very low column gives a knob of 0, not a negative size.
    const int knob = juce::jmax (0, juce::jmin (d - 3, h - meterTop - button));
    panSlider.setBounds (r + 1 + (d - 3 - knob) / 2, meterTop, knob, knob);
    const int buttonX = soloButton.isVisible() ? r : r + d / 4;
    muteButton.setBounds (buttonX, panSlider.getBottom(), button, button);
    soloButton.setBounds (muteButton.getRight(), muteButton.getY(), button, button);
}

juce::String AudioNodeUI::getTooltip()
{
    return "Mixing Control\nThe typical mixing controls for an audio node, see the mixer for more";
}

void AudioNodeUI::timerCallback()
{
    const auto previous = findColour (StyleSheet::textColourId);
    const auto target = darkerShade (getLookAndFeel().findColour (StyleSheet::textColourId));
    setColour (StyleSheet::textColourId, previous.interpolatedWith (target, colourStep));
    // Compares the colour from before this tick's step, so the closing tick still moves it by a
    // tenth.
    if (std::abs (previous.getHue() - target.getHue()) < hueTolerance)
        stopTimer();
    repaint();
}
