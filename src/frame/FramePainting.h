#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace gl::frame
{
/** Draws the frame's double outline of a box: rounded rectangles (corner 4, 1.5 wide) inset
    by 1.5 and by 0.75 in one stroke, with the graphics context's current fill. Sizes below 0
    count as 0. Message thread. */
inline void drawDoubleOutline (juce::Graphics& g, juce::Rectangle<float> box)
{
    const auto inset = [&box] (float by)
    {
        return juce::Rectangle<float> (box.getX() + by, box.getY() + by,
                                       juce::jmax (0.0f, box.getWidth() - 2.0f * by),
                                       juce::jmax (0.0f, box.getHeight() - 2.0f * by));
    };
    juce::Path outline;
    outline.addRoundedRectangle (inset (1.5f), 4.0f);
    outline.addRoundedRectangle (inset (0.75f), 4.0f);
    g.strokePath (outline, juce::PathStrokeType (1.5f));
}
} // namespace gl::frame
