/*
 * Paints components to PNG files for tests and compares pictures pixel by pixel. saveSnapshot
 * writes into the folder that outputFolder picks and hands back the image it painted, which
 * hasContent and differ can then inspect, so their verdict comes from memory and not from the
 * file.
 */
#include "Snapshot.h"

#include <cstdlib>

namespace gltest
{
juce::File outputFolder()
{
    juce::File dir;
    if (const char* o = std::getenv ("GL_TEST_OUTPUT"); o != nullptr && *o != 0)
        dir = juce::File (juce::String::fromUTF8 (o));
    else
        dir = juce::File::getCurrentWorkingDirectory().getChildFile ("test-output");
    dir.createDirectory();
    return dir;
}

juce::Image saveSnapshot (juce::Component& component, const juce::String& name)
{
    auto image = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    auto file = outputFolder().getChildFile (name + ".png");
    // FileOutputStream appends to an existing file, so an old picture left in place would keep its
    // bytes ahead of the new ones.
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
    return image;
}

bool hasContent (const juce::Image& image)
{
    if (!image.isValid())
        return false;
    const auto first = image.getPixelAt (0, 0);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y) != first)
                return true;
    return false;
}

bool differ (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return true;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return true;
    return false;
}
} // namespace gltest
