#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <kiss_fftr.h>

#include <cmath>
#include <vector>

/** Tones and measurements for the tests. */
namespace gltest
{
/** Writes amplitude * sin(2 pi freq t) into every channel of buffer, t counted from the
    sample start (for consecutive blocks of one tone). */
inline void fillSine (juce::AudioBuffer<float>& buffer, double freq, double sampleRate, float amplitude,
                      long long start = 0)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i,
                              amplitude * (float)std::sin (juce::MathConstants<double>::twoPi * freq *
                                                           (double)(start + i) / sampleRate));
}

/** channels x length samples, every one equal to value. */
inline juce::AudioBuffer<float> constantBuffer (int channels, int length, float value)
{
    juce::AudioBuffer<float> b (channels, length);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), value, length);
    return b;
}

inline juce::AudioBuffer<float> makeSine (int channels, int length, double freq, double sampleRate,
                                          float amplitude)
{
    juce::AudioBuffer<float> b (channels, length);
    fillSine (b, freq, sampleRate, amplitude);
    return b;
}

/** Frequency (Hz) of the strongest component of n samples, from a Hann-windowed FFT with
    parabolic interpolation of the log magnitude around the peak bin. */
inline double peakFrequency (const float* data, int n, double sampleRate)
{
    n &= ~1;
    std::vector<float> in ((size_t)n);
    for (int i = 0; i < n; ++i)
        in[(size_t)i] = data[i] * (float)(0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / n));

    std::vector<kiss_fft_cpx> spectrum ((size_t)n / 2 + 1);
    auto cfg = kiss_fftr_alloc (n, 0, nullptr, nullptr);
    kiss_fftr (cfg, in.data(), spectrum.data());
    kiss_fftr_free (cfg);

    std::vector<double> mag (spectrum.size());
    for (size_t k = 0; k < spectrum.size(); ++k)
        mag[k] = std::hypot ((double)spectrum[k].r, (double)spectrum[k].i) + 1e-12;

    size_t peak = 1;
    for (size_t k = 1; k + 1 < mag.size(); ++k)
        if (mag[k] > mag[peak])
            peak = k;

    const double a = std::log (mag[peak - 1]), b = std::log (mag[peak]), c = std::log (mag[peak + 1]);
    const double denom = a - 2.0 * b + c;
    const double offset = denom != 0.0 ? 0.5 * (a - c) / denom : 0.0;
    return ((double)peak + offset) * sampleRate / n;
}

/** Amplitude of the component at freq (Hz) in n samples (Goertzel over the whole span). */
inline double amplitudeAt (const float* data, int n, double freq, double sampleRate)
{
    const double w = juce::MathConstants<double>::twoPi * freq / sampleRate;
    double re = 0.0, im = 0.0;
    for (int i = 0; i < n; ++i)
    {
        re += data[i] * std::cos (w * i);
        im -= data[i] * std::sin (w * i);
    }
    return 2.0 * std::hypot (re, im) / n;
}

inline double rms (const float* data, int n)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += (double)data[i] * data[i];
    return n > 0 ? std::sqrt (sum / n) : 0.0;
}

inline float maxAbs (const juce::AudioBuffer<float>& b)
{
    float m = 0.0f;
    for (int c = 0; c < b.getNumChannels(); ++c)
        m = juce::jmax (m, b.getMagnitude (c, 0, b.getNumSamples()));
    return m;
}
} // namespace gltest
