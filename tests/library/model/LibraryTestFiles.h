#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace gltest
{
/** Writes a mono 8-bit WAV of the given length at 1000 Hz (a quiet ramp), with metadata
    written as RIFF INFO keys ("INAM", "IART", ...). Returns false when it could not. */
inline bool writeShortWav (const juce::File& file, double seconds, const juce::StringPairArray& metadata = {})
{
    constexpr double rate = 1000.0;
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), rate, 1, 8, metadata, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    const auto frames = (int)std::llround (seconds * rate);
    juce::AudioBuffer<float> buffer (1, frames);
    for (int i = 0; i < frames; ++i)
        buffer.setSample (0, i, 0.25f * (float)(i % 100) / 100.0f);
    return writer->writeFromAudioSampleBuffer (buffer, 0, frames);
}

/** The binary stream of tree. */
inline juce::MemoryBlock treeBytes (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}
} // namespace gltest
