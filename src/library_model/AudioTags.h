#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace gl::library
{
/** The tags of an audio file under the ID3 names the library and the players read: "TIT2"
    (title), "TPE1" (artist), "TALB" (album) and "genre", beside whatever else the reader
    reports. Taken from the file's ID3v2 text frames, else from the reader's RIFF INFO keys
    ("INAM", "IART", "IPRD", "GENR" or "IGNR"). Empty when the file carries no metadata at all. Any
    thread but the audio thread. */
juce::StringPairArray readAudioTags (const juce::File& file, const juce::AudioFormatReader& reader);

/** The ID3v2 text frames at the start of data, by frame id ("TIT2", ...); "TCON" is also
    given as "genre". Empty when data does not start with a whole ID3v2.3 or v2.4 tag. */
juce::StringPairArray readId3TextFrames (const void* data, size_t size);
} // namespace gl::library
