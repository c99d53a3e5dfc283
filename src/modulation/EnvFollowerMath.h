#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The envelope follower's measurements and smoothing coefficients, apart from its
    processor frame. All functions are pure and allocation-free (any thread). */
namespace EnvFollowerMath
{
/** Coefficient of the follower's attack and release smoothing before any device rate. */
inline constexpr double initialAttackCoefficient = 0.774;
inline constexpr double initialReleaseCoefficient = 0.999;
/** Level in dB reported for silence. */
inline constexpr double silenceDb = -100.0;

/** One-pole coefficient exp (-1 / (timeMs * sampleRate / 1000)), formed in double
    precision and rounded to float, then limited to 0.01 .. 1 (a time of 0 gives 0.01).
    The caller skips the update while sampleRate is 0. */
float smoothingCoefficient (double timeMs, double sampleRate) noexcept;

/** RMS of the first numSamples of a channel: squares in single precision, summed, meaned
    and rooted in double precision. 0 for no samples, a missing channel or a buffer marked
    clear. */
float channelRms (const juce::AudioBuffer<float>& buffer, int channel) noexcept;

/** 20 log10 (level), not below -100; -100 for a level of 0 or less. */
double levelToDb (double level) noexcept;
} // namespace EnvFollowerMath
