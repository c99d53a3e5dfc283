#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace gltest
{
/** The bytes of a 16-bit WAV file holding audio at sampleRate. */
inline juce::MemoryBlock wavBytes (const juce::AudioBuffer<float>& audio, double sampleRate)
{
    juce::MemoryBlock bytes;
    {
        auto stream = std::make_unique<juce::MemoryOutputStream> (bytes, false);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), sampleRate, (unsigned int)audio.getNumChannels(), 16, {}, 0));
        if (writer == nullptr)
            return {};
        stream.release();
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }
    return bytes;
}

/** Writes audio at sampleRate to file as a 16-bit WAV (replacing it); false when it cannot. */
inline bool writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    const auto bytes = wavBytes (audio, sampleRate);
    return bytes.getSize() > 0 && file.getParentDirectory().createDirectory() &&
           file.replaceWithData (bytes.getData(), bytes.getSize());
}
} // namespace gltest
