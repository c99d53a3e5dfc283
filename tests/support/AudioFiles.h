#pragma once

#include "support/SignalTools.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace gltest
{
/** Writes audio as a WAV of bitsPerSample (32: floating point) at sampleRate with metadata,
    replacing file; false when it cannot be written. */
inline bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
                      int bitsPerSample = 32, const juce::StringPairArray& metadata = {})
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
        stream.get(), sampleRate, (unsigned int)audio.getNumChannels(), bitsPerSample, metadata, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

/** Writes a stereo 24-bit WAV of a sine of amplitude 0.5 at sampleRate with metadata (RIFF
    INFO and "smpl" keys), replacing file; false when it cannot be written. */
inline bool writeSineWav (const juce::File& file, double seconds, double sampleRate, double freq = 440.0,
                          const juce::StringPairArray& metadata = {})
{
    return writeWav (file, makeSine (2, (int)(seconds * sampleRate), freq, sampleRate, 0.5f), sampleRate, 24,
                     metadata);
}
} // namespace gltest
