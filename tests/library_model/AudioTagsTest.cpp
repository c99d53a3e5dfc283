/*
 * Checks the reader that takes text frames out of an ID3v2 tag in memory and returns them by key.
 * The helpers build each tag byte by byte, so its version, sizes and encodings are known exactly.
 * One test decodes whole tags, and the other passes damaged or unsuitable bytes and expects no
 * entries.
 */
#include "library_model/AudioTags.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Bytes = std::vector<juce::uint8>;

// Writes the size with the high byte first into four bytes that must already exist. Synchsafe
// sizes use 7 bits per byte: 200 becomes 0, 0, 1, 72 instead of 0, 0, 0, 200.
void putSize (Bytes& b, size_t at, size_t size, bool synchsafe)
{
    for (int i = 0; i < 4; ++i)
        b[at + (size_t)i] = synchsafe ? juce::uint8 ((size >> (7 * (3 - i))) & 0x7f)
                                      : juce::uint8 ((size >> (8 * (3 - i))) & 0xff);
}

/** An ID3v2 tag of the given version holding the frames (id, encoding byte and text bytes). */
Bytes id3Tag (int version, const std::vector<std::pair<std::string, Bytes>>& frames)
{
    Bytes b{'I', 'D', '3', juce::uint8 (version), 0, 0, 0, 0, 0, 0};
    for (const auto& [id, body] : frames)
    {
        const auto at = b.size();
        b.insert (b.end(), id.begin(), id.end());
        // Four size bytes and two flag bytes complete the ten-byte frame header. Only version 4
        // stores the frame size as synchsafe.
        b.insert (b.end(), 6, 0);
        putSize (b, at + 4, body.size(), version == 4);
        b.insert (b.end(), body.begin(), body.end());
    }
    // The tag size is synchsafe in each version and leaves out the ten header bytes, so it can be
    // filled in only after the frames.
    putSize (b, 6, b.size() - 10, true);
    return b;
}

Bytes text (juce::uint8 encoding, const std::string& s)
{
    Bytes b{encoding};
    b.insert (b.end(), s.begin(), s.end());
    return b;
}
} // namespace

TEST (AudioTagsTest, Id3TextFramesDecode)
{
    // The first byte names the encoding. With 1 a byte-order mark follows, here little-endian, and
    // the closing zero pair must not end up in "Hi". With 2 the text is big-endian and has no
    // mark.
    const Bytes utf16{1, 0xff, 0xfe, 'H', 0, 'i', 0, 0, 0};
    const Bytes utf16be{2, 0, 'O', 0, 'k'};
    struct Case
    {
        Bytes tag;
        const char* key;
        juce::String expected;
        const char* name;
    };
    const Case cases[] = {
        {id3Tag (3, {{"TIT2", text (0, "Song\xe9")}}), "TIT2", juce::String::fromUTF8 ("Song\xc3\xa9"),
         "v2.3 Latin-1"},
        {id3Tag (4, {{"TPE1", text (3, "Caf\xc3\xa9")}}), "TPE1", juce::String::fromUTF8 ("Caf\xc3\xa9"),
         "v2.4 UTF-8"},
        {id3Tag (3, {{"TALB", utf16}}), "TALB", "Hi", "UTF-16 with byte-order mark"},
        {id3Tag (4, {{"TALB", utf16be}}), "TALB", "Ok", "UTF-16 big-endian"},
        {id3Tag (3, {{"TCON", text (0, "Techno")}}), "genre", "Techno", "the genre frame is also genre"},
        {id3Tag (3, {{"TIT2", text (0, "A")}, {"TPE1", text (0, "B")}}), "TPE1", "B", "second frame"},
    };
    for (const auto& c : cases)
    {
        const auto frames = gl::library::readId3TextFrames (c.tag.data(), c.tag.size());
        EXPECT_EQ (frames[c.key], c.expected) << c.name;
    }
}

TEST (AudioTagsTest, DamagedTagsGiveWhatIsWhole)
{
    auto oversized = id3Tag (3, {{"TIT2", text (0, "Title")}});
    // The size field of the first frame starts at 14, after the ten-byte tag header and the
    // four-character id.
    putSize (oversized, 14, 1u << 30, false); // frame claims a gigabyte
    auto truncated = id3Tag (3, {{"TIT2", text (0, "Title")}});
    // The frame still claims 6 bytes but only 3 remain, so it is dropped and not returned
    // shortened.
    truncated.resize (truncated.size() - 3);
    const Bytes riff{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    struct Case
    {
        Bytes bytes;
        const char* name;
    };
    const Case cases[] = {{oversized, "a frame larger than its tag"},
                          {truncated, "a tag cut short"},
                          {riff, "no tag"},
                          {id3Tag (2, {{"TIT2", text (0, "x")}}), "version 2.2"},
                          {{}, "no bytes"}};
    for (const auto& c : cases)
        EXPECT_EQ (gl::library::readId3TextFrames (c.bytes.data(), c.bytes.size()).size(), 0) << c.name;
}
