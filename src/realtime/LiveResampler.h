#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** JUCE's low-pass filter with its two state values open to the resampler, which runs the
    filter step on local copies for a whole call. */
class ResamplerFilter : public juce::IIRFilter
{
public:
    float& state1() noexcept { return v1; }
    float& state2() noexcept { return v2; }
};

/** Reads audio at a speed that may change from one output sample to the next, forwards or
    backwards, with linear interpolation and a pair of low-pass filters that follow the speed.

    Every user owns its own instance and calls it from its own audio block; nothing here
    allocates. Two channels are covered (channel c uses filter c and history c); channels of
    an output beyond the second are left untouched. Reads never leave a buffer: a position
    past either end repeats the sample at that end.
*/
class LiveResampler
{
public:
    LiveResampler();

    /** Prepares for a sample rate: the filters pass the whole band and the state is reset.
        A rate of 0 changes nothing but the fraction. Owner's prepare step. */
    void prepareToPlay (int sampleRate);

    /** Produces one output sample per speed (source samples advanced after each output
        sample; negative reads backwards), starting at the fractional source position
        startPosition, and adds them into every channel of out from sample 0.
        Filter and history state carry over to the next call. Audio thread. */
    void resample_Using_Freq_Array (const juce::AudioBuffer<float>* source, juce::AudioBuffer<float>& out,
                                    juce::Array<float>& speeds, float startPosition) noexcept;

    /** The same reading for numSpeeds speeds from a plain array, added into out from
        sample outStart on. Audio thread. */
    void resample_Using_Freq_Array (const juce::AudioBuffer<float>* source, juce::AudioBuffer<float>& out,
                                    int outStart, const float* speeds, int numSpeeds,
                                    double startPosition) noexcept;

    /** Reads numSamples samples of each channel of ring into out (written, not added), from
        startPositions[c], advancing by speeds[c][d] after sample d and wrapping at the
        ring's ends. Unfiltered; the positions are not written back. Audio thread. */
    void resampleFromCircularBuffer (juce::AudioBuffer<float>& ring, juce::AudioBuffer<float>& out,
                                     float** speeds, float* startPositions, int numSamples) noexcept;

    /** Fills out, whose length the caller chose, with in stretched to that length; filters
        in place before stretching to a longer buffer and after shrinking. Audio thread. */
    void resampleToNewPlaySpeed (juce::AudioBuffer<float>& in, juce::AudioBuffer<float>& out) noexcept;

    /** Zeroes the fraction, the interpolation history and both filters' state (under each
        filter's own lock); coefficients stay. Any thread that holds off the owner's block. */
    void resetState() noexcept;

    /** Installs the low-pass for cutoff (Hz) at the stored sample rate in both filters. */
    void setLowPass (float cutoff);

    /** The coefficients setLowPass installs for cutoff at sampleRate. */
    static juce::IIRCoefficients lowPassFor (float sampleRate, float cutoff) noexcept;

    /** The coefficients of lowPassFor without a library call, equal to them within a float's
        rounding; the read's retunes use them. Any thread. */
    static void lowPassCoefficients (float sampleRate, float cutoff, float (&coefficients)[5]) noexcept;

    /** Output samples of a read, counted from its first, that share one glide of the filters'
        coefficients. The tuning follows the speed sample by sample, and so does the design
        while a segment retunes at most twice. From a segment's second retune (or its first,
        when the next sample retunes again), when more follow, the coefficients move in a straight line
       (coefficient by coefficient, one step per output sample) from that retune's design to the design for
       the segment's last retune and hold it to the segment's end. The filters get the design for the final
        tuning after the read. */
    static constexpr int retuneSegment = 32;

    /** Interpolation weight of the sample last produced. */
    float fraction = 0.0f;
    /** The speed magnitude the filters were last tuned for (or the mean speed of the last
        ring read, or the ratio of the last fixed-ratio read). */
    double tunedSpeed = 1.0;
    /** Set by prepareToPlay. */
    float sampleRate = 0.0f;
    /** Whether resample_Using_Freq_Array filters at all. */
    bool filtersOn = true;
    /** Anti-alias and smoothing filters for channels 0 and 1. */
    ResamplerFilter filters[2];
    /** Per channel: the previous and the current sample of the interpolation. */
    float history[2][2]{};

private:
    template <int numChannels>
    void readAtSpeeds (const float* const* source, int length, float* const* out, const float* speeds,
                       int numSpeeds, double startPosition) noexcept;
};
