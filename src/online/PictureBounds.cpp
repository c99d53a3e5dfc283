/*
 * Reads a picture's size from its header so that an oversized one is refused before any pixels are
 * decoded. Loading a file checks its length, reads it into memory and passes it to the decoding
 * step, which tries the header readers in turn and decodes only when one reports a size within the
 * limit on both sides. Each reader recognises its format by the leading bytes, so at most one of
 * them answers. The lookup by file extension stands apart from this path.
 */
#include "online/PictureBounds.h"

#include <cstring>

namespace gl::online
{
namespace
{
using Size = std::optional<juce::Point<int>>;

int bigEndian16 (const juce::uint8* p)
{
    return (p[0] << 8) | p[1];
}
int littleEndian16 (const juce::uint8* p)
{
    return p[0] | (p[1] << 8);
}

Size pngSize (const juce::uint8* p, size_t size)
{
    static constexpr juce::uint8 signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // The 24 bytes reach to the end of the height: signature, chunk length and type, then width at
    // 16 and height at 20.
    if (size < 24 || std::memcmp (p, signature, sizeof (signature)) != 0 ||
        std::memcmp (p + 12, "IHDR", 4) != 0)
        return {};
    const auto width = juce::ByteOrder::bigEndianInt (p + 16);
    const auto height = juce::ByteOrder::bigEndianInt (p + 20);
    // The header's sizes are unsigned; without the cap 0x80000000 would become a negative int and
    // pass the upper limit check.
    const auto clamp = [] (juce::uint32 v) { return (int)std::min<juce::uint32> (v, 0x7fffffff); };
    return juce::Point<int> (clamp (width), clamp (height));
}

/** The first start-of-frame segment's size; the segments before it are skipped by length. */
Size jpegSize (const juce::uint8* p, size_t size)
{
    if (size < 4 || p[0] != 0xff || p[1] != 0xd8)
        return {};
    size_t pos = 2;
    while (pos + 4 <= size)
    {
        if (p[pos] != 0xff)
            return {};
        const int marker = p[pos + 1];
        // Extra 0xff bytes may pad a marker, so one byte is skipped and the next 0xff is tried as
        // its start.
        if (marker == 0xff)
        {
            ++pos;
            continue;
        }
        // These markers have no length field; reading one would misplace every later segment.
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd8))
        {
            pos += 2;
            continue;
        }
        const auto length = (size_t)bigEndian16 (p + pos + 2);
        // C4, C8 and CC lie within the frame range but do not start a frame.
        const bool startOfFrame =
            marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (startOfFrame)
        {
            if (pos + 9 > size || length < 7)
                return {};
            return juce::Point<int> (bigEndian16 (p + pos + 7), bigEndian16 (p + pos + 5));
        }
        if (length < 2)
            return {};
        // The length counts its own two bytes but not the marker's: a length of 16 moves on by 18.
        pos += 2 + length;
    }
    return {};
}

/** The screen size, grown to the first frame's when the blocks before it can be walked. */
Size gifSize (const juce::uint8* p, size_t size)
{
    if (size < 13 || (std::memcmp (p, "GIF87a", 6) != 0 && std::memcmp (p, "GIF89a", 6) != 0))
        return {};
    juce::Point<int> result (littleEndian16 (p + 6), littleEndian16 (p + 8));

    size_t pos = 13;
    // The low three bits give the colour table's size: 7 means 256 entries of 3 bytes, so 768
    // bytes are skipped.
    if ((p[10] & 0x80) != 0)
        pos += 3u * (2u << (p[10] & 7));
    while (pos < size)
    {
        if (p[pos] == ',')
        {
            if (pos + 9 > size)
                return {};
            return juce::Point<int> (std::max (result.x, littleEndian16 (p + pos + 5)),
                                     std::max (result.y, littleEndian16 (p + pos + 7)));
        }
        if (p[pos] != '!')
            break;
        pos += 2; // introducer and label, then data blocks up to an empty one
        // Each step passes a length byte and its data, so the loop moves forward even on damaged
        // input.
        while (pos < size && p[pos] != 0)
            pos += 1u + p[pos];
        ++pos;
    }
    return result;
}
} // namespace

juce::ImageFileFormat* pictureFormatFor (const juce::File& file)
{
    static juce::PNGImageFormat png;
    static juce::JPEGImageFormat jpeg;
    static juce::GIFImageFormat gif;
    for (juce::ImageFileFormat* format :
         {(juce::ImageFileFormat*)&png, (juce::ImageFileFormat*)&jpeg, (juce::ImageFileFormat*)&gif})
        if (format->usesFileExtension (file))
            return format;
    return nullptr;
}

std::optional<juce::Point<int>> announcedPictureSize (const void* data, size_t size)
{
    if (data == nullptr)
        return {};
    const auto* bytes = static_cast<const juce::uint8*> (data);
    for (auto reader : {pngSize, jpegSize, gifSize})
        if (const auto found = reader (bytes, size))
            return found;
    return {};
}

juce::Image decodeBoundedPicture (const void* data, size_t size)
{
    const auto announced = announcedPictureSize (data, size);
    if (!announced || announced->x > maxPictureSide || announced->y > maxPictureSide)
        return {};
    return juce::ImageFileFormat::loadFrom (data, size);
}

juce::Image loadBoundedPicture (const juce::File& file, juce::int64 maxFileBytes)
{
    if (!file.existsAsFile() || file.getSize() > maxFileBytes)
        return {};
    juce::MemoryBlock data;
    // The length is checked again because the file may have grown since getSize().
    if (!file.loadFileAsData (data) || (juce::int64)data.getSize() > maxFileBytes)
        return {};
    return decodeBoundedPicture (data.getData(), data.getSize());
}
} // namespace gl::online
