#pragma once

// A stereo noise impulse response written to the temporary folder for the convolution benchmarks.
#include "BenchSetUp.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>

namespace glbench
{
/** seconds of stereo noise at the benchmark rate, sample k being 0.5 x noise x
    exp (-decayPerSecond k / rate), as a 32-bit WAV in the temporary folder named after prefix;
    the file goes with the object. */
struct NoiseIRFile
{
    NoiseIRFile (const char* prefix, double seconds, float decayPerSecond = 0.0f)
        : file (juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getChildFile (prefix + juce::String (juce::Time::currentTimeMillis()) + ".wav"))
    {
        juce::Random random (3);
        juce::AudioBuffer<float> ir (2, (int)(seconds * rate));
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < ir.getNumSamples(); ++k)
                ir.setSample (c, k,
                              0.5f * std::exp (-decayPerSecond * (float)k / (float)rate) *
                                  (2.0f * random.nextFloat() - 1.0f));
        juce::WavAudioFormat wav;
        auto stream = file.createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), rate, 2, 32, {}, 0));
        if (writer != nullptr)
        {
            stream.release();
            writer->writeFromAudioSampleBuffer (ir, 0, ir.getNumSamples());
        }
    }
    ~NoiseIRFile() { file.deleteFile(); }

    const juce::File file;
};
} // namespace glbench
