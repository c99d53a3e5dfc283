/*
 * Hands the drawing to the base glow, or draws the plain image at the stored offset when the
 * scaled radius rounds to 0.
 */
#include "ui/LearnGlow.h"

void LearnGlow::setGlowProperties (float newRadius, juce::Colour newColour, juce::Point<int> pos)
{
    radius = newRadius;
    offset = pos;
    juce::GlowEffect::setGlowProperties (newRadius, newColour, pos);
}

void LearnGlow::applyEffect (juce::Image& image, juce::Graphics& g, float scaleFactor, float alpha)
{
    // For example, radius 0.2 at scale 1 gives 0.4, which rounds to 0.
    if (juce::roundToInt (radius * scaleFactor * 2.0f) > 0)
    {
        juce::GlowEffect::applyEffect (image, g, scaleFactor, alpha);
        return;
    }
    g.setOpacity (alpha);
    g.drawImageAt (image, offset.x, offset.y, false);
}
