#include "ColorShiftingComponent.h"

#include "Style.h"

#include <iterator>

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

/** The property names a component keeps childColourIds under, learnt once from a probe:
    forming one on every call goes through the global string pool. */
const std::array<juce::Identifier, ColorShiftingComponent::refreshedColourCount>& colourProperties()
{
    static const auto names = []
    {
        std::array<juce::Identifier, ColorShiftingComponent::refreshedColourCount> found;
        for (size_t i = 0; i < found.size(); ++i)
        {
            juce::Component probe;
            probe.setColour (childColourIds[i], juce::Colours::black);
            found[i] = probe.getProperties().getName (0);
        }
        return found;
    }();
    return names;
}

/** c's colour for childColourIds[i] as findColour gives it, or opaque black where neither c
    nor its look-and-feel holds one. A colour set on c itself is read without a name lookup. */
juce::Colour colourOf (const juce::Component& c, size_t i)
{
    if (const auto* own = c.getProperties().getVarPointer (colourProperties()[i]))
        return juce::Colour ((juce::uint32) static_cast<int> (*own));
    const int id = childColourIds[i];
    if (c.isColourSpecified (id) || c.getLookAndFeel().isColourSpecified (id))
        return c.findColour (id);
    return juce::Colours::black;
}
} // namespace

static_assert (std::size (childColourIds) == ColorShiftingComponent::refreshedColourCount);

ColorShiftingComponent::ColorShiftingComponent()
    : juce::ComponentMovementWatcher (this), positionTracker (*this)
{
}

ColorShiftingComponent::~ColorShiftingComponent() = default;

void ColorShiftingComponent::refreshColors()
{
    const auto screen = getScreenPosition();
    hueShift = baseHueShift + (float)(screen.x / 2 + screen.y / 2) / pixelsPerHueTurn;

    auto* parent = getParentComponent();
    const size_t count = parent != nullptr ? refreshedColourCount : (size_t)schemeColourCount;
    std::array<juce::Colour, refreshedColourCount> sources;
    if (parent != nullptr)
        for (size_t i = 0; i < count; ++i)
            sources[i] = colourOf (*parent, i);
    else
    {
        auto& lf = juce::Desktop::getInstance().getDefaultLookAndFeel();
        for (size_t i = 0; i < count; ++i)
        {
            const int id = childColourIds[i];
            sources[i] = lf.isColourSpecified (id) ? lf.findColour (id) : juce::Colours::black;
        }
    }

    // Turning a colour goes through HSB twice: it is redone only when its inputs change.
    auto& last = lastTurn;
    if (!(last.valid && last.count == count && last.hueShift == hueShift &&
          last.saturationFactor == saturationFactor &&
          std::equal (sources.begin(), sources.begin() + (long)count, last.sources.begin())))
    {
        for (size_t i = 0; i < count; ++i)
            last.turned[i] = sources[i].withRotatedHue (hueShift).withMultipliedSaturation (saturationFactor);
        last.valid = true;
        last.count = count;
        last.hueShift = hueShift;
        last.saturationFactor = saturationFactor;
        last.sources = sources;
    }

    // setColour would find an unchanged colour and do nothing, after a name lookup.
    const auto& names = colourProperties();
    for (size_t i = 0; i < count; ++i)
    {
        const auto* own = getProperties().getVarPointer (names[i]);
        if (own == nullptr || static_cast<int> (*own) != (int)last.turned[i].getARGB())
            setColour (childColourIds[i], last.turned[i]);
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
