#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** The stereo reverb of juce::Reverb: the two inputs' scaled sum through eight damped combs in
    parallel and four all-passes in series per channel, then mixed with the dry input. With the
    same parameters, sample rate and history it computes bit for bit what
    juce::Reverb::processStereo computes (the same single-precision steps in the same order, the
    same denormal guard, the same parameter smoothing), only with no division per sample: each
    ring is walked in runs between its wraps, the sixteen combs four at a time and the
    all-passes and the mix four samples at a time.

    setSampleRate allocates (message thread); setParameters, reset and processStereo allocate
    nothing and take no lock (audio thread, or between blocks). */
class CombAllPassReverb
{
public:
    using Parameters = juce::Reverb::Parameters;

    /** JUCE's default parameters at 44.1 kHz, as a new juce::Reverb has. */
    CombAllPassReverb();

    //==============================================================================
    // Audio thread

    /** The record last set. */
    const Parameters& getParameters() const noexcept { return parameters; }
    /** Takes a new record: gains and damping glide to it over 10 ms, freeze takes effect at once. */
    void setParameters (const Parameters& newParameters) noexcept;
    /** Silence in every comb and all-pass. */
    void reset() noexcept;
    /** Replaces the numSamples samples of left and right with the reverb's output. */
    void processStereo (float* left, float* right, int numSamples) noexcept;

    //==============================================================================
    // Message thread

    /** Sizes the rings for sampleRate (cleared) and ends any glide. */
    void setSampleRate (double sampleRate);

private:
    static constexpr int numCombs = 8, numAllPasses = 4, numChannels = 2;
    /** Combs of both channels, left first. */
    static constexpr int totalCombs = numCombs * numChannels;
    /** Longest run of samples processed at once (the scratch arrays' length). */
    static constexpr int maximumSegment = 512;

    /** A delay ring and the place it reads and then writes next. */
    struct Ring
    {
        std::vector<float> buffer;
        int index = 0;

        int size() const noexcept { return (int)buffer.size(); }
        /** juce::Reverb's resizing: a new size starts at 0; either way the ring is cleared. */
        void setSize (int newSize);
    };

    void updateDamping() noexcept;
    /** One run of at most the shortest comb and maximumSegment samples. */
    void processSegment (float* left, float* right, int n) noexcept;
    /** The combs over n samples of input: each comb's outputs summed into the channel's out. */
    void runCombs (int n) noexcept;
    /** Samples start .. start + count - 1 of every comb, from pointers at each comb's place. */
    void runCombChunk (float* const* rings, int start, int count) noexcept;

    /** A smoothed value and its values for the samples of a segment. */
    struct SmoothedRun
    {
        juce::SmoothedValue<float> value;
        float values[maximumSegment] = {};
        /** values holds the target throughout (refilled only when it changes). */
        bool holdsTarget = false;

        /** The next n values (n up to maximumSegment), as n calls of getNextValue give them. */
        const float* next (int n) noexcept;
    };

    Parameters parameters;
    float gain = 0.015f;
    Ring combs[totalCombs];
    /** Each comb's damping filter state. */
    float combLast[totalCombs] = {};
    Ring allPasses[numChannels][numAllPasses];
    int shortestComb = 1;
    SmoothedRun damping, feedback, dryGain, wetGain1, wetGain2;

    /** Per-segment scratch: the combs' input and each channel's output. */
    float input[maximumSegment] = {};
    float out[numChannels][maximumSegment] = {};
    /** The segment's damping and feedback, for the combs. */
    const float* dampValues = nullptr;
    const float* feedbackValues = nullptr;

    JUCE_DECLARE_NON_COPYABLE (CombAllPassReverb)
};
