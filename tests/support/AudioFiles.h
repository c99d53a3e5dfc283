#pragma once

// Audio files the tests write: WAV writers on files and in memory.
#include "support/SignalTools.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace gltest
{
/** A writer of format on file (replaced; its folder made), with metadata where the format
    keeps it; null when it cannot be opened. */
inline std::unique_ptr<juce::AudioFormatWriter> openAudioWriter (const juce::File& file,
                                                                 juce::AudioFormat& format, double sampleRate,
                                                                 int channels, int bits,
                                                                 const juce::StringPairArray& metadata = {})
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return nullptr;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), sampleRate, (unsigned int)channels, bits, metadata, 0));
    if (writer != nullptr)
        stream.release(); // the writer owns it now
    return writer;
}

/** A WAV writer on file (replaced; its folder made), with metadata as RIFF INFO and "smpl"
    keys; null when it cannot be opened. */
inline std::unique_ptr<juce::AudioFormatWriter> openWavWriter (const juce::File& file, double sampleRate,
                                                               int channels, int bits,
                                                               const juce::StringPairArray& metadata = {})
{
    juce::WavAudioFormat wav;
    return openAudioWriter (file, wav, sampleRate, channels, bits, metadata);
}

/** Writes a stereo 24-bit WAV of a sine of amplitude 0.5 at sampleRate with metadata (RIFF
    INFO and "smpl" keys), replacing file; false when it cannot be written. */
inline bool writeSineWav (const juce::File& file, double seconds, double sampleRate, double freq = 440.0,
                          const juce::StringPairArray& metadata = {})
{
    auto writer = openWavWriter (file, sampleRate, 2, 24, metadata);
    const auto audio = makeSine (2, (int)(seconds * sampleRate), freq, sampleRate, 0.5f);
    return writer != nullptr && writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

/** The bytes of an audio file of format holding audio at sampleRate; empty when the format
    cannot write it. */
inline juce::MemoryBlock encodeAudio (juce::AudioFormat& format, const juce::AudioBuffer<float>& audio,
                                      double sampleRate, int bits)
{
    juce::MemoryBlock bytes;
    {
        auto stream = std::make_unique<juce::MemoryOutputStream> (bytes, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (
            stream.get(), sampleRate, (unsigned int)audio.getNumChannels(), bits, {}, 0));
        if (writer == nullptr)
            return {};
        stream.release();
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }
    return bytes;
}

/** The bytes of a WAV file holding audio at sampleRate. */
inline juce::MemoryBlock wavBytes (const juce::AudioBuffer<float>& audio, double sampleRate, int bits = 16)
{
    juce::WavAudioFormat wav;
    return encodeAudio (wav, audio, sampleRate, bits);
}

/** Writes audio as a WAV of bits per sample (32: floating point) at sampleRate with metadata,
    replacing file; false when it cannot be written. */
inline bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
                      int bits = 32, const juce::StringPairArray& metadata = {})
{
    auto writer = openWavWriter (file, sampleRate, audio.getNumChannels(), bits, metadata);
    return writer != nullptr && writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}
} // namespace gltest
