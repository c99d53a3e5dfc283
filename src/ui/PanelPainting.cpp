#include "ui/PanelPainting.h"

#include "ui/style/Style.h"

namespace
{
juce::Rectangle<float> reducedNotNegative (juce::Rectangle<float> r, float by)
{
    const auto w = juce::jmax (0.0f, r.getWidth() - 2.0f * by);
    const auto h = juce::jmax (0.0f, r.getHeight() - 2.0f * by);
    return {r.getX() + by, r.getY() + by, w, h};
}
} // namespace

void paintHeader (juce::Graphics& g, juce::Component*, juce::String title, juce::Rectangle<float> area)
{
    auto& lf = juce::LookAndFeel::getDefaultLookAndFeel();
    g.setColour (lf.findColour (StyleSheet::highlightDarkColourId));
    g.fillRoundedRectangle (area, 4.0f);

    g.setColour (lf.findColour (StyleSheet::highlightLightColourId));
    g.setFont (juce::Font (10.0f, juce::Font::italic));
    g.drawText (title.toUpperCase(), area, juce::Justification::centred, false);
}

void paintAsPanel (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour)
{
    g.setColour (colour);
    g.fillRoundedRectangle (reducedNotNegative (area, 1.0f), 4.0f);

    const float x = area.getX(), w = area.getWidth(), h = area.getHeight();
    const auto inner = colour.withMultipliedBrightness (1.35f).withRotatedHue (x / 14000.0f);
    const auto outer = colour.withMultipliedBrightness (0.75f).withRotatedHue ((x + w) / 14000.0f);

    // The gradient lies in the graphics context's coordinates, not the area's.
    g.setGradientFill (juce::ColourGradient (inner, 0.2f * w, 0.2f * h, outer,
                                             juce::jmax (0.9f * w, 0.2f * w + 1.0f),
                                             juce::jmax (0.9f * h, 0.2f * h + 1.0f), true));
    g.drawRoundedRectangle (reducedNotNegative (area, 1.5f), 4.0f, 1.5f);
    g.drawRoundedRectangle (reducedNotNegative (area, 0.75f), 4.0f, 1.5f);
}

void paintBorder (juce::Graphics& g, juce::Component* component)
{
    if (component == nullptr)
        return;
    const int w = component->getWidth(), h = component->getHeight();
    if (w < 8 || h < 8)
        return;

    const auto light = component->findColour (StyleSheet::lightColourId);
    auto a = light.withMultipliedBrightness (0.5f);
    auto b = light.withRotatedHue ((float)w / 14000.0f);

    if (component->isMouseOverOrDragging (true))
    {
        a = a.withMultipliedBrightness (1.2f);
        b = b.withMultipliedBrightness (1.25f);
    }
    if (component->hasKeyboardFocus (true))
    {
        a = a.withMultipliedBrightness (1.2f);
        b = b.withMultipliedBrightness (1.25f);
    }

    g.setColour (component->findColour (StyleSheet::baseColourId));
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, (float)w, (float)h), 2.0f);

    g.setGradientFill (juce::ColourGradient (a, 0.0f, 0.0f, b, (float)w, 2.0f * (float)h / 3.0f, true));
    g.drawRect (juce::Rectangle<float> (1.0f, 1.0f, (float)(w - 2), (float)(h - 2)), 1.5f);
}

void paintShine (juce::Graphics& g, juce::Component* component)
{
    if (component == nullptr)
        return;
    const float w = (float)component->getWidth(), h = (float)component->getHeight();

    const auto light =
        component->findColour (StyleSheet::textColourId).interpolatedWith (juce::Colours::white, 0.5f);
    const auto clear = light.withAlpha ((juce::uint8)0);
    const auto faint = light.withAlpha ((juce::uint8)0x1a);

    juce::Path band;
    band.startNewSubPath (6.0f, h - 6.0f);
    band.lineTo (6.0f, 12.0f);
    band.quadraticTo (4.0f, 4.0f, 12.0f, 6.0f);
    band.lineTo (w - 6.0f, 6.0f);
    band.lineTo (w - 6.0f, 18.0f);
    band.lineTo (w / 3.0f, 18.0f);
    band.quadraticTo (12.0f, 12.0f, 18.0f, h / 3.0f);
    band.lineTo (18.0f, h - 6.0f);
    band.closeSubPath();

    g.setGradientFill (juce::ColourGradient (faint, 0.0f, 0.0f, clear, 6.0f, 24.0f, false));
    g.fillPath (band);
    g.setGradientFill (juce::ColourGradient (faint, 0.0f, 0.0f, clear, 24.0f, 6.0f, false));
    g.fillPath (band);
}
