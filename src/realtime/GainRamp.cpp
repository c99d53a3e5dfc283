#include "realtime/GainRamp.h"

namespace gl
{
void applyGainRamp (float* samples, int n, float startGain, float endGain) noexcept
{
    if (n <= 0)
        return;

    if (startGain != endGain)
    {
        const float step = (endGain - startGain) / (float)n;
        for (int k = 0; k < n; ++k)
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

    if (startGain != endGain)
    {
        const float step = (endGain - startGain) / (float)n;
        for (int k = 0; k < n; ++k)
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
        for (int k = 0; k < n; ++k)
        {
            const float g = wetStart + (float)k * step;
            const float wetPart = wet[k] * g;
            out[k] = dry != nullptr ? dry[k] * (1.0f - g) + wetPart : wetPart;
        }
        return;
    }

    const float g = wetEnd;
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
    if (dry != nullptr && out != dry)
        juce::FloatVectorOperations::addWithMultiply (out, dry, 1.0f - g, n);
}
} // namespace gl
