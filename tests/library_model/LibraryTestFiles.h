#pragma once

#include "support/AudioFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace gltest
{
/** Writes a mono 8-bit WAV of the given length at 1000 Hz (a quiet ramp), with metadata
    written as RIFF INFO keys ("INAM", "IART", ...). Returns false when it could not. */
inline bool writeShortWav (const juce::File& file, double seconds, const juce::StringPairArray& metadata = {})
{
    constexpr double rate = 1000.0;
    auto writer = openWavWriter (file, rate, 1, 8, metadata);
    if (writer == nullptr)
        return false;
    const auto frames = (int)std::llround (seconds * rate);
    juce::AudioBuffer<float> buffer (1, frames);
    for (int i = 0; i < frames; ++i)
        buffer.setSample (0, i, 0.25f * (float)(i % 100) / 100.0f);
    return writer->writeFromAudioSampleBuffer (buffer, 0, frames);
}

/** Writes an MPEG-1 layer III file of silent frames (48 kHz mono, 32 kbit/s, 96 bytes a frame)
    lasting about seconds, after an ID3v2.3 tag with the given title (TIT2) and artist (TPE1)
    when they are not empty. */
inline juce::MemoryBlock silentMp3 (double seconds, const juce::String& title = {},
                                    const juce::String& artist = {})
{
    juce::MemoryOutputStream out;
    juce::MemoryOutputStream frames;
    for (const auto& [id, text] : {std::pair<const char*, juce::String>{"TIT2", title}, {"TPE1", artist}})
    {
        if (text.isEmpty())
            continue;
        frames.write (id, 4);
        frames.writeIntBigEndian ((int)text.length() + 1);
        frames.writeShort (0);
        frames.writeByte (0); // ISO-8859-1
        frames.write (text.toRawUTF8(), (size_t)text.length());
    }
    if (frames.getDataSize() > 0)
    {
        const auto size = (juce::uint32)frames.getDataSize();
        out.write ("ID3\x03\x00\x00", 6);
        for (int shift : {21, 14, 7, 0})
            out.writeByte ((char)((size >> shift) & 0x7f));
        out << frames.getMemoryBlock();
    }
    constexpr int frameBytes = 96;
    const auto count = (int)std::ceil (seconds * 48000.0 / 1152.0);
    for (int i = 0; i < count; ++i)
    {
        const unsigned char header[] = {0xff, 0xfb, 0x14, 0xc0};
        out.write (header, sizeof (header));
        out.writeRepeatedByte (0, frameBytes - sizeof (header));
    }
    return out.getMemoryBlock();
}

/** Makes, in folder, a named pipe "pipe.wav", a socket "socket.wav" and a link to a character
    device "device.wav"; returns those it could make. Opening the pipe for reading would block. */
inline std::vector<juce::File> makeSpecialAudioNames (const juce::File& folder)
{
    std::vector<juce::File> made;
    folder.createDirectory();
    const auto pipe = folder.getChildFile ("pipe.wav");
    if (mkfifo (pipe.getFullPathName().toRawUTF8(), 0600) == 0)
        made.push_back (pipe);
    // Bound by its relative name: a socket's address holds at most 107 bytes.
    const auto socketFile = folder.getChildFile ("socket.wav");
    const auto previous = juce::File::getCurrentWorkingDirectory();
    const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy (address.sun_path, "socket.wav");
    if (fd >= 0 && folder.setAsCurrentWorkingDirectory() &&
        (::unlink ("socket.wav") == 0 || errno == ENOENT) &&
        ::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0)
        made.push_back (socketFile);
    previous.setAsCurrentWorkingDirectory();
    if (fd >= 0)
        ::close (fd);
    const auto device = folder.getChildFile ("device.wav");
    if (juce::File ("/dev/null").createSymbolicLink (device, true))
        made.push_back (device);
    return made;
}

/** Removes what makeSpecialAudioNames made in folder (juce::File takes a socket for a folder
    and cannot delete it). */
inline void removeSpecialAudioNames (const juce::File& folder)
{
    for (auto* name : {"pipe.wav", "socket.wav", "device.wav"})
        ::unlink (folder.getChildFile (name).getFullPathName().toRawUTF8());
}

/** The binary stream of tree. */
inline juce::MemoryBlock treeBytes (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}
} // namespace gltest
