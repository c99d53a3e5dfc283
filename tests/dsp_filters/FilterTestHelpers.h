#pragma once

#include "dsp_filters/Common.h"
#include "dsp_filters/Filter.h"

#include <cmath>
#include <vector>

namespace dsptest
{
/** DFT of a real sequence at f (cycles per sample). */
inline Dsp::complex_t dft (const std::vector<double>& x, double f)
{
    Dsp::complex_t sum = 0.0;
    for (std::size_t n = 0; n < x.size(); ++n)
    {
        const double w = -Dsp::doublePi * f * static_cast<double> (n);
        sum += x[n] * Dsp::complex_t (std::cos (w), std::sin (w));
    }
    return sum;
}

/** Unit impulse followed by zeros. */
inline std::vector<double> impulse (std::size_t length)
{
    std::vector<double> x (length, 0.0);
    x[0] = 1.0;
    return x;
}

/** A reproducible noise block in -1 to 1. */
inline std::vector<double> noise (std::size_t length, unsigned seed = 12345u)
{
    std::vector<double> x (length);
    unsigned state = seed;
    for (auto& v : x)
    {
        state = state * 1664525u + 1013904223u;
        v = static_cast<double> (state >> 8) / static_cast<double> (1u << 24) * 2.0 - 1.0;
    }
    return x;
}

inline double decibels (double magnitude)
{
    return 20.0 * std::log10 (magnitude);
}

/** Magnitude of a filter's response at f hertz. */
inline double magnitudeAt (const Dsp::Filter& filter, double hz, double sampleRate)
{
    return std::abs (filter.response (hz / sampleRate));
}

/** Params from a short list of values. */
inline Dsp::Params params (std::initializer_list<double> values)
{
    Dsp::Params p;
    int i = 0;
    for (double v : values)
        p[i++] = v;
    return p;
}
} // namespace dsptest
