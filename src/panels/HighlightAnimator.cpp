/*
 * Shows a fading tinted frame: flash sets colour and level and starts the timer, each tick shrinks
 * the level, and paint turns it into opacity and a slight hue turn. A flash during a fade replaces
 * the old one.
 */
#include "panels/HighlightAnimator.h"

#include <cmath>

HighlightAnimator::HighlightAnimator()
{
    setInterceptsMouseClicks (false, false);
    setAlwaysOnTop (true);
}

void HighlightAnimator::flash (juce::Colour newColour, float newLevel)
{
    colour = newColour;
    level = newLevel;
    startTimer (tickMs);
    repaint();
}

void HighlightAnimator::timerCallback()
{
    level *= 0.92f;
    // Multiplying alone would approach zero very slowly, so 0.05 ends the fade; from 0.7 that
    // takes 32 ticks, about 2.1 seconds.
    if (level <= 0.05f)
    {
        level = 0.0f;
        stopTimer();
    }
    repaint();
}

void HighlightAnimator::paint (juce::Graphics& g)
{
    const int alpha = level <= 0.0f ? 0 : level >= 1.0f ? 255 : juce::roundToInt (level * 255.0f);
    if (alpha == 0)
        return;
    const auto tint = colour.withRotatedHue (0.02f * level);
    const auto frame =
        juce::Rectangle<float> (2.0f, 2.0f, (float)getWidth() - 4.0f, (float)getHeight() - 4.0f);
    // The fill has a fifth of the rim's opacity: 51 against 255 at level 1.
    g.setColour (tint.withAlpha ((juce::uint8)juce::roundToInt (0.2f * (float)alpha)));
    g.fillRoundedRectangle (frame, 4.0f);
    const auto edge = tint.withAlpha ((juce::uint8)alpha);
    g.setGradientFill (
        juce::ColourGradient (edge, 0.0f, 0.0f, edge.withRotatedHue (0.03f), (float)getWidth(), 0.0f, false));
    g.drawRoundedRectangle (frame, 4.0f, 1.0f);
}
