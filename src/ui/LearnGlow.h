#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The glow a widget wears while its parameter waits for or has learnt a MIDI message. At a
    radius of 0 it draws the component's image as it is, without the blur pass (the blur of
    radius 0 adds nothing). Message thread. */
class LearnGlow : public juce::GlowEffect
{
public:
    /** Sets the glow's radius and colour, as GlowEffect::setGlowProperties does. */
    void setGlowProperties (float newRadius, juce::Colour newColour, juce::Point<int> pos = {});

    void applyEffect (juce::Image& image, juce::Graphics& g, float scaleFactor, float alpha) override;

private:
    float radius = 2.0f;
    juce::Point<int> offset;
};
