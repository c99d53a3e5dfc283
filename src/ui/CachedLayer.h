#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

/** A static layer of a component's painting (a panel's background, a frame's shine and
    bevel) kept in an image at the context's pixel scale and painted again only when its size,
    the scale or the key (the colours and light it depends on) change. Message thread. */
class CachedLayer
{
public:
    /** What a layer's look depends on besides its size: colours as ARGB, angles, flags. */
    using Key = std::initializer_list<juce::uint32>;

    /** Draws the layer over (0, 0, width, height) of g; first paints it with paintLayer (into a
        clear image in the component's coordinates) when size, scale or key have changed. At a
        scale of 1 a layer mostly of long runs of one opaque colour or of clear pixels has the
        runs filled and the clear pixels skipped, so it costs little more than its edges; any
        other layer (a gradient) is copied whole. */
    void draw (juce::Graphics& g, int width, int height, Key key,
               const std::function<void (juce::Graphics&)>& paintLayer);

    /** Forgets the image, so the next draw paints the layer again. */
    void invalidate();

private:
    /** Splits the image into runs of one opaque colour (filled as rectangles) and the rest
        that holds any colour (drawn from the image); fully clear pixels are skipped. */
    void findRuns();
    /** Whether long runs of one opaque colour and clear pixels make up most of the image. */
    bool isMostlyRunsOrClear() const;

    juce::Image image;
    /** Image areas drawn from the image, at a scale of 1. */
    juce::RectangleList<int> drawnAreas;
    /** Image areas of one opaque colour, at a scale of 1. */
    std::vector<std::pair<juce::Rectangle<int>, juce::Colour>> solidAreas;
    /** The image is copied whole (at a scale of 1). */
    bool drawnWhole = false;
    juce::uint64 keyHash = 0;
    float scale = 0.0f;
};
