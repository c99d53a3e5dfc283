/*
 * Draws the backgrounds, borders, highlights and bevels of components straight into the caller's
 * graphics context. Colours come from the look-and-feel or a colour argument, and gradients then
 * vary them with size, position, mouse, focus or desktop state. For the bevel, bevelLightAngle()
 * turns the component's place on the monitor into an angle, paintBevel() turns that into four edge
 * brightnesses, and fillBevelEdge() fills one strip for each. Several functions leave their last
 * colour or gradient set in the context, so a caller must set its own before it draws on.
 */
#include "ui/PanelPainting.h"

#include "style/Style.h"

namespace
{
// Insets r by the same distance on all sides. A rectangle too small for that collapses to zero
// size instead of turning inside out: width 2 reduced by 1.5 gives jmax (0, -1) = 0, while the
// origin still moves by 1.5.
juce::Rectangle<float> reducedNotNegative (juce::Rectangle<float> r, float by)
{
    const auto w = juce::jmax (0.0f, r.getWidth() - 2.0f * by);
    const auto h = juce::jmax (0.0f, r.getHeight() - 2.0f * by);
    return {r.getX() + by, r.getY() + by, w, h};
}

/** Fills the closed quad with c at brightness x f from `from` (the outer edge) to `to` (the
    frame's depth), fading out over the last 40 %. */
void fillBevelEdge (juce::Graphics& g, std::initializer_list<juce::Point<float>> quad, juce::Colour c,
                    float f, juce::Point<float> from, juce::Point<float> to)
{
    // The extra stop at 0.6 repeats the start colour, so the strip stays solid up to there and
    // only then fades. The end colour is c itself at alpha 0, not the lit one.
    const auto lit = c.withMultipliedBrightness (f);
    juce::ColourGradient gradient (lit, from, c.withAlpha (0.0f), to, false);
    gradient.addColour (0.6, lit);
    g.setGradientFill (gradient);

    juce::Path path;
    path.startNewSubPath (*quad.begin());
    for (auto it = quad.begin() + 1; it != quad.end(); ++it)
        path.lineTo (*it);
    path.closeSubPath();
    g.fillPath (path);
}
} // namespace

// The result lies above 0 and up to 2 pi. A component centred under the middle of its monitor has
// dx = 0 and dy < 0, so atan2 gives pi and the result is 2 pi; one as far right of the middle as
// it is below the screen's top gives 3/4 pi + pi = 7/4 pi.
double bevelLightAngle (const juce::Component& component)
{
    const auto centre = component.getScreenPosition() +
                        juce::Point<int> (component.getWidth() / 2, component.getHeight() / 2);
    int monitorCentreX = centre.x;
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint (centre))
        monitorCentreX = display->totalArea.getCentreX();
    // Whole pixels, so that a centre on the screen's top edge gives dy = +0 (atan2 (0, -0) is pi).
    const int dx = centre.x - monitorCentreX, dy = -centre.y;
    return std::atan2 ((double)dx, (double)dy) + juce::MathConstants<double>::pi;
}

void paintHeader (juce::Graphics& g, juce::Component*, juce::String title, juce::Rectangle<float> area)
{
    // The colours come from the default look-and-feel, so one set on a single component has no
    // effect here.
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
    // The fill stops 1 pixel inside the area, and the outline drawn later covers its edge.
    g.fillRoundedRectangle (reducedNotNegative (area, 1.0f), 4.0f);

    const float x = area.getX(), w = area.getWidth(), h = area.getHeight();
    // The hue turns by a fraction of the full circle: a left edge at x = 1400 turns it by 0.1. The
    // outer colour uses the right edge, so wide panels also change hue across their own width.
    const auto inner = colour.withMultipliedBrightness (1.35f).withRotatedHue (x / 14000.0f);
    const auto outer = colour.withMultipliedBrightness (0.75f).withRotatedHue ((x + w) / 14000.0f);

    // The gradient lies in the graphics context's coordinates, not the area's.
    g.setGradientFill (juce::ColourGradient (inner, 0.2f * w, 0.2f * h, outer,
                                             juce::jmax (0.9f * w, 0.2f * w + 1.0f),
                                             juce::jmax (0.9f * h, 0.2f * h + 1.0f), true));
    // Each stroke is 1.5 pixels wide and centred on its path, so this one covers 0.75 to 2.25
    // pixels from the area's edge and the next 0 to 1.5. Together they line the area without
    // reaching outside it.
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
    // The far colour's hue depends on the width: 1400 pixels turn it by a tenth of the circle.
    auto b = light.withRotatedHue ((float)w / 14000.0f);

    // Hover and focus are tested separately and add up: with both, a is brightened by 1.2 x 1.2 =
    // 1.44 and b by 1.25 x 1.25 = 1.5625. Passing true counts the component's children too.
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

    // This frame goes first because the gradient frame overlaps it: that one starts 1 pixel
    // further in, so only the outermost pixel keeps the base colour.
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
    // Same colour as faint with alpha 0, so the band fades out without changing its tint.
    const auto clear = light.withAlpha ((juce::uint8)0);
    const auto faint = light.withAlpha ((juce::uint8)0x1a);

    // An L-shaped band 12 pixels wide: the outer contour runs up the left side and along the top,
    // 6 pixels from the edges, and the inner one comes back 18 pixels from them with a wide curve
    // in the corner.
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

    // Two passes, one for each arm: the end (6, 24) makes the light fade mainly downwards along
    // the top arm, (24, 6) mainly to the right along the left arm. Near the corner both add up.
    for (const auto end : {juce::Point<float> (6.0f, 24.0f), juce::Point<float> (24.0f, 6.0f)})
    {
        // Beyond the line through end, square to the gradient, the band is transparent: the
        // fill is clipped to where it shows (the same picture, at a fraction of the pixels).
        const float reach = end.getDistanceSquaredFromOrigin();
        // The clip must be undone after each pass, or the second would be limited to the overlap
        // of both. For the end (6, 24), reach is 612, so the line cuts the axes at x = 102 and y =
        // 25.5; the extra pixel leaves a margin for the edge.
        const juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (juce::Rectangle<float> (0.0f, 0.0f, reach / end.x + 1.0f, reach / end.y + 1.0f)
                                .getSmallestIntegerContainer());
        g.setGradientFill (juce::ColourGradient (faint, {0.0f, 0.0f}, clear, end, false));
        g.fillPath (band);
    }
}

void paintBevel (juce::Graphics& g, juce::Component* component, int baseColourId,
                 std::optional<juce::Rectangle<float>> area)
{
    if (component == nullptr)
        return;
    const auto frame = area.value_or (component->getLocalBounds().toFloat());
    const float w = frame.getWidth(), h = frame.getHeight();
    if (w <= 0.0f || h <= 0.0f)
        return;

    // A shorter side of 66 pixels or less gives 3, 132 or more gives 6, and 110 gives 5.
    const float d = juce::jlimit (3.0f, 6.0f, juce::jmin (w, h) / 22.0f);
    const double theta = bevelLightAngle (*component);
    const float c = (float)std::cos (theta), s = (float)std::sin (theta);
    const auto base = component->findColour (baseColourId);
    const float x0 = frame.getX(), y0 = frame.getY();
    const auto P = [x0, y0] (float x, float y) { return juce::Point<float> (x0 + x, y0 + y); };

    // The four strips meet in mitred corners. Opposite strips always share 1.2 between them, each
    // between 0.2 and 1.0: at angle 2 pi, c is 1 and s is 0, so the top gets 0.2, the bottom 1.0
    // and both sides 0.6.
    fillBevelEdge (g, {P (0, 0), P (d, d), P (w - d, d), P (w, 0)}, base, 0.6f - 0.4f * c, P (0, 0),
                   P (0, d));
    fillBevelEdge (g, {P (0, h), P (d, h - d), P (w - d, h - d), P (w, h)}, base, 0.6f + 0.4f * c, P (0, h),
                   P (0, h - d));
    fillBevelEdge (g, {P (w, 0), P (w - d, d), P (w - d, h - d), P (w, h)}, base, 0.6f - 0.4f * s, P (w, 0),
                   P (w - d, 0));
    fillBevelEdge (g, {P (0, 0), P (d, d), P (d, h - d), P (0, h)}, base, 0.6f + 0.4f * s, P (0, 0),
                   P (d, 0));
}

void paintLitEdges (juce::Graphics& g, juce::Component* view)
{
    paintBevel (g, view, StyleSheet::lightColourId);
}

void paintShadedPanel (juce::Graphics& g, juce::Component& component)
{
    const auto w = (float)component.getWidth();
    const auto h = (float)component.getHeight();
    // A panel of 400 x 300 turns the hue by 700 / 14000 = 0.05 of the circle.
    const float shift = (w + h) / 14000.0f;
    auto fill = component.findColour (StyleSheet::surfaceColourId);
    // Both end colours are derived before the mouse and desktop states are applied, so hovering
    // brightens only the start of each gradient, towards the top left corner.
    const auto fillEnd = fill.withRotatedHue (shift);
    auto outline = component.findColour (StyleSheet::accentColourId);
    auto outlineEnd = outline.withRotatedHue (shift);
    if (component.isMouseOverOrDragging (true))
    {
        fill = fill.withMultipliedBrightness (1.3f);
        outline = outline.withMultipliedBrightness (1.3f);
    }
    if (component.isOnDesktop())
    {
        fill = fill.withMultipliedBrightness (1.5f);
        outline = outline.withMultipliedBrightness (1.5f);
        outlineEnd = outlineEnd.withMultipliedBrightness (1.5f);
    }
    const juce::Rectangle<float> frame (2.0f, 2.0f, w - 4.0f, h - 4.0f);
    g.setGradientFill (juce::ColourGradient (fill, 0.0f, 0.0f, fillEnd, w, h, false));
    g.fillRoundedRectangle (frame, 4.0f);
    g.setGradientFill (juce::ColourGradient (outline, 0.0f, 0.0f, outlineEnd, w, h, false));
    g.drawRoundedRectangle (frame, 4.0f, 1.0f);
}

// The values in braces tell the layer when its picture is out of date. Whatever else the
// two-argument overload comes to read from the component must be added there, or an old picture
// stays on screen. The lambda calls that overload, so this one does not call itself.
void paintShadedPanel (juce::Graphics& g, juce::Component& component, CachedLayer& layer)
{
    layer.draw (g, component.getWidth(), component.getHeight(),
                {component.findColour (StyleSheet::surfaceColourId).getARGB(),
                 component.findColour (StyleSheet::accentColourId).getARGB(),
                 component.isMouseOverOrDragging (true) ? 1u : 0u, component.isOnDesktop() ? 1u : 0u},
                [&component] (juce::Graphics& lg) { paintShadedPanel (lg, component); });
}
