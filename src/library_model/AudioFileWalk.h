#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <set>
#include <string>
#include <vector>

namespace gl::library
{
/** What the scanner learns of one audio file before it reaches the library: measured on the
    scanner's thread, inserted on the message thread without opening the file again. */
struct AudioFileFacts
{
    juce::File file;
    juce::int64 lengthInSamples = 0;
    double sampleRate = 0.0;
};

/** The file patterns of every format formats knows ("*.wav;*.aiff;..."): each extension
    trimmed, empty ones dropped, "*" or "*." put before it, later duplicates (ignoring case)
    removed. Any thread. */
juce::String audioWildcards (juce::AudioFormatManager& formats);

/** True when file is, after following links, a regular file: not a folder, named pipe,
    socket or device, whose opening may block or never end. Any thread. */
bool isRegularFile (const juce::File& file);

/** True when something stands at file that is, after following links, neither a regular file
    nor a folder (juce::File takes a socket for a folder). Any thread. */
bool isSpecialFile (const juce::File& file);

/** Measures file: true, with facts filled, when it is a regular file (isRegularFile), not a
    store preview (name ending "_p"), and formats opens it as audio of a positive sample rate. Any thread but
   the audio thread. */
bool probeAudioFile (juce::AudioFormatManager& formats, const juce::File& file, AudioFileFacts& facts);

/** Walks the regular files below a list of folders that match a pattern list, following symbolic
    links but never entering a folder twice (a link loop ends), and estimates how far the walk
    has come. Folders that do not exist are skipped. Used by one thread at a time. */
class AudioFileWalk
{
public:
    AudioFileWalk (juce::StringArray folders, const juce::String& wildcards);

    /** The next matching file; false when the walk has ended. */
    bool next (juce::File& file);
    /** 0 to 1: the share of the walk already behind it. */
    double getEstimatedProgress() const noexcept { return progress; }

private:
    struct Level
    {
        std::vector<juce::File> files;
        std::vector<juce::File> folders;
        size_t nextFile = 0, nextFolder = 0;
        double start = 0.0, span = 1.0;
    };
    bool enter (const juce::File& folder, double start, double span);
    bool matches (const juce::String& name) const;

    juce::StringArray roots;
    juce::StringArray patterns;
    int nextRoot = 0;
    std::vector<Level> stack;
    std::set<std::string> visited;
    double progress = 0.0;
};
} // namespace gl::library
