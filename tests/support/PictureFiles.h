#pragma once

#include <juce_graphics/juce_graphics.h>

namespace gltest
{
/** A w x h picture: red on its left third, green in the middle, blue on the right. */
inline juce::Image thirdsPicture (int w, int h)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::green);
    g.setColour (juce::Colours::red);
    g.fillRect (0, 0, w / 3, h);
    g.setColour (juce::Colours::blue);
    g.fillRect (w - w / 3, 0, w / 3, h);
    return image;
}

/** image encoded with format (PNG or JPEG). */
inline juce::MemoryBlock encodedPicture (const juce::Image& image, juce::ImageFileFormat&& format)
{
    juce::MemoryOutputStream out;
    format.writeImageToStream (image, out);
    return out.getMemoryBlock();
}

/** A 60-byte PNG whose header announces w x h pixels; its data does not follow. */
inline juce::MemoryBlock pngHeaderAnnouncing (juce::uint32 w, juce::uint32 h)
{
    juce::MemoryOutputStream out;
    out.write ("\x89PNG\r\n\x1a\n", 8);
    out.writeIntBigEndian (13);
    out.write ("IHDR", 4);
    out.writeIntBigEndian ((int)w);
    out.writeIntBigEndian ((int)h);
    out.write ("\x08\x06\x00\x00\x00", 5);
    while (out.getDataSize() < 60)
        out.writeByte (0);
    return out.getMemoryBlock();
}
} // namespace gltest
