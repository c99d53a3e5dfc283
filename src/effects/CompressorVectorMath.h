#pragma once

/** The compressor's passes over a block's values in vectors of 16 bytes, or of 32 where the
    processor runs AVX2 (the wide forms). Each value takes the steps of the single-value form in
    either width, so the width never changes a result. Any thread; nothing allocates. */
namespace CompressorVectorMath
{
/** Stands for the logarithm of a gain of 0 (far below any reached). */
inline constexpr float gainExponentOfZero = -1000.0f;

/** Whether the processor runs the wide forms (found while the program loads). */
bool hasWideForms() noexcept;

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
