/*
 * Scales, adds and crossfades blocks of samples by a gain that either moves in a straight line or
 * stands still. A moving gain is computed from the sample's index, not accumulated; the scaling
 * and adding functions do this four samples at a time through rampFours and finish the remainder
 * in a scalar loop. Nothing is kept between calls, so a continuous ramp needs the caller to pass
 * one block's endGain as the next block's startGain.
 */
#include "realtime/GainRamp.h"

namespace gl
{
namespace
{
typedef float Four __attribute__ ((vector_size (16)));
typedef int FourInts __attribute__ ((vector_size (16)));

/** For k = 0, 4, 8, ... while four samples remain: body (k, gains of samples k .. k + 3), the
    gains formed as the one-sample loop forms them, startGain + (float) k * step; returns the
    first sample left for that loop. */
template <typename Body> int rampFours (int n, float startGain, float step, Body&& body) noexcept
{
    // One sample index per lane, advanced in step with k. With n = 10, body runs at k = 0 and 4,
    // and the returned 8 leaves samples 8 and 9 to the caller.
    FourInts position = {0, 1, 2, 3};
    int k = 0;
    for (; k + 4 <= n; k += 4, position += 4)
        body (k, startGain + __builtin_convertvector(position, Four) * step);
    return k;
}

Four loadFour (const float* x) noexcept
{
    Four v;
    // The copy accepts a pointer of any alignment; dereferencing x as a Four would require 16
    // bytes.
    __builtin_memcpy (&v, x, sizeof (v));
    return v;
}

void storeFour (float* x, Four v) noexcept
{
    __builtin_memcpy (x, &v, sizeof (v));
}
} // namespace

void applyGainRamp (float* samples, int n, float startGain, float endGain) noexcept
{
    if (n <= 0)
        return;

    if (startGain != endGain)
    {
        // n is above 0 here, so the division is defined. From 0 to 1 over 4 samples the gains are
        // 0, 0.25, 0.5 and 0.75.
        const float step = (endGain - startGain) / (float)n;
        int k = rampFours (n, startGain, step,
                           [samples] (int i, Four gains)
                           { storeFour (samples + i, loadFour (samples + i) * gains); });
        for (; k < n; ++k)
            samples[k] *= startGain + (float)k * step;
    }
    else if (startGain == 0.0f)
    {
        juce::FloatVectorOperations::clear (samples, n);
    }
    else if (startGain != 1.0f)
    {
        juce::FloatVectorOperations::multiply (samples, startGain, n);
    }
}

void applyGainRamp (juce::AudioBuffer<float>& block, float startGain, float endGain) noexcept
{
    const int n = block.getNumSamples();
    // Returning before getWritePointer matters: that call drops the buffer's cleared flag.
    if (n <= 0 || block.hasBeenCleared() || (startGain == endGain && startGain == 1.0f))
        return;

    if (startGain == endGain && startGain == 0.0f)
    {
        block.clear();
        return;
    }

    for (int c = 0; c < block.getNumChannels(); ++c)
        applyGainRamp (block.getWritePointer (c), n, startGain, endGain);
}

void addGainRamp (float* dest, const float* source, int n, float startGain, float endGain,
                  bool destIsClear) noexcept
{
    if (n <= 0)
        return;

    // The moving ramp reads dest whatever destIsClear says, so a clear dest must really contain
    // zeros.
    if (startGain != endGain)
    {
        const float step = (endGain - startGain) / (float)n;
        int k = rampFours (n, startGain, step,
                           [dest, source] (int i, Four gains)
                           { storeFour (dest + i, loadFour (dest + i) + loadFour (source + i) * gains); });
        for (; k < n; ++k)
            dest[k] += source[k] * (startGain + (float)k * step);
    }
    else if (startGain != 0.0f)
    {
        if (destIsClear)
        {
            if (startGain == 1.0f)
                juce::FloatVectorOperations::copy (dest, source, n);
            else
                juce::FloatVectorOperations::copyWithMultiply (dest, source, startGain, n);
        }
        else
        {
            if (startGain == 1.0f)
                juce::FloatVectorOperations::add (dest, source, n);
            else
                juce::FloatVectorOperations::addWithMultiply (dest, source, startGain, n);
        }
    }
}

void addGainRamp (juce::AudioBuffer<float>& dest, const juce::AudioBuffer<float>& source, float startGain,
                  float endGain) noexcept
{
    const int n = dest.getNumSamples();
    if (n <= 0 || source.hasBeenCleared() || source.getNumSamples() < n ||
        (startGain == endGain && startGain == 0.0f))
        return;

    // Taken before the loop, since the first getWritePointer resets the flag for the whole buffer.
    const bool destIsClear = dest.hasBeenCleared();
    const int channels = juce::jmin (dest.getNumChannels(), source.getNumChannels());
    for (int c = 0; c < channels; ++c)
        addGainRamp (dest.getWritePointer (c), source.getReadPointer (c), n, startGain, endGain, destIsClear);
}

void mixDryWetRamp (float* out, const float* wet, const float* dry, int n, float wetStart,
                    float wetEnd) noexcept
{
    if (n <= 0)
        return;

    if (wetStart != wetEnd)
    {
        const float step = (wetEnd - wetStart) / (float)n;
        // Both inputs at k are read before out[k] is written, so out may be either of them.
        for (int k = 0; k < n; ++k)
        {
            const float g = wetStart + (float)k * step;
            const float wetPart = wet[k] * g;
            out[k] = dry != nullptr ? dry[k] * (1.0f - g) + wetPart : wetPart;
        }
        return;
    }

    const float g = wetEnd;
    // With out on dry, dry must be scaled before wet is added, or it would be overwritten. At g =
    // 0.25, out becomes 0.75 of dry, then gains 0.25 of wet.
    if (dry != nullptr && out == dry && g != 1.0f)
    {
        juce::FloatVectorOperations::multiply (out, 1.0f - g, n);
        juce::FloatVectorOperations::addWithMultiply (out, wet, g, n);
        return;
    }

    if (out == wet)
        juce::FloatVectorOperations::multiply (out, g, n);
    else
        juce::FloatVectorOperations::copyWithMultiply (out, wet, g, n);
    // out equals dry here only when g is 1, where dry has no share and out already holds wet.
    if (dry != nullptr && out != dry)
        juce::FloatVectorOperations::addWithMultiply (out, dry, 1.0f - g, n);
}
} // namespace gl
