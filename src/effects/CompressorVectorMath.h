#pragma once

/** The compressor's passes over a block's values in vectors of 16 bytes, or of 32 where the
    processor runs AVX2 (the wide forms). Each value takes the steps of the single-value form in
    either width, so the width never changes a result (but the envelope's, whose wide form fuses
    its multiply-adds). Any thread; nothing allocates. */
namespace CompressorVectorMath
{
/** Stands for the logarithm of a gain of 0 (far below any reached). */
inline constexpr float gainExponentOfZero = -1000.0f;

/** Whether the processor runs the wide forms (found while the program loads). */
bool hasWideForms() noexcept;

/** For n samples of the detector channels y0 and y1 in a window that stays full: magnitudes[i]
    is the larger magnitude of sample i, its mean magnitude's square goes into the ring (length
    ringLength) at write + i, and leaving[i] is the square windowLength places before it, which
    leaves the window. windowLength is at least 4 and at most ringLength. */
void windowChanges (const float* y0, const float* y1, int n, double* ring, int ringLength, int write,
                    int windowLength, float* magnitudes, double* leaving,
                    bool wide = hasWideForms()) noexcept;

/** The envelope follower as detectFullWindow and followEnvelope take it. */
struct EnvelopeFollower
{
    /** The attack's coefficient, the release's (unless given per sample). */
    double attack, release;
    /** Whether the envelope attacks a level above it (else one below it). */
    bool above;
};

/** The level detector's running state as detectFullWindow takes it. */
struct WindowState
{
    /** The ring of squares (after windowChanges) and its length, and where the block's first
        square went. */
    const double* ring;
    int ringLength, write;
    /** The running sum of the window's squares and 1 / the window's length. */
    double sum, inverseCount;
    /** The held peak. */
    float peak;
};

/** The detector's steps from sample to sample over n samples after windowChanges, in one loop so
    that their chains overlap: the window's running sum (sum + square - leaving square, raised to
    0 below 0) and levels[i], the root of that sum times inverseCount rounded to float; the held
    peak of magnitudes (the magnitude where it is above the peak, else the peak times decay
    rounded to float); and with a follower the envelope of the peak (with usePeak) or of the
    level into envelopes (as followEnvelope, the release fixed), else the held peaks into peaks.
    The state moves on to the block's end; the envelope after the last. */
double detectFullWindow (WindowState& state, const float* magnitudes, const double* leaving, int n,
                         double decay, bool usePeak, const EnvelopeFollower* follower, double envelope,
                         float* levels, float* peaks, double* envelopes, bool wide = hasWideForms()) noexcept;

/** The envelope after each of n levels: level + c (envelope - level), formed as c envelope +
    (1 - c) level (the multiply-adds fused where wide), c the attack where the level attacks,
    else releases[i]. Into envelopes (which may be releases); the envelope after the last. */
double followEnvelope (const float* levels, const double* releases, int n, const EnvelopeFollower& follower,
                       double envelope, double* envelopes, bool wide = hasWideForms()) noexcept;

/** For n samples the automatic release's time 20 peak / level (ms, into times) and its
    coefficient e^(-(1000 / rate) / time) (into powers). */
void releasePowers (const float* peaks, const float* levels, double rate, float* times, double* powers, int n,
                    bool wide = hasWideForms()) noexcept;

/** CompressorProcessor::softClip of n samples in place. */
void softClipInPlace (float* samples, int n, bool wide = hasWideForms()) noexcept;

/** The last steps of a block on n samples in place: each times its gain (unless gains is null),
    then CompressorProcessor::softClip when clip is true. True when every result is finite. */
bool finishInPlace (float* samples, const float* gains, int n, bool clip,
                    bool wide = hasWideForms()) noexcept;

/** True when none of n values lies beyond limit: above it, or under it when under is true (NaN
    counts as beyond). */
bool noneBeyond (const double* values, int n, double limit, bool under, bool wide = hasWideForms()) noexcept;

/** gains[i] = e^exponents[i] for n values (within about 2e-7 of the value, exactly 1 for 0), 0 for
    gainExponentOfZero. */
void gainsFromExponents (const float* exponents, float* gains, int n, bool wide = hasWideForms()) noexcept;

/** logs[i] = ln of values[i] rounded to float, within float rounding of the value; values at or
    below 1e-6 (and NaN) give ln 1e-6, infinity infinity. */
void logarithmsOf (const double* values, float* logs, int n, bool wide = hasWideForms()) noexcept;

/** The gain computer as gainExponents takes it. */
struct GainComputer
{
    /** The dynamics mode (CompressorProcessor::DynamicsMode); others are left to the caller. */
    int mode;
    /** Threshold (dB), slope and the envelope at the threshold. */
    double threshold, slope, thresholdLevel;
    /** dB per natural-log unit of amplitude and its inverse. */
    double dbPerLog, logPerDb;
};

/** For whole vectors of values from the start, the logarithm of each gain from the logarithm
    (exponents, from logarithmsOf) and envelope of its sample, in place: 0 where the mode leaves
    the gain at 1, else the gain computer's reduction at the level in dB (floored at -100) as a
    logarithm, gainExponentOfZero from 100 dB on. The values done; the caller takes the rest. */
int gainExponents (float* exponents, const double* envelopes, int n, const GainComputer& computer,
                   bool wide = hasWideForms()) noexcept;
} // namespace CompressorVectorMath
