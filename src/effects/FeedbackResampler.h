#pragma once

#include <juce_graphics/juce_graphics.h>

/** The circle scope's bilinear redraws of its ARGB feedback image, done in one pass over the
    pixels: the picture JUCE's software renderer gives for the same draws, within a step of
    rounding, without the intermediate copies. Any thread, one image pair per caller. */
struct FeedbackResampler
{
    /** Fades image by fade and draws that faded copy over itself through transform (bilinear,
        edges anti-aliased). scratch, an ARGB image of image's size, receives the previous pixels. */
    static void fadeAndTransform (juce::Image& image, juce::Image& scratch, float fade,
                                  const juce::AffineTransform& transform);

    /** Replaces every pixel of dest by source stretched bilinearly over the whole of dest. */
    static void stretch (const juce::Image& source, juce::Image& dest);
};
