#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Per-block gain and dry/wet ramps. A ramp from startGain to endGain over n samples gives
    sample k the gain startGain + k * step, step = (endGain - startGain) / n, so the next
    block starts on endGain. A steady gain (startGain == endGain) takes the plain vector
    operations. Every function runs on the audio thread and allocates nothing. */
namespace gl
{
/** Multiplies n samples by the ramp. A steady 0 clears them, a steady 1 leaves them. */
void applyGainRamp (float* samples, int n, float startGain, float endGain) noexcept;

/** Multiplies every channel of block by the ramp. A cleared block stays as it is; a steady
    0 clears the block. */
void applyGainRamp (juce::AudioBuffer<float>& block, float startGain, float endGain) noexcept;

/** Adds source times the ramp into n samples of dest. When destIsClear, dest holds silence
    and a steady gain copies source instead of adding it. */
void addGainRamp (float* dest, const float* source, int n, float startGain, float endGain,
                  bool destIsClear) noexcept;

/** Adds each channel of source times the ramp into the same channel of dest (the channels
    both have; nothing when source is cleared or shorter than dest). A cleared dest takes the
    ramp from silence. A steady 0 leaves dest untouched. */
void addGainRamp (juce::AudioBuffer<float>& dest, const juce::AudioBuffer<float>& source, float startGain,
                  float endGain) noexcept;

/** Crossfades n samples: out[k] = wet[k] * g + dry[k] * (1 - g), g the ramp from wetStart to
    wetEnd. out is wet, dry or a third buffer; a null dry is silence. */
void mixDryWetRamp (float* out, const float* wet, const float* dry, int n, float wetStart,
                    float wetEnd) noexcept;
} // namespace gl
