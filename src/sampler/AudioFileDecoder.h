#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>

/** Turns one audio file into the two-channel buffer of an AudioClip at the target rate:
    reads it in chunks, converts its rate (low-pass and 5-point Lagrange interpolation,
    reading the file as the conversion goes, so no second whole-length buffer is held) and
    normalises clips shorter than a minute.

    A file is refused when it claims more than it can hold: a rate outside 1 kHz to 768 kHz,
    a converted length beyond the longest clip allowed, uncompressed sample data longer than
    the file, or a compressed stream longer than its bytes could carry.

    One object serves one load on the loader thread (any thread but the audio thread).
*/
class AudioFileDecoder
{
public:
    enum class Result
    {
        loaded,
        failed,
        abandoned
    };

    /** The lowest and highest file sample rates accepted, in Hz. */
    static constexpr double minimumFileRate = 1000.0;
    static constexpr double maximumFileRate = 768000.0;

    /** targetRate: the rate of the result; maxFrames: the longest result accepted, in frames
        at targetRate; shouldStop is asked between chunks and abandons the load when true.
    */
    AudioFileDecoder (double targetRate, juce::int64 maxFrames, std::function<bool()> shouldStop = {});

    /** A reader for file: the formats that claim its extension first, then every format on
        its content. Null when none accepts it.
    */
    static std::unique_ptr<juce::AudioFormatReader> createReader (juce::AudioFormatManager& formats,
                                                                  const juce::File& file);

    /** Decodes everything reader holds into result (two channels at the target rate; a mono
        file fills both). sourceBytes is the size of the file the reader reads. On failure or
        abandonment result holds nothing useful.
    */
    Result decode (juce::AudioFormatReader& reader, juce::int64 sourceBytes,
                   juce::AudioBuffer<float>& result);

    /** floor (frames / fileRate * targetRate) in 64 bits; -1 when the rates are unusable or
        the result does not fit.
    */
    static juce::int64 convertedLength (juce::int64 frames, double fileRate, double targetRate) noexcept;

    /** True when the reader's length and layout can be held by a file of sourceBytes bytes. */
    static bool claimFits (const juce::AudioFormatReader& reader, juce::int64 sourceBytes) noexcept;

    /** Scales a clip shorter than one minute at rate so that its positive peak is 0.707,
        unless the gain would exceed 100 or is exactly 1.
    */
    static void normalise (juce::AudioBuffer<float>& clip, double rate);

private:
    bool stopRequested() const { return shouldStop != nullptr && shouldStop(); }
    Result readWhole (juce::AudioFormatReader& reader, int length, juce::AudioBuffer<float>& result);
    Result readConverted (juce::AudioFormatReader& reader, juce::int64 inLength, int outLength,
                          juce::AudioBuffer<float>& result);

    double targetRate;
    juce::int64 maxFrames;
    std::function<bool()> shouldStop;
};
