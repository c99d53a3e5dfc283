// Feeds arbitrary file contents through the clip loader's decoding: every basic format's
// reader on the bytes, then the bounded decode and rate conversion to 44100 Hz.
#include "sampler/AudioFileDecoder.h"

#include <cstdint>
#include <cstdlib>

namespace
{
constexpr double targetRate = 44100.0;
constexpr juce::int64 longestClip = (juce::int64) (targetRate * 120.0);
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static juce::AudioFormatManager formats;
    if (formats.getNumKnownFormats() == 0)
        formats.registerBasicFormats();

    std::unique_ptr<juce::AudioFormatReader> reader (
        formats.createReaderFor (std::make_unique<juce::MemoryInputStream> (data, size, false)));
    if (reader == nullptr)
        return 0;

    juce::AudioBuffer<float> clip;
    AudioFileDecoder decoder (targetRate, longestClip);
    if (decoder.decode (*reader, (juce::int64)size, clip) == AudioFileDecoder::Result::loaded)
        if (clip.getNumChannels() != 2 || clip.getNumSamples() <= 0 || clip.getNumSamples() > longestClip)
            std::abort();
    return 0;
}
