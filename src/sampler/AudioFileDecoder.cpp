#include "sampler/AudioFileDecoder.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
constexpr int readChunk = 8192;
constexpr int interpolationChunk = 4096;

/** The smallest header an uncompressed file of this format can have, in bytes; -1 for
    compressed formats.
*/
juce::int64 minimumHeaderBytes (const juce::String& formatName)
{
    if (formatName == "WAV file")
        return 44;
    if (formatName == "AIFF file")
        return 54;
    return -1;
}

/** The most frames one byte of a compressed stream can carry: a FLAC frame of 65535
    constant samples takes at least 12 bytes, an MPEG audio frame of 1152 samples at least 24,
    an Ogg Vorbis packet of up to 4096 samples at least one byte plus its lacing byte.
*/
juce::int64 maximumFramesPerByte (const juce::String& formatName)
{
    if (formatName == "FLAC file")
        return 65535 / 12 + 1;
    if (formatName == "MP3 file")
        return 1152 / 24;
    return 4096;
}

/** The low-pass of the rate conversion run over a stream in pieces: the same arithmetic as
    juce::IIRFilter::processSamples over the whole stream at once (whose state is only
    snapped to zero at the end of a call), so chunking does not change a sample.
*/
struct StreamingLowPass
{
    explicit StreamingLowPass (const juce::IIRCoefficients& c)
        : c0 (c.coefficients[0]), c1 (c.coefficients[1]), c2 (c.coefficients[2]), c3 (c.coefficients[3]),
          c4 (c.coefficients[4])
    {
    }

    void process (float* samples, int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto in = samples[i];
            const auto out = c0 * in + v1;
            samples[i] = out;
            v1 = c1 * in - c3 * out + v2;
            v2 = c2 * in - c4 * out;
        }
    }

    float c0, c1, c2, c3, c4;
    float v1 = 0.0f, v2 = 0.0f;
};
} // namespace

AudioFileDecoder::AudioFileDecoder (double rate, juce::int64 longest, std::function<bool()> stop)
    : targetRate (rate), maxFrames (longest), shouldStop (std::move (stop))
{
}

std::unique_ptr<juce::AudioFormatReader> AudioFileDecoder::createReader (juce::AudioFormatManager& formats,
                                                                         const juce::File& file)
{
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr) // the extension's reader refused it: try every reader on the content
        reader.reset (formats.createReaderFor (file.createInputStream()));
    return reader;
}

juce::int64 AudioFileDecoder::convertedLength (juce::int64 frames, double fileRate, double rate) noexcept
{
    if (frames < 0 || !(fileRate > 0.0) || !(rate > 0.0) || !std::isfinite (fileRate) ||
        !std::isfinite (rate))
        return -1;
    const auto length = std::floor ((double)frames / fileRate * rate);
    if (!(length < (double)std::numeric_limits<juce::int64>::max()))
        return -1;
    return (juce::int64)length;
}

bool AudioFileDecoder::claimFits (const juce::AudioFormatReader& reader, juce::int64 sourceBytes) noexcept
{
    const auto frames = reader.lengthInSamples;
    if (frames <= 0 || reader.numChannels == 0 || sourceBytes <= 0)
        return false;

    if (const auto header = minimumHeaderBytes (reader.getFormatName()); header >= 0)
    {
        const auto bytesPerFrame = (juce::int64)reader.numChannels * (juce::int64) (reader.bitsPerSample / 8);
        if (bytesPerFrame <= 0)
            return false;
        return frames <= (sourceBytes - header) / bytesPerFrame;
    }

    const auto perByte = maximumFramesPerByte (reader.getFormatName());
    return sourceBytes <= std::numeric_limits<juce::int64>::max() / perByte &&
           frames <= sourceBytes * perByte;
}

AudioFileDecoder::Result AudioFileDecoder::decode (juce::AudioFormatReader& reader, juce::int64 sourceBytes,
                                                   juce::AudioBuffer<float>& result)
{
    try
    {
        const auto fileRate = reader.sampleRate;
        if (!(fileRate >= minimumFileRate && fileRate <= maximumFileRate) || !claimFits (reader, sourceBytes))
            return Result::failed;

        const auto inLength = reader.lengthInSamples;
        const bool convert = (float)fileRate != (float)targetRate;
        const auto outLength = convert ? convertedLength (inLength, fileRate, targetRate) : inLength;
        if (outLength <= 0 || outLength > maxFrames || outLength > std::numeric_limits<int>::max())
            return Result::failed;

        const auto outcome = convert ? readConverted (reader, inLength, (int)outLength, result)
                                     : readWhole (reader, (int)inLength, result);
        if (outcome != Result::loaded)
            return outcome;

        normalise (result, targetRate);
        return Result::loaded;
    }
    catch (const std::bad_alloc&)
    {
        return Result::failed;
    }
}

AudioFileDecoder::Result AudioFileDecoder::readWhole (juce::AudioFormatReader& reader, int length,
                                                      juce::AudioBuffer<float>& result)
{
    result.setSize (2, length);
    result.clear();

    for (int start = 0; start < length; start += readChunk)
    {
        if (stopRequested())
            return Result::abandoned;
        const int num = juce::jmin (readChunk, length - start);
        if (!reader.read (&result, start, num, start, true, true))
            return Result::failed;
    }
    return Result::loaded;
}

AudioFileDecoder::Result AudioFileDecoder::readConverted (juce::AudioFormatReader& reader,
                                                          juce::int64 inLength, int outLength,
                                                          juce::AudioBuffer<float>& result)
{
    const float ratio = (float)outLength / (float)inLength;
    const float v = juce::jmin (ratio, 1.0f / ratio);
    const auto coefficients = juce::IIRCoefficients::makeLowPass (targetRate, targetRate * v / 2.0);
    const double step = 1.0 / ratio;

    // Going down, the band above the new Nyquist frequency is removed before interpolating
    // (as the file is read); going up, the images above the file's Nyquist frequency are
    // removed afterwards. Both filters have the same normalised cutoff.
    const bool filterSource = ratio < 0.9999f;
    const bool filterResult = ratio > 1.0001f;
    StreamingLowPass sourceFilters[2] = {StreamingLowPass (coefficients), StreamingLowPass (coefficients)};

    // The source samples the interpolator reads next, [windowStart, windowEnd), followed by
    // one silent sample: the interpolator may look one sample past what it is given.
    const auto mostReadPerBlock = (juce::int64)std::ceil ((interpolationChunk + 1) * step) + 2;
    const auto capacity = (int)juce::jmin (inLength, mostReadPerBlock + readChunk) + 1;
    juce::AudioBuffer<float> window (2, capacity);
    juce::int64 windowStart = 0, windowEnd = 0;

    result.setSize (2, outLength);
    result.clear();

    juce::LagrangeInterpolator interpolators[2];
    juce::int64 consumed = 0;

    for (int s = 0; s < outLength; s += interpolationChunk)
    {
        if (stopRequested())
            return Result::abandoned;
        const int num = juce::jmin (interpolationChunk, outLength - s);

        const auto needed = juce::jmin (inLength, consumed + mostReadPerBlock);
        if (windowEnd < needed)
        {
            const auto kept = (int)(windowEnd - consumed);
            for (int c = 0; c < 2; ++c)
                std::memmove (window.getWritePointer (c),
                              window.getReadPointer (c, (int)(consumed - windowStart)),
                              (size_t)juce::jmax (0, kept) * sizeof (float));
            windowStart = consumed;

            while (windowEnd < needed)
            {
                const auto offset = (int)(windowEnd - windowStart);
                const int n = (int)juce::jmin ((juce::int64)readChunk, inLength - windowEnd,
                                               (juce::int64) (capacity - 1 - offset));
                if (n <= 0 || !reader.read (&window, offset, n, windowEnd, true, true))
                    return Result::failed;
                if (filterSource)
                    for (int c = 0; c < 2; ++c)
                        sourceFilters[c].process (window.getWritePointer (c, offset), n);
                windowEnd += n;
            }
            for (int c = 0; c < 2; ++c)
                window.setSample (c, (int)(windowEnd - windowStart), 0.0f);
        }

        const auto offset = (int)(consumed - windowStart);
        const auto available = (int)(windowEnd - consumed);
        int used = 0;
        for (int c = 0; c < 2; ++c)
            used = interpolators[c].process (step, window.getReadPointer (c, offset),
                                             result.getWritePointer (c, s), num, available, 0);
        consumed = juce::jmin (consumed + used, inLength);
    }

    if (filterResult)
    {
        juce::IIRFilter filter;
        for (int c = 0; c < 2; ++c)
        {
            filter.setCoefficients (coefficients);
            filter.reset();
            filter.processSamples (result.getWritePointer (c), outLength);
        }
    }
    return Result::loaded;
}

void AudioFileDecoder::normalise (juce::AudioBuffer<float>& clip, double rate)
{
    if (rate * 60.0 <= clip.getNumSamples())
        return;

    float peak = 0.0f;
    for (int c = 0; c < clip.getNumChannels(); ++c)
        peak = juce::jmax (
            peak, juce::FloatVectorOperations::findMaximum (clip.getReadPointer (c), clip.getNumSamples()));
    if (peak <= 0.0f)
        return;

    const auto gain = (float)(0.707 / (double)peak);
    if (gain > 100.0f || gain == 1.0f)
        return;
    clip.applyGain (gain);
}
