#include "online/PictureBounds.h"
#include "support/PictureFiles.h"

#include <gtest/gtest.h>

namespace
{
juce::MemoryBlock bytes (std::initializer_list<int> values)
{
    juce::MemoryBlock block;
    for (auto v : values)
        block.append (&v, 1);
    return block;
}

/** A GIF whose screen is 2 x 2 and whose first frame, after one extension, is frameW x 1. */
juce::MemoryBlock gifWithFrame (int frameW)
{
    auto gif = bytes ({'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0x80, 0, 0});
    gif.append (bytes ({0, 0, 0, 255, 255, 255}).getData(), 6);      // two-colour palette
    gif.append (bytes ({'!', 0xf9, 4, 1, 0, 0, 0, 0}).getData(), 8); // control extension
    gif.append (bytes ({',', 0, 0, 0, 0, frameW & 0xff, frameW >> 8, 1, 0, 0}).getData(), 10);
    return gif;
}

juce::MemoryBlock cut (const juce::MemoryBlock& block, size_t size)
{
    return juce::MemoryBlock (block.getData(), std::min (size, block.getSize()));
}
} // namespace

TEST (PictureBoundsTest, HeadersAnnounceTheirSizeAndOnlyBoundedPicturesDecode)
{
    const auto picture = gltest::thirdsPicture (300, 200);
    struct Case
    {
        juce::MemoryBlock data;
        std::optional<juce::Point<int>> announced;
        bool decodes;
        const char* name;
    };
    const Case cases[] = {
        {gltest::encodedPicture (picture, juce::PNGImageFormat()), juce::Point<int> (300, 200), true, "PNG"},
        {gltest::encodedPicture (picture, juce::JPEGImageFormat()), juce::Point<int> (300, 200), true,
         "JPEG"},
        {gltest::pngHeaderAnnouncing (30000, 30000), juce::Point<int> (30000, 30000), false,
         "huge PNG header"},
        {gltest::pngHeaderAnnouncing (4096, 4097), juce::Point<int> (4096, 4097), false, "one row too tall"},
        {gltest::pngHeaderAnnouncing (0xffffffffu, 1), juce::Point<int> (0x7fffffff, 1), false,
         "width past int"},
        {gifWithFrame (5000), juce::Point<int> (5000, 2), false, "GIF frame wider than its screen"},
        {cut (gltest::encodedPicture (picture, juce::PNGImageFormat()), 20), std::nullopt, false,
         "PNG cut short"},
        {bytes ({0xff, 0xd8, 0xff, 0xe0, 0, 1}), std::nullopt, false, "JPEG segment length below two"},
        {cut (gltest::encodedPicture (picture, juce::JPEGImageFormat()), 2), std::nullopt, false,
         "JPEG marker only"},
        {juce::MemoryBlock ("not a picture at all", 20), std::nullopt, false, "text"},
        {juce::MemoryBlock(), std::nullopt, false, "nothing"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (gl::online::announcedPictureSize (c.data.getData(), c.data.getSize()), c.announced)
            << c.name;
        EXPECT_EQ (gl::online::decodeBoundedPicture (c.data.getData(), c.data.getSize()).isValid(), c.decodes)
            << c.name;
    }
}

TEST (PictureBoundsTest, FilesOverTheByteLimitAreNotRead)
{
    const juce::TemporaryFile temp (".png");
    const auto png = gltest::encodedPicture (gltest::thirdsPicture (30, 20), juce::PNGImageFormat());
    ASSERT_TRUE (temp.getFile().replaceWithData (png.getData(), png.getSize()));
    const auto size = (juce::int64)png.getSize();
    EXPECT_EQ (gl::online::loadBoundedPicture (temp.getFile(), size).getWidth(), 30);
    EXPECT_FALSE (gl::online::loadBoundedPicture (temp.getFile(), size - 1).isValid());
    EXPECT_FALSE (
        gl::online::loadBoundedPicture (temp.getFile().getSiblingFile ("missing.png"), size).isValid());
}
