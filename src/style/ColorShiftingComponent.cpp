#include "ColorShiftingComponent.h"

#include "Style.h"

namespace
{
/** Ids recoloured for a component inside a window, in order. */
constexpr int childColourIds[] = {
    StyleSheet::textColourId,        StyleSheet::surfaceColourId,  StyleSheet::lightColourId,
    StyleSheet::baseColourId,        StyleSheet::accentColourId,   StyleSheet::highlightColourId,
    juce::ComboBox::outlineColourId, juce::ComboBox::textColourId, juce::ListBox::backgroundColourId,
    juce::ListBox::outlineColourId,  juce::ListBox::textColourId};

/** The first six of childColourIds: those taken from the look-and-feel by a component
    without a parent. */
constexpr int schemeColourCount = 6;

/** c's colour for id as findColour gives it, or opaque black where neither c nor its
    look-and-feel holds one. */
juce::Colour colourOf (const juce::Component& c, int id)
{
    if (c.isColourSpecified (id) || c.getLookAndFeel().isColourSpecified (id))
        return c.findColour (id);
    return juce::Colours::black;
}
} // namespace

ColorShiftingComponent::ColorShiftingComponent()
    : juce::ComponentMovementWatcher (this), positionTracker (*this)
{
}

ColorShiftingComponent::~ColorShiftingComponent() = default;

void ColorShiftingComponent::refreshColors()
{
    const auto screen = getScreenPosition();
    hueShift = baseHueShift + (float)(screen.x / 2 + screen.y / 2) / pixelsPerHueTurn;

    const auto turned = [this] (juce::Colour c)
    { return c.withRotatedHue (hueShift).withMultipliedSaturation (saturationFactor); };

    if (auto* parent = getParentComponent())
    {
        for (const int id : childColourIds)
            setColour (id, turned (colourOf (*parent, id)));
        return;
    }

    auto& lf = juce::Desktop::getInstance().getDefaultLookAndFeel();
    for (int i = 0; i < schemeColourCount; ++i)
    {
        const int id = childColourIds[i];
        setColour (id, turned (lf.isColourSpecified (id) ? lf.findColour (id) : juce::Colours::black));
    }
}

void ColorShiftingComponent::mouseEnter (const juce::MouseEvent&)
{
    repaint();
}

void ColorShiftingComponent::mouseExit (const juce::MouseEvent&)
{
    repaint();
}

void ColorShiftingComponent::visibilityChanged()
{
    repaint();
}

void ColorShiftingComponent::parentHierarchyChanged() {}

void ColorShiftingComponent::childrenChanged()
{
    for (auto* child : getChildren())
        copyAllExplicitColoursTo (*child);
}

void ColorShiftingComponent::resized()
{
    repaint();
}

void ColorShiftingComponent::moved()
{
    repaint();
}

void ColorShiftingComponent::componentMovedOrResized (bool, bool)
{
    repaint();
}

void ColorShiftingComponent::componentPeerChanged() {}

void ColorShiftingComponent::componentVisibilityChanged() {}

//==============================================================================
ColorShiftingComponent::PositionTracker::PositionTracker (juce::Component& ownerToTrack)
    : owner (ownerToTrack)
{
    startTimer (100);
}

ColorShiftingComponent::PositionTracker::~PositionTracker()
{
    stopTimer();
}

void ColorShiftingComponent::PositionTracker::timerCallback()
{
    const auto position = owner.getTopLevelComponent()->getPosition();
    if (position == lastTopLevelPosition)
        return;

    lastTopLevelPosition = position;
    owner.repaint();
}
