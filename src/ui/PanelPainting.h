#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/CachedLayer.h"

#include <optional>

/** Shared drawing functions of the program's panels and widgets. They read the scheme
    colours of the look-and-feel (StyleSheet::ColourIds) and keep no state. Message thread. */

/** A header box: area filled with rounded corners in the default look-and-feel's dark
    highlight, title drawn in upper case, italic, 10 pixels high, centred, in its light
    highlight. component is not used. */
void paintHeader (juce::Graphics& g, juce::Component* component, juce::String title,
                  juce::Rectangle<float> area);

/** A filled panel in colour with a shaded double outline, its hue turned by the area's
    horizontal position. */
void paintAsPanel (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour);

/** The rounded background of a details panel over the whole component: surfaceColourId to
    the same colour turned in hue by (w + h) / 14000 along the diagonal, outlined from
    accentColourId likewise; brighter while the mouse is over it (x 1.3) and as a window of
    its own (x 1.5). */
void paintShadedPanel (juce::Graphics& g, juce::Component& component);
/** The same, kept in layer and painted again only when the component's size, colours, mouse
    or desktop state change. */
void paintShadedPanel (juce::Graphics& g, juce::Component& component, CachedLayer& layer);

/** The hover and focus border of a whole component, drawn over its content: brighter while
    the mouse is over it or it (or a child) has the keyboard focus. Nothing for components
    under 8 pixels in either direction. */
void paintBorder (juce::Graphics& g, juce::Component* component);

/** The faint highlight band along the top and left edges of a widget. */
void paintShine (juce::Graphics& g, juce::Component* component);

/** The lit bevel frame of a graph view, drawn last or nearly last: four edge strips
    min (w, h) / 22 (3 to 6) pixels deep in the component's colour baseColourId, darker or
    brighter as the light falls from the centre of the monitor that holds the component, so
    that moving a view across the screen changes its shading. The frame lines area (in g's
    coordinates, w x h its size), the component's own bounds when none is given; the light
    and the colour are always the component's. */
void paintBevel (juce::Graphics& g, juce::Component* component, int baseColourId,
                 std::optional<juce::Rectangle<float>> area = std::nullopt);

/** The lit frame with which graph and scope views end their paint, after paintShine: the
    bevel over the whole view in its light colour (StyleSheet::lightColourId). */
void paintLitEdges (juce::Graphics& g, juce::Component* view);

/** The angle of the light paintBevel casts on component, radians: from the component's centre
    on the screen and the horizontal centre of the monitor that holds it (its own centre
    without a monitor). */
double bevelLightAngle (const juce::Component& component);
