#include "realtime/LiveResampler.h"

#include <cmath>

namespace
{
constexpr double decimationThreshold = 1.0001;
constexpr float interpolationLimit = 100.0f;
constexpr float filterLimit = 10.0f;

inline int clampIndex (int index, int length) noexcept
{
    return juce::jlimit (0, length - 1, index);
}

/** Wraps a position into [0, length); NaN and infinities land on 0. */
inline double wrapPosition (double p, int length) noexcept
{
    if (p >= 0.0 && p < (double)length)
        return p;
    if (p < 0.0 && p >= -(double)length)
        p += length;
    else if (p >= (double)length && p < 2.0 * length)
        p -= length;
    else
        p = std::fmod (p, (double)length) + (p < 0.0 ? (double)length : 0.0);
    return (p >= 0.0 && p < (double)length) ? p : 0.0;
}

inline int wrapIndex (int i, int length) noexcept
{
    i %= length;
    return i < 0 ? i + length : i;
}
} // namespace

LiveResampler::LiveResampler() = default;

void LiveResampler::setLowPass (float cutoff)
{
    if (sampleRate <= 0.0f || !(cutoff > 0.0f))
        return;

    // At the Nyquist frequency the biquad's poles sit on the unit circle; a plain pass-through
    // gives the same response and lets leftover state die away.
    const auto coefficients = cutoff >= sampleRate * 0.5f
                                  ? juce::IIRCoefficients (1.0, 0.0, 0.0, 1.0, 0.0, 0.0)
                                  : juce::IIRCoefficients::makeLowPass (sampleRate, cutoff);
    for (auto& f : filters)
        f.setCoefficients (coefficients);
}

void LiveResampler::resetState()
{
    fraction = 0.0f;
    for (auto& h : history)
        h[0] = h[1] = 0.0f;
    for (auto& f : filters)
        f.reset();
}

void LiveResampler::prepareToPlay (int newSampleRate)
{
    fraction = 0.0f;
    if (newSampleRate == 0)
        return;

    if ((float)newSampleRate != sampleRate)
    {
        sampleRate = (float)newSampleRate;
        setLowPass ((float)(newSampleRate / 2));
    }
    resetState();
}

int LiveResampler::feedSource (const juce::AudioBuffer<float>& source, int numChannels, int next, int last,
                               int dir)
{
    if (next < 0 || next == last + dir)
        return next;

    // A walk that would never reach its target restarts beside it.
    if ((last - next) * dir < 0)
        next = last - dir;

    const int length = source.getNumSamples();
    const int lastChannel = source.getNumChannels() - 1;
    int k = next;
    for (; k != last + dir; k += dir)
    {
        if (k < 0 || k >= length)
            break;

        for (int c = 0; c < numChannels; ++c)
        {
            auto sample = source.getReadPointer (juce::jmin (c, lastChannel))[k];
            if (filtersOn)
                sample = filters[c].processSingleSampleRaw (sample);
            pushHistory (c, sample);
        }
    }
    return k;
}

void LiveResampler::resample_Using_Freq_Array (const juce::AudioBuffer<float>* source,
                                               juce::AudioBuffer<float>& out, juce::Array<float>& speeds,
                                               float startPosition)
{
    const int n = juce::jmin (speeds.size(), out.getNumSamples());
    resample_Using_Freq_Array (source, out, 0, speeds.getRawDataPointer(), n, startPosition);
}

void LiveResampler::resample_Using_Freq_Array (const juce::AudioBuffer<float>* source,
                                               juce::AudioBuffer<float>& out, int outStart,
                                               const float* speeds, int numSpeeds, float startPosition)
{
    const int numChannels = juce::jmin (2, out.getNumChannels());
    numSpeeds = juce::jmin (numSpeeds, out.getNumSamples() - outStart);
    if (source == nullptr || speeds == nullptr || numSpeeds <= 0 || numChannels == 0 || outStart < 0 ||
        source->getNumSamples() == 0 || source->getNumChannels() == 0)
        return;

    const int length = source->getNumSamples();
    const float* src[2] = {source->getReadPointer (0),
                           source->getReadPointer (juce::jmin (1, source->getNumChannels() - 1))};
    float* dst[2] = {out.getWritePointer (0, outStart),
                     out.getWritePointer (juce::jmin (1, numChannels - 1), outStart)};

    double x = startPosition;
    int next = speeds[0] >= 0.0f ? (int)std::ceil (x) : (int)std::floor (x);

    for (int j = 0; j < numSpeeds; ++j)
    {
        const float s = speeds[j];
        const float magnitude = std::abs (s);
        if (std::abs (tunedSpeed - magnitude) >= 0.005 && magnitude >= 0.01f)
        {
            tunedSpeed = magnitude;
            setLowPass (sampleRate * juce::jmin (magnitude, 1.0f / magnitude) * 0.5f);
        }

        const int dir = s >= 0.0f ? 1 : -1;
        const double below = std::floor (x);
        const double frac = x - below;
        const int lo = (int)below;
        const int hi = (int)std::ceil (x);
        const int previous = dir > 0 ? lo : hi;
        const int current = dir > 0 ? hi : lo;
        const float w = (float)(dir > 0 ? frac : 1.0 - frac);
        fraction = w;

        if (tunedSpeed > decimationThreshold)
        {
            next = feedSource (*source, numChannels, next, current, dir);
            // The history ends on the sample at `current`: its weight is 1 - |current - x|.
            const float weight = (dir > 0 && frac == 0.0) ? 1.0f : w;
            for (int c = 0; c < numChannels; ++c)
            {
                auto v = history[c][0] + (history[c][1] - history[c][0]) * weight;
                if (std::abs (v) > interpolationLimit)
                    v = 0.0f;
                dst[c][j] += v;
            }
        }
        else
        {
            const int pi = clampIndex (previous, length);
            const int ci = clampIndex (current, length);
            for (int c = 0; c < numChannels; ++c)
            {
                history[c][0] = src[c][pi];
                history[c][1] = src[c][ci];
                auto v = history[c][0] + (history[c][1] - history[c][0]) * w;
                if (std::abs (v) > interpolationLimit)
                    v = 0.0f;

                if (filtersOn)
                {
                    v = filters[c].processSingleSampleRaw (v);
                    pushHistory (c, v);
                    if (std::abs (v) > filterLimit)
                        resetState();
                }
                dst[c][j] += v;
            }
        }

        x += s;
    }

    const float lastSpeed = speeds[numSpeeds - 1];
    if (tunedSpeed > decimationThreshold && lastSpeed != 0.0f)
    {
        const int dir = lastSpeed > 0.0f ? 1 : -1;
        const int target = dir > 0 ? (int)std::floor (x) : (int)std::ceil (x);
        feedSource (*source, numChannels, next, target, dir);
    }
}

void LiveResampler::resampleFromCircularBuffer (juce::AudioBuffer<float>& ring, juce::AudioBuffer<float>& out,
                                                float** speeds, float* startPositions, int numSamples)
{
    const int length = ring.getNumSamples();
    const int numChannels = juce::jmin (2, out.getNumChannels(), ring.getNumChannels());
    numSamples = juce::jmin (numSamples, out.getNumSamples());
    if (length == 0 || numChannels == 0 || numSamples <= 0 || speeds == nullptr || startPositions == nullptr)
        return;

    double total = 0.0;
    for (int d = 0; d < numSamples; ++d)
        total += std::abs (speeds[0][d]);
    tunedSpeed = total / out.getNumSamples();

    for (int c = 0; c < numChannels; ++c)
    {
        const float* r = ring.getReadPointer (c);
        float* o = out.getWritePointer (c);
        const float* e = speeds[c];
        double p = startPositions[c];

        for (int d = 0; d < numSamples; ++d)
        {
            p = wrapPosition (p, length);
            const int i = juce::jmin ((int)p, length - 1);
            const auto f = (float)(p - std::floor (p));
            float h = r[i];
            if (f != 0.0f)
            {
                if (e[d] > 0.0f)
                    h = r[wrapIndex (i + 1, length)] * f + h * (1.0f - f);
                else // backwards: trails the position by one sample
                    h = r[wrapIndex (i - 1, length)] * (1.0f - f) + h * f;
            }
            o[d] = h;
            p += e[d];
        }
        fraction = (float)(wrapPosition (p, length) - std::floor (wrapPosition (p, length)));
    }
}

void LiveResampler::resampleToNewPlaySpeed (juce::AudioBuffer<float>& in, juce::AudioBuffer<float>& out)
{
    const int inLength = in.getNumSamples();
    const int outLength = out.getNumSamples();
    const int numChannels = juce::jmin (2, in.getNumChannels(), out.getNumChannels());
    if (inLength == 0 || outLength == 0 || numChannels == 0)
        return;

    const float ratio = (float)outLength / (float)inLength;
    tunedSpeed = ratio;
    setLowPass (sampleRate * juce::jmin (ratio, 1.0f / ratio) * 0.5f);

    if (ratio > decimationThreshold)
        for (int c = numChannels; --c >= 0;)
            filters[c].processSamples (in.getWritePointer (c), inLength);

    for (int c = 0; c < numChannels; ++c)
    {
        const float* src = in.getReadPointer (c);
        float* dst = out.getWritePointer (c);
        for (int j = 0; j < outLength; ++j)
        {
            const double q = j / (double)ratio;
            const int i = juce::jmin ((int)q, inLength - 1);
            const auto f = (float)(q - i);
            const float partner = src[juce::jmin (i + 1, inLength - 1)];
            dst[j] = src[i] * (1.0f - f) + partner * f;
        }
    }

    if (ratio <= decimationThreshold)
        for (int c = numChannels; --c >= 0;)
            filters[c].processSamples (out.getWritePointer (c), outLength);
}
