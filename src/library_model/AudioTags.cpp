/*
 * Collects an audio file's tags from two sources. readAudioTags starts with what the format reader
 * reports, reads the head of the file and lays the ID3v2 text frames over it; RIFF keys then fill
 * in only names still missing. readId3TextFrames walks the frames by their size fields and leaves
 * the text to decodeText. Frame sizes are checked against the bytes at hand before a body is read.
 */
#include "library_model/AudioTags.h"

namespace gl::library
{
namespace
{
// Bounds the read to the first mebibyte; frames that reach beyond it are left out.
constexpr size_t maxTagBytes = size_t (1) << 20;

juce::uint32 synchsafe (const juce::uint8* b) noexcept
{
    // Seven bits count in each byte: 00 00 02 01 gives 2 x 128 + 1 = 257.
    return (juce::uint32 (b[0] & 0x7f) << 21) | (juce::uint32 (b[1] & 0x7f) << 14) |
           (juce::uint32 (b[2] & 0x7f) << 7) | juce::uint32 (b[3] & 0x7f);
}

juce::uint32 bigEndian (const juce::uint8* b) noexcept
{
    return (juce::uint32 (b[0]) << 24) | (juce::uint32 (b[1]) << 16) | (juce::uint32 (b[2]) << 8) | b[3];
}

/** One text frame's body: an encoding byte, then the text (first of a list). */
juce::String decodeText (const juce::uint8* body, size_t size)
{
    if (size < 1)
        return {};
    const auto encoding = body[0];
    const auto* text = body + 1;
    auto length = size - 1;
    if (encoding == 0) // ISO-8859-1
    {
        juce::String s;
        for (size_t i = 0; i < length && text[i] != 0; ++i)
            s += juce::juce_wchar (text[i]);
        return s;
    }
    if (encoding == 3) // UTF-8
    {
        size_t end = 0;
        while (end < length && text[end] != 0)
            ++end;
        return juce::String::fromUTF8 (reinterpret_cast<const char*> (text), (int)end);
    }
    if (encoding == 1 || encoding == 2) // UTF-16 with byte-order mark, or big-endian
    {
        // Stays false for encoding 2, which has no byte-order mark and is big-endian.
        bool little = false;
        if (encoding == 1 && length >= 2)
        {
            little = text[0] == 0xff && text[1] == 0xfe;
            text += 2;
            length -= 2;
        }
        juce::String s;
        for (size_t i = 0; i + 1 < length; i += 2)
        {
            const auto unit = little ? juce::uint32 (text[i] | (text[i + 1] << 8))
                                     : juce::uint32 ((text[i] << 8) | text[i + 1]);
            if (unit == 0)
                break;
            if (unit < 0xd800 || unit > 0xdfff)
                s += juce::juce_wchar (unit);
        }
        return s;
    }
    return {};
}
} // namespace

juce::StringPairArray readId3TextFrames (const void* data, size_t size)
{
    juce::StringPairArray frames;
    const auto* b = static_cast<const juce::uint8*> (data);
    if (size < 10 || b[0] != 'I' || b[1] != 'D' || b[2] != '3' || (b[3] != 3 && b[3] != 4))
        return frames;
    const bool v4 = b[3] == 4;
    // The size field leaves out the ten header bytes, and a tag cut short ends with the data.
    const auto tagEnd = std::min (size, size_t (10) + synchsafe (b + 6));
    size_t pos = 10;
    // In version 4 the size counts its own four bytes, in version 3 it does not.
    if ((b[5] & 0x40) != 0 && pos + 4 <= tagEnd) // extended header
        pos += v4 ? synchsafe (b + pos) : bigEndian (b + pos) + 4;
    while (pos + 10 <= tagEnd)
    {
        const auto* frame = b + pos;
        // No frame id starts with a zero byte; it marks the padding after the last frame.
        if (frame[0] == 0)
            break;
        const auto frameSize = size_t (v4 ? synchsafe (frame + 4) : bigEndian (frame + 4));
        // The loop condition guarantees pos + 10 <= tagEnd, so the subtraction cannot wrap.
        if (frameSize > tagEnd - pos - 10)
            break;
        const juce::String id (reinterpret_cast<const char*> (frame), 4);
        if (frame[0] == 'T' && id != "TXXX" && frame[9] == 0) // no compression or encryption
        {
            const auto text = decodeText (frame + 10, frameSize);
            frames.set (id, text);
            if (id == "TCON")
                frames.set ("genre", text);
        }
        pos += 10 + frameSize;
    }
    return frames;
}

juce::StringPairArray readAudioTags (const juce::File& file, const juce::AudioFormatReader& reader)
{
    auto tags = reader.metadataValues;
    juce::MemoryBlock head;
    if (juce::FileInputStream in (file); in.openedOk())
        in.readIntoMemoryBlock (head, (ssize_t)maxTagBytes);
    const auto id3 = readId3TextFrames (head.getData(), head.getSize());
    tags.addArray (id3);

    const std::pair<const char*, const char*> riffKeys[] = {
        {"INAM", "TIT2"}, {"IART", "TPE1"}, {"IPRD", "TALB"}, {"GENR", "genre"}, {"IGNR", "genre"}};
    // GENR stands before IGNR and so wins when a file carries both.
    for (const auto& [riff, name] : riffKeys)
        if (!tags.containsKey (name) && tags.containsKey (riff))
            tags.set (name, tags[riff]);
    return tags;
}
} // namespace gl::library
