#pragma once

#include "support/SignalTools.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace gltest
{
/** Writes a stereo 24-bit WAV of a sine of amplitude 0.5 at sampleRate with metadata (RIFF
    INFO and "smpl" keys), replacing file; false when it cannot be written. */
inline bool writeSineWav (const juce::File& file, double seconds, double sampleRate, double freq = 440.0,
                          const juce::StringPairArray& metadata = {})
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, 2, 24, metadata, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    const auto audio = makeSine (2, (int)(seconds * sampleRate), freq, sampleRate, 0.5f);
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}
} // namespace gltest
