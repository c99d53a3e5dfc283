#include "ui/CachedLayer.h"

namespace
{
/** FNV-1a over the key's words. */
juce::uint64 hashKey (CachedLayer::Key key)
{
    juce::uint64 h = 14695981039346656037ull;
    for (const auto word : key)
    {
        h ^= word;
        h *= 1099511628211ull;
    }
    return h;
}
} // namespace

void CachedLayer::draw (juce::Graphics& g, int width, int height, Key key,
                        const std::function<void (juce::Graphics&)>& paintLayer)
{
    if (width <= 0 || height <= 0)
        return;

    const float newScale = juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const int imageWidth = juce::roundToInt ((float)width * newScale);
    const int imageHeight = juce::roundToInt ((float)height * newScale);
    const auto newHash = hashKey (key);

    if (!image.isValid() || image.getWidth() != imageWidth || image.getHeight() != imageHeight ||
        newHash != keyHash || newScale != scale)
    {
        image = juce::Image (juce::Image::ARGB, imageWidth, imageHeight, true);
        juce::Graphics ig (image);
        if (newScale != 1.0f)
            ig.addTransform (juce::AffineTransform::scale (newScale));
        paintLayer (ig);
        keyHash = newHash;
        scale = newScale;
    }

    if (scale == 1.0f)
        g.drawImageAt (image, 0, 0);
    else
        g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / scale));
}

void CachedLayer::invalidate()
{
    image = {};
}
