#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace gl::online
{
/** The widest and tallest picture decoded: 4096 x 4096 ARGB pixels take 64 MB. */
inline constexpr int maxPictureSide = 4096;

/** The one of JUCE's default picture formats (PNG, JPEG, GIF) that file's extension selects,
    or null. The formats are shared: any thread but the audio thread. */
juce::ImageFileFormat* pictureFormatFor (const juce::File& file);

/** The width and height that a PNG, JPEG or GIF header announces (for a GIF, the larger of
    its screen and its first frame); nothing for other data or a header cut short. Any thread. */
std::optional<juce::Point<int>> announcedPictureSize (const void* data, size_t size);

/** Decodes data with JUCE's default formats when its header announces at most maxPictureSide
    pixels each way; a null image otherwise. Any thread but the audio thread. */
juce::Image decodeBoundedPicture (const void* data, size_t size);

/** Reads file (at most maxFileBytes long) and decodes it as decodeBoundedPicture does; a null
    image for a missing, longer or unreadable file. Any thread but the audio thread. */
juce::Image loadBoundedPicture (const juce::File& file, juce::int64 maxFileBytes);
} // namespace gl::online
