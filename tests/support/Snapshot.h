#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace gltest
{
/** The folder that tests write pictures and other artefacts into (GL_TEST_OUTPUT, else
    the working folder's "test-output"); created on demand. */
juce::File outputFolder();

/** Paints component into an image of its size and writes it as name + ".png" into
    outputFolder(); returns the image. */
juce::Image saveSnapshot (juce::Component& component, const juce::String& name);

/** True when image has at least two distinct pixel values (it is not a blank fill). */
bool hasContent (const juce::Image& image);

/** True when the two images differ in size or in at least one pixel. */
bool differ (const juce::Image& a, const juce::Image& b);
} // namespace gltest
