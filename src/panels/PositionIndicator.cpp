/*
 * Converts one cue of a player between its stored value, a fraction from 0 to 1, and a pixel
 * position in the parent. checkLocation places the marker and remembers the window it was given;
 * mouseDrag uses that remembered window to turn the mouse position back into a cue, notifies the
 * player's listeners and places the marker again. An unset cue is stored as -1.
 */
#include "panels/PositionIndicator.h"

#include "sampler/SamplePlayer.h"

#include <cmath>

PositionIndicator::PositionIndicator (SamplePlayer* p, int i) : player (p), index (i)
{
    setWantsKeyboardFocus (true);
    addKeyListener (this);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    setSize (markerWidth, 10);
}

PositionIndicator::~PositionIndicator()
{
    removeKeyListener (this);
}

float PositionIndicator::usableCue (float value) noexcept
{
    // NaN would pass both range comparisons, so it needs the isfinite test.
    if (!std::isfinite (value) || value < 0.0f || value > 1.0f)
        return -1.0f;
    return value;
}

void PositionIndicator::checkLocation (float viewStart, float viewLength)
{
    lastViewStart = viewStart;
    lastViewLength = viewLength;
    if (player == nullptr || index < 0 || index >= (int)player->cuePoints.size())
        return;
    auto* parent = getParentComponent();
    const float cue = usableCue (player->cuePoints[(size_t)index]);
    // Written as a negation so that a NaN length hides the marker too; a zero length would divide
    // by zero below.
    if (parent == nullptr || cue < 0.0f || player->recording.load() || !(viewLength > 0.0f) ||
        cue < viewStart || cue > viewStart + viewLength)
    {
        setVisible (false);
        return;
    }
    // Leaves 4 pixels at each side and subtracts half the marker's width to centre it on the cue.
    // In a parent 408 wide showing 0 to 1, a cue of 0.5 gives 200 + 4 - 10 = 194, with the centre
    // at 204.
    const int x = (int)((float)(parent->getWidth() - 8) * (cue - viewStart) / viewLength + 4.0f - 10.0f);
    if (x == getX() && isVisible() && getHeight() == parent->getHeight() - 10)
        return;
    setBounds (x, 5, markerWidth, parent->getHeight() - 10);
    setVisible (true);
    repaint();
}

void PositionIndicator::mouseDrag (const juce::MouseEvent& e)
{
    auto* parent = getParentComponent();
    if (player == nullptr || parent == nullptr || parent->getWidth() <= 0)
        return;
    // Measured in the parent, because the marker itself moves during the drag. The limit below
    // keeps the cue inside the visible window.
    const float mx = (float)e.getEventRelativeTo (parent).x;
    player->cuePoints[(size_t)index] =
        lastViewStart + lastViewLength * juce::jlimit (0.0f, 1.0f, mx / (float)parent->getWidth());
    player->sendChangeMessage();
    checkLocation (lastViewStart, lastViewLength);
}

bool PositionIndicator::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    const bool removal =
        key.getKeyCode() == juce::KeyPress::deleteKey || key.getKeyCode() == juce::KeyPress::backspaceKey;
    const auto modifiers = key.getModifiers();
    if (removal && player != nullptr && !modifiers.isShiftDown() && !modifiers.isCtrlDown() &&
        !modifiers.isAltDown() && !modifiers.isCommandDown())
        player->cuePoints[(size_t)index] = -1.0f;
    return false;
}

void PositionIndicator::paint (juce::Graphics& g)
{
    const int h = getHeight(), w = getWidth();
    if (h < 1)
        return;
    // Twelve steps go round the colour circle: index 3 turns the hue by 0.25, and index 12 has the
    // colour of index 0 again.
    auto colour = juce::Colours::lime.withRotatedHue ((float)index / 12.0f).withBrightness (0.6f);
    if (hasKeyboardFocus (false))
        colour = colour.withBrightness (1.0f);
    else if (isMouseOver())
        colour = colour.withMultipliedBrightness (1.1f);
    g.setColour (colour);
    if (h < 31)
    {
        g.fillRect (w / 2, 0, 1, h);
        return;
    }
    g.setFont (juce::Font (12.0f));
    g.drawText (juce::String (index + 1), 0, 0, w, 15, juce::Justification::centred, false);
    if (h >= 16)
        g.fillRect (w / 2, 15, 1, h - 15);
}
