#pragma once

#include "dsp_filters/RBJ.h"

#include <atomic>
#include <vector>

/** Reads the relative speed of a timecode record from its stereo quadrature carrier: the left
    channel carries cos θ and the right sin θ, θ advancing by 2π · carrier · speed per second
    (falling while the record turns backwards). Each block has its DC removed, is band-passed
    around the carrier, and gives per sample the phase step between neighbouring samples (the
    angle between them, so it never needs unwrapping below half the sample rate), smoothed
    into speed = Δθ · rate / (2π · carrier). Below an amplitude gate the record counts as
    lifted and reads 0; near 0 the speed has hysteresis. There is no absolute position.

    prepare and setCarrierFrequency: message thread (the carrier may change between blocks and
    applies at the next one). process and reset: audio thread, allocation-free. The results:
    any thread. */
class TimecodeReader
{
public:
    static constexpr double defaultCarrierFrequency = 1000.0;
    /** Smoothed carrier magnitude below which a record that was down counts as lifted, and
        above which a lifted one counts as down again. */
    static constexpr float liftLevel = 0.005f;
    static constexpr float dropLevel = 0.008f;
    /** A moving record whose speed falls below standstillSpeed reads 0 until its speed
        passes moveSpeed again. */
    static constexpr float standstillSpeed = 0.01f;
    static constexpr float moveSpeed = 0.02f;
    /** Cut-off of the speed and level smoothing, of the DC removal, and the band-pass Q. */
    static constexpr double smoothingFrequency = 50.0;
    static constexpr double dcFrequency = 20.0;
    static constexpr double bandQ = 0.7;

    TimecodeReader();

    //==============================================================================
    // Audio thread

    /** Decodes numSamples samples of the carrier. Blocks longer than prepared are read in
        parts. */
    void process (const float* left, const float* right, int numSamples) noexcept;
    /** Forgets the carrier: the record reads as lifted until a carrier arrives. */
    void reset() noexcept;

    //==============================================================================
    // Any thread

    /** The speed at the end of the last block (1 = the carrier at its nominal frequency). */
    float getSpeed() const noexcept { return speed.load (std::memory_order_relaxed); }
    /** True while the carrier is above the gate. */
    bool isRecordDown() const noexcept { return recordDown.load (std::memory_order_relaxed); }
    /** The smoothed carrier magnitude at the end of the last block. */
    float getLevel() const noexcept { return level.load (std::memory_order_relaxed); }

    //==============================================================================
    // Message thread

    /** Reserves the work buffers for blocks of up to maxBlock samples at sampleRate. */
    void prepare (double sampleRate, int maxBlock);
    /** The carrier's nominal frequency in Hz (kept inside 20 Hz .. 0.4 × the sample rate). */
    void setCarrierFrequency (double hz) noexcept { requestedCarrier.store (hz, std::memory_order_relaxed); }
    double getCarrierFrequency() const noexcept { return requestedCarrier.load (std::memory_order_relaxed); }

private:
    using FilterState = Dsp::BiquadBase::State<Dsp::DirectFormII>;

    void design() noexcept;
    void processPart (const float* left, const float* right, int n) noexcept;

    double rate = 44100.0;
    /** The carrier in use, and the request it was made from. */
    double carrier = defaultCarrierFrequency, appliedRequest = defaultCarrierFrequency;
    std::atomic<double> requestedCarrier{defaultCarrierFrequency};
    Dsp::RBJ::Design::BandPass2 bandPass;
    FilterState leftState, rightState;
    double dcCoefficient = 0.0, smoothingCoefficient = 0.0;
    double dcInput[2]{}, dcOutput[2]{};
    double previous[2]{};
    double smoothedStep = 0.0, smoothedPower = 0.0;
    bool moving = false, down = false;
    std::vector<float> work[2];

    std::atomic<float> speed{0.0f}, level{0.0f};
    std::atomic<bool> recordDown{false};
};
