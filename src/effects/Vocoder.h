#pragma once

#include "core/InternalPlugin.h"
#include "core/ParameterRow.h"
#include "modulation_processors/Envelope_Follower.h"
#include "modulation_processors/FFTProcessor.h"
#include "modulation_processors/ProcessorChangeNotice.h"
#include "modulation_processors/WaveGenProcessor.h"

#include <array>
#include <atomic>

/** One band of the vocoder: a peak filter of +60 dB on the carrier, scaled back by 1/1000 so
    that it passes unit gain at its centre, and the gain that follows the modulator's magnitude
    at the centre. The vocoder owns its bands for its whole life.

    The audio thread writes everything; the editor reads the two display levels (atomics). */
class VocoderBand
{
public:
    /** Biquad coefficients b0, b1, b2, a1, a2 (a0 normalised to 1). */
    using Coefficients = std::array<double, 5>;

    /** The RBJ peaking filter at frequency (at least 2 Hz) with quality q and linear peak gain
        at rate, computed in double and rounded to single precision. */
    static Coefficients peakCoefficients (double frequency, double q, double gain, float rate) noexcept;
    /** The display level of a magnitude or RMS: (log10 (x) + 3) / 4 (1 at 10, 0 at 0.001). */
    static float displayLevel (double x) noexcept;

    /** Audio thread or preparation: new coefficients and a zeroed state. */
    void setCoefficients (const Coefficients& c) noexcept;
    /** Sums of y^2, k y^2 and k^2 y^2 over the samples y[k] of one channel of a block: the RMS
        of the block and of the block under any linear gain ramp follow from them. */
    struct PowerSums
    {
        double plain = 0.0, linear = 0.0, square = 0.0;

        /** The RMS of n samples times the ramp startGain + k (endGain - startGain) / n. */
        double rmsUnderRamp (int n, double startGain, double endGain) const noexcept;
    };

    /** Audio thread: the filter in single precision over n samples of both channels of input
        into output, with the power sums of the output. */
    void filter (const float* const (&input)[2], float* const (&output)[2], int n,
                 PowerSums (&sums)[2]) noexcept;
    /** Bands filterBands runs side by side. */
    static constexpr int bandsAtOnce = 8;
    /** Audio thread: filter for bandsAtOnce bands at once, band b's output into outputs[2 b]
        (channel 0) and outputs[2 b + 1] and its sums into sums[b]; the samples and sums each
        band's own filter gives. */
    static void filterBands (VocoderBand* const (&group)[bandsAtOnce], const float* const (&input)[2],
                             float* const* outputs, int n, PowerSums (&sums)[bandsAtOnce][2]) noexcept;
    /** Audio thread: zero filter state. */
    void clearState() noexcept;

    /** The modulator's magnitude at the band's centre, as a display level. */
    std::atomic<float> modulatorLevel{0.0f};
    /** The band's output RMS, as a display level. */
    std::atomic<float> outputLevel{0.0f};
    /** Gain at the end of the previous block, and the one the current block ramps to. */
    float gain = 0.0f, nextGain = 0.0f;
    /** The MIDI note and the filter frequency of the layout. */
    int note = 0;
    float frequency = 0.0f;
    Coefficients coefficients{};
    /** Transposed direct form II state, two values per channel. */
    double state[2][2]{};
};

/** The vocoder (type 28, "Vocoder", built by the factory only): the input's spectrum, taken by
    an analyser, sets the gains of up to 100 narrow bands that filter the sum of three carriers
    (a sine and two falling saws an octave apart each); the bands plus an 18 kHz high pass of
    the input ("Sibilance") are shaped by the input's envelope, matched to the input's level
    and added to the block. The frame's "Mix" is not read by the processing (the slot blends).

    All 100 bands exist from construction; "Bands" says how many are in use. The band layout
    is recomputed in preparation and by the audio thread at the start of the block after a
    change of "Bands", "Q Precision" or "Low Note". processBlock_internal runs on the audio
    thread and takes no lock; parameterValueChanged runs on any thread and only leaves
    requests; the rest runs on the message thread (scenes also on the load worker). */
class Vocoder : public InternalPlugin
{
public:
    /** Parameter indexes. */
    enum ParameterIndex
    {
        mixIndex = 0,
        bandsIndex,
        qPrecisionIndex,
        sibilanceIndex,
        lowNoteIndex,
        slurIndex,
        fftResIndex
    };
    /** Rows of "Bands" to "FFT Res", in index order. */
    static const ParameterSpec parameterTable[6];
    /** Bands allocated at construction: the top of "Bands". */
    static constexpr int maxBands = 100;
    static constexpr int numCarriers = 3;
    /** The note the bands spread up to. */
    static constexpr int topNote = 76;
    /** Highest band filter frequency. */
    static constexpr float maxBandFrequency = 19000.0f;
    /** Peak gain of every band filter and the divisor after it. */
    static constexpr float bandGainFactor = 1000.0f;
    /** Corner of the sibilance high pass. */
    static constexpr double sibilanceHz = 18000.0;

    Vocoder();
    ~Vocoder() override;

    /** Semitones between bands: int (clamp ((76 - lowNote) / bands, 1, 8)). */
    static int spacingFor (int bands, int lowNote) noexcept;
    /** Band quality for a normalised "Q Precision": 0.1 to 11. */
    static float qualityFor (float qPrecisionPosition) noexcept;
    /** A band's filter frequency: the note's pitch, at most 19000 Hz. */
    static float bandFrequencyFor (int note) noexcept;

    //==============================================================================
    // Audio thread

    /** A block longer than prepared passes unchanged. A mono block's second work channel copies
        the first and only channel 0 gets the output; a non-finite output gives silence and
        clears the bands, the envelopes and the sibilance filters. */
    void processBlock_internal (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi) noexcept override;
    /** Any thread: "Bands", "Q Precision" and "Low Note" ask for a new layout at the next
        block, "Slur" sets the envelope times, "FFT Res" is carried to the message thread for
        the analyser; every change but "FFT Res" sends a change message. Nothing while the
        device rate is 0. */
    void parameterValueChanged (int index, float value) override;
    /** The band layout for the current "Bands", "Q Precision" and "Low Note" at the device rate
        (else the prepared rate): gains and levels carry over, filter states are zeroed. Audio
        thread, or while no block runs. */
    void rebuildBands() noexcept;

    //==============================================================================
    // Message thread (and the load worker for scenes)

    const juce::String getName() const override { return "Vocoder"; }
    void releaseResources() override {}
    /** Stores the play head here, in the analyser, the envelope follower and the carriers. */
    void setPlayHead (juce::AudioPlayHead* newPlayHead) override;
    /** Work buffers for maximumBlockSize, the members prepared, envelope times 1 and 10 ms, the
        carriers tuned to the notes int ("Low Note" + 12) + 12 k, the sibilance filters designed
        and the bands laid out. */
    void prepareToPlay_internal (double sampleRate, int maximumBlockSize) override;
    /** A new VocoderUI. */
    juce::Component* createNativeUI() override;
    /** Re-imposes the fixed ranges of "Bands", "Sibilance" and "FFT Res", then restores each
        carrier from its child "wave" + i. */
    void loadScene (juce::ValueTree scene) override;
    /** Writes each carrier into its child "wave" + i. */
    void saveScene (juce::ValueTree scene) override;

    /** The bands in use: int ("Bands") limited to 10 .. 100. Any thread. */
    int getBandCount() const noexcept;
    /** Band i (0 .. maxBands - 1); never deleted while the vocoder lives. Any thread. */
    VocoderBand& getBand (int i) noexcept { return *bands.getUnchecked (i); }
    /** Semitones between the bands of the current layout. Any thread. */
    int getBandSpacing() const noexcept { return bandSpacing.load(); }
    /** Bands of the current layout. Any thread. */
    int getLaidOutBandCount() const noexcept { return laidOutBands.load(); }

    //==============================================================================
    /** The modulator's spectrum analyser. */
    FFTProcessor analyser;
    /** Never run as a processor: its attack and release coefficients, envelope values, envelope
        buffers and detector state (the previous level-matching gain) serve the vocoder. */
    EnvFollowerProcessor envFollower;
    /** Sine, falling saw, falling saw, at one, two and four times the base frequency. */
    juce::OwnedArray<WaveGenProcessor> carriers;

private:
    /** Message thread: the analyser takes "FFT Res". */
    class ResolutionChange : public MessageThreadCarrier::Client
    {
    public:
        explicit ResolutionChange (Vocoder& v) : owner (v) {}
        void handleCarriedWork (juce::uint32) override;

    private:
        Vocoder& owner;
    };

    /** Audio thread: silence in every recursive state. */
    void clearState() noexcept;
    /** Sets p to the plain value x unless it holds it. */
    static void setUnlessEqual (MidiParam& p, float x);

    juce::AudioBuffer<float> carrierBuffer, sumBuffer, modulatorBuffer, bandBuffer;
    /** The outputs of VocoderBand::bandsAtOnce bands, two channels each. */
    juce::AudioBuffer<float> groupBuffer;
    float inputRms[2]{};
    std::atomic<int> bandSpacing{1};
    std::atomic<int> laidOutBands{0};
    float lastSibilanceGain = 0.0f;
    juce::IIRFilter sibilanceFilters[2];
    juce::OwnedArray<VocoderBand> bands;
    /** The analyser's magnitudes for the bands of the block. */
    std::array<float, maxBands> response{};
    std::atomic<bool> layoutPending{false};
    double preparedRate = 0.0;
    int preparedBlockSize = 0;
    ProcessorChangeNotice changeNotice{*this};
    ResolutionChange resolutionChange{*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Vocoder)
};
