#pragma once

#include <complex>

namespace Dsp
{
/** Complex value of the library: double precision, ordinary IEEE complex arithmetic. */
using complex_t = std::complex<double>;

/** 2π as the designs use it. */
inline constexpr double doublePi = 6.283185307179586;

/** π. */
inline constexpr double pi = 3.141592653589793;

/** Largest frequency, as a fraction of the sample rate, that a design uses for its
    coefficients. Higher values (possible with a low sample rate) are limited to it, so the
    poles stay inside the unit circle; the stored parameter values are left as they are. */
inline constexpr double maxNormalisedFrequency = 0.4999;

/** The frequency a design uses for its coefficients: at most maxNormalisedFrequency times
    the sample rate. Any thread. */
inline double limitFrequency (double frequency, double sampleRate) noexcept
{
    const double limit = maxNormalisedFrequency * sampleRate;
    return frequency > limit ? limit : frequency;
}
} // namespace Dsp
