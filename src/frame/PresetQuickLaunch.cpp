/*
 * Stores, recalls and clears favourite presets in a row of slots. The slots are all created once,
 * whatever the width; resized only shows, hides and places them, so a hidden slot keeps its name.
 * A change in the processor passes through an atomic flag to the slot's timer, which compares the
 * current program with what paint last recorded. Clicks act on the processor or the name and
 * repaint directly.
 */
#include "frame/PresetQuickLaunch.h"

#include "frame/FrameConstants.h"
#include "globals/ColourIds.h"

using namespace gl::colourIds;

namespace
{
/** The rightmost part of a set slot that clears it. */
constexpr int clearZoneWidth = 25;
} // namespace

PresetQuickLaunch::PresetButton::PresetButton (InternalPlugin* p, int slotIndex)
    : index (slotIndex), processor (p)
{
    if (processor != nullptr)
    {
        processor->addListener (this);
        presetName = processor->getFavorite (index);
    }
    setRepaintsOnMouseActivity (true);
    startTimer (gl::frame::listenerPollMs);
}

PresetQuickLaunch::PresetButton::~PresetButton()
{
    stopTimer();
    // The processor may have been deleted first; the weak reference is then null and there is
    // nothing to unregister from.
    if (processor != nullptr)
        processor->removeListener (this);
}

void PresetQuickLaunch::PresetButton::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&)
{
    repaintWanted.store (true, std::memory_order_release);
}

void PresetQuickLaunch::PresetButton::timerCallback()
{
    // The exchange clears the flag before the state is read, so a change arriving during the
    // comparison raises it again for the next tick. It stands first so that names are compared
    // only after a change; several changes between two ticks count as one.
    if (repaintWanted.exchange (false, std::memory_order_acq_rel) && holdsCurrentPreset() != paintedAsCurrent)
        repaint();
}

bool PresetQuickLaunch::PresetButton::holdsCurrentPreset()
{
    // The test for an empty name keeps an unset slot from matching a program whose name is empty.
    return processor != nullptr && presetName.isNotEmpty() &&
           processor->getProgramName (processor->getCurrentProgram()) == presetName;
}

void PresetQuickLaunch::PresetButton::mouseDown (const juce::MouseEvent& e)
{
    if (processor == nullptr)
        return;
    if (presetName.isEmpty())
    {
        presetName = processor->getProgramName (processor->getCurrentProgram());
        processor->setCurrentAsFavorite (index);
    }
    else if (e.x > getWidth() - clearZoneWidth)
    {
        presetName.clear();
    }
    else
    {
        // The preset is looked up by name, not by a stored index, so a name that no program has
        // leaves the current program alone.
        const int count = processor->getNumPrograms();
        for (int i = 0; i < count; ++i)
            if (processor->getProgramName (i) == presetName)
                processor->setCurrentProgram (i);
    }
    // Needed even when the highlight stays the same, since the timer looks only at the highlight
    // and not at a new or cleared name.
    repaint();
}

void PresetQuickLaunch::PresetButton::paint (juce::Graphics& g)
{
    if (processor == nullptr)
        return;
    const int w = getWidth();
    const int h = getHeight();
    const bool set = presetName.isNotEmpty();
    const bool over = isMouseOver();

    auto base = findColour (lightColourId);
    if (over)
        base = base.withMultipliedBrightness (1.5f);
    if (set)
        base = base.withMultipliedBrightness (1.2f);
    g.setColour (base);
    g.fillRoundedRectangle (2.0f, 2.0f, (float)(w - 4), (float)(h - 4), (float)(h / 4));

    const bool current = holdsCurrentPreset();
    // timerCallback compares with this value; without the update it would repaint needlessly or
    // miss a change.
    paintedAsCurrent = current;
    g.setColour (findColour (current ? highlightColourId : textColourId));
    g.drawText (set ? presetName : juce::String (" - set - "), juce::Rectangle<int> (10, 4, w - 39, h - 8),
                juce::Justification::centredLeft, true);

    // The same bound as in mouseDown; change the two together, so that the red "x" stands for the
    // area that clears.
    const bool overClear = over && getMouseXYRelative().x > w - clearZoneWidth;
    g.setFont (juce::Font (15.0f, juce::Font::plain));
    g.setColour (set && overClear ? juce::Colours::darkred : juce::Colours::lightgrey);
    g.drawText (set ? "x" : "+",
                juce::Rectangle<float> ((float)w - 23.0f, (float)h / 2.0f - 7.5f, 15.0f, 15.0f),
                juce::Justification::centred, false);

    juce::Path shine;
    shine.startNewSubPath (6.0f, (float)h - 6.0f);
    shine.lineTo (6.0f, 12.0f);
    shine.quadraticTo (4.0f, 4.0f, 12.0f, 6.0f);
    shine.lineTo ((float)w - 6.0f, 6.0f);
    shine.lineTo ((float)w - 6.0f, 18.0f);
    shine.lineTo ((float)w / 3.0f, 18.0f);
    shine.quadraticTo (12.0f, 12.0f, 18.0f, (float)h / 3.0f);
    shine.lineTo (18.0f, (float)h - 6.0f);
    shine.closeSubPath();
    const auto glow =
        findColour (textColourId).interpolatedWith (juce::Colours::white, 0.5f).withAlpha ((juce::uint8)26);
    // The same shape is filled twice, fading mostly downwards and then mostly to the right, so the
    // glow is strongest near the top left corner, where both overlap.
    g.setGradientFill (juce::ColourGradient (glow, 0.0f, 0.0f, glow.withAlpha (0.0f), 6.0f, 24.0f, false));
    g.fillPath (shine);
    g.setGradientFill (juce::ColourGradient (glow, 0.0f, 0.0f, glow.withAlpha (0.0f), 24.0f, 6.0f, false));
    g.fillPath (shine);
}

//==============================================================================
PresetQuickLaunch::PresetQuickLaunch (InternalPlugin* p) : processor (p)
{
    for (int i = 0; i < gl::frame::numFavoriteSlots; ++i)
    {
        // The slots array has a fixed length of 10, which numFavoriteSlots must not exceed.
        slots[(size_t)i] = std::make_unique<PresetButton> (processor, i);
        addAndMakeVisible (*slots[(size_t)i]);
    }
}

PresetQuickLaunch::~PresetQuickLaunch() = default;

int PresetQuickLaunch::visibleSlots (int width) noexcept
{
    // A width of 399 gives 4, 650 gives 6, and 1000 or more gives 10. The result is at least 4, so
    // slotBounds can divide by it.
    return width < 400 ? 4 : juce::jmin (gl::frame::numFavoriteSlots, width / 100);
}

void PresetQuickLaunch::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();
    g.setColour (findColour (surfaceColourId));
    g.fillRoundedRectangle (area, 4.0f);
    g.setColour (findColour (lightColourId));
    g.drawRoundedRectangle (area, 4.0f, 1.0f);
}

juce::Rectangle<int> PresetQuickLaunch::slotBounds (int width, int height, int index)
{
    // The slot width stays real; only the edges are truncated, so the slots end at width - 4.
    const double b = (double)(width - 8) / (double)visibleSlots (width);
    const int left = (int)(4.0 + index * b);
    // Computed like the next slot's left edge, so neighbours meet without gap or overlap. A row
    // 450 wide has four slots with b = 110.5: the edges are 4, 114, 225, 335 and 446, the widths
    // 110 and 111 in turn.
    const int right = (int)(4.0 + (index + 1) * b);
    return {left, 4, right - left, height - 8};
}

void PresetQuickLaunch::resized()
{
    ColorShiftingComponent::resized();
    const int n = visibleSlots (getWidth());
    for (int i = 0; i < gl::frame::numFavoriteSlots; ++i)
    {
        auto& slot = *slots[(size_t)i];
        slot.setVisible (i < n);
        if (i < n)
            slot.setBounds (slotBounds (getWidth(), getHeight(), i));
    }
}
