/*
 * Keeps a painted layer as an image, so that costly painting is repeated only when the size, pixel
 * scale or key changes. draw renders the layer through the callback when needed and then copies it
 * to the target. At scale 1 findRuns first splits the image into plain rectangles, which are
 * filled, and remaining areas, which are copied, while transparent pixels are skipped. Images with
 * few such runs are drawn whole, and other scales use a transform.
 */
#include "ui/CachedLayer.h"

#include <algorithm>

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

// Whatever paintLayer depends on, apart from size and scale, must be in key, or the old image
// stays. The callback paints in unscaled coordinates: at scale 1.5 a 100 by 40 layer fills a 150
// by 60 image.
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
        // Must follow the assignment of scale, which findRuns reads.
        findRuns();
    }

    if (scale == 1.0f && drawnWhole)
    {
        g.drawImageAt (image, 0, 0);
    }
    else if (scale == 1.0f)
    {
        // Solid and drawn areas never overlap, so their order doesn't matter.
        for (const auto& [area, colour] : solidAreas)
        {
            g.setColour (colour);
            g.fillRect (area);
        }
        for (const auto& area : drawnAreas)
            g.drawImage (image, area.getX(), area.getY(), area.getWidth(), area.getHeight(), area.getX(),
                         area.getY(), area.getWidth(), area.getHeight());
    }
    else
        g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / scale));
}

namespace
{
/** Shorter runs of one colour are drawn with their neighbours. */
constexpr int shortestSolidRun = 16;
} // namespace

bool CachedLayer::isMostlyRunsOrClear() const
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    const int w = image.getWidth(), h = image.getHeight();
    juce::int64 covered = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w;)
        {
            const auto pixel = data.getPixelColour (x, y);
            int end = x + 1;
            while (end < w && data.getPixelColour (end, y) == pixel)
                ++end;
            // Transparent runs count at any length, opaque ones from 16 pixels, half-transparent
            // ones never.
            if (pixel.isTransparent() || (pixel.isOpaque() && end - x >= shortestSolidRun))
                covered += end - x;
            x = end;
        }
    // At least half must be covered: 500 pixels of a 100 by 10 image. The 64-bit product avoids
    // overflow.
    return 2 * covered >= (juce::int64)w * h;
}

void CachedLayer::findRuns()
{
    drawnAreas.clear();
    solidAreas.clear();
    drawnWhole = false;
    if (scale != 1.0f)
        return;
    if (!isMostlyRunsOrClear())
    {
        drawnWhole = true;
        return;
    }

    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    const int w = image.getWidth(), h = image.getHeight();
    for (int y = 0; y < h; ++y)
    {
        int x = 0;
        while (x < w)
        {
            const auto pixel = data.getPixelColour (x, y);
            int end = x + 1;
            while (end < w && data.getPixelColour (end, y) == pixel)
                ++end;

            const juce::Rectangle<int> run (x, y, end - x, 1);
            if (pixel.isOpaque() && end - x >= shortestSolidRun)
            {
                // One rectangle for the same run of the same colour in the rows above.
                auto merged = std::find_if (solidAreas.begin(), solidAreas.end(),
                                            [&] (const auto& a)
                                            {
                                                // getBottom is exclusive, so it equals y when the
                                                // rectangle ends in the row above. A plain 40 by 10
                                                // panel thus becomes one fill instead of ten.
                                                return a.second == pixel && a.first.getBottom() == y &&
                                                       a.first.getX() == x && a.first.getRight() == end;
                                            });
                if (merged != solidAreas.end())
                    merged->first.setHeight (merged->first.getHeight() + 1);
                else
                    solidAreas.emplace_back (run, pixel);
            }
            else if (!pixel.isTransparent())
            {
                // Runs are disjoint, so merging can wait for consolidate, which joins the
                // one-pixel strips and saves image draws.
                drawnAreas.addWithoutMerging (run);
            }
            x = end;
        }
    }
    drawnAreas.consolidate();
}

void CachedLayer::invalidate()
{
    // An invalid image makes the next draw render again; findRuns replaces the old areas then.
    image = {};
}
