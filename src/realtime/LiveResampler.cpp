#include "realtime/LiveResampler.h"

#include <algorithm>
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

/** One filter's coefficients and state, held in registers for a whole read. */
struct FilterCopy
{
    float c[5];
    float s1, s2;

    void load (ResamplerFilter& f) noexcept
    {
        const auto coefficients = f.getCoefficients();
        for (int k = 0; k < 5; ++k)
            c[k] = coefficients.coefficients[k];
        s1 = f.state1();
        s2 = f.state2();
    }

    /** JUCE's single-sample step, operation for operation. */
    float process (float in) noexcept
    {
        auto out = c[0] * in + s1;
        JUCE_SNAP_TO_ZERO (out);
        s1 = c[1] * in - c[3] * out + s2;
        s2 = c[2] * in - c[4] * out;
        return out;
    }
};

/** floor and ceil of a position inside the int range, without a library call. */
inline int floorToInt (double x) noexcept
{
    const int i = (int)x;
    return i - (x < (double)i ? 1 : 0);
}
} // namespace

LiveResampler::LiveResampler() = default;

void LiveResampler::lowPassCoefficients (float rate, float cutoff, float (&c)[5]) noexcept
{
    if (cutoff >= rate * 0.5f)
    {
        c[0] = 1.0f;
        c[1] = c[2] = c[3] = c[4] = 0.0f;
        return;
    }

    // tan t = t P(t^2) / Q(t^2), the eighth convergent of Lambert's continued fraction:
    // within 1e-15 of the tangent for 0 <= t <= pi/4. Above pi/4 the cotangent is the
    // tangent of the complement.
    constexpr double pi = juce::MathConstants<double>::pi;
    constexpr double inverseQ = 1.0 / (1.0 / juce::MathConstants<double>::sqrt2);
    const double angle = pi * (double)cutoff / (double)rate;
    const bool upper = angle > pi * 0.25;
    const double t = upper ? pi * 0.5 - angle : angle;
    const double z = t * t;
    const double tanNumerator = t * (2027025.0 + z * (-270270.0 + z * (6930.0 + z * -36.0)));
    const double tanDenominator = 2027025.0 + z * (-945945.0 + z * (51975.0 + z * (-630.0 + z)));

    // n = cot (angle) = num / den; the design of makeLowPass with n^2 and 1 / (1 + n / Q + n^2)
    // taken over one division.
    const double num = upper ? tanNumerator : tanDenominator;
    const double den = upper ? tanDenominator : tanNumerator;
    const double numSquared = num * num, denSquared = den * den, cross = inverseQ * num * den;
    const double scale = 1.0 / (denSquared + cross + numSquared);
    const double c1 = denSquared * scale;
    c[0] = (float)c1;
    c[1] = (float)(c1 * 2.0);
    c[2] = (float)c1;
    c[3] = (float)(2.0 * (denSquared - numSquared) * scale);
    c[4] = (float)((denSquared - cross + numSquared) * scale);
}

juce::IIRCoefficients LiveResampler::lowPassFor (float rate, float cutoff) noexcept
{
    // At the Nyquist frequency the biquad's poles sit on the unit circle; a plain pass-through
    // gives the same response and lets leftover state die away.
    return cutoff >= rate * 0.5f ? juce::IIRCoefficients (1.0, 0.0, 0.0, 1.0, 0.0, 0.0)
                                 : juce::IIRCoefficients::makeLowPass (rate, cutoff);
}

void LiveResampler::setLowPass (float cutoff)
{
    if (sampleRate <= 0.0f || !(cutoff > 0.0f))
        return;

    const auto coefficients = lowPassFor (sampleRate, cutoff);
    for (auto& f : filters)
        f.setCoefficients (coefficients);
}

void LiveResampler::resetState() noexcept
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

void LiveResampler::resample_Using_Freq_Array (const juce::AudioBuffer<float>* source,
                                               juce::AudioBuffer<float>& out, juce::Array<float>& speeds,
                                               float startPosition) noexcept
{
    const int n = juce::jmin (speeds.size(), out.getNumSamples());
    resample_Using_Freq_Array (source, out, 0, speeds.getRawDataPointer(), n, startPosition);
}

void LiveResampler::resample_Using_Freq_Array (const juce::AudioBuffer<float>* source,
                                               juce::AudioBuffer<float>& out, int outStart,
                                               const float* speeds, int numSpeeds,
                                               double startPosition) noexcept
{
    const int numChannels = juce::jmin (2, out.getNumChannels());
    numSpeeds = juce::jmin (numSpeeds, out.getNumSamples() - outStart);
    if (source == nullptr || speeds == nullptr || numSpeeds <= 0 || numChannels == 0 || outStart < 0 ||
        source->getNumSamples() == 0 || source->getNumChannels() == 0)
        return;

    const float* src[2] = {source->getReadPointer (0),
                           source->getReadPointer (juce::jmin (1, source->getNumChannels() - 1))};
    float* dst[2] = {out.getWritePointer (0, outStart),
                     out.getWritePointer (juce::jmin (1, numChannels - 1), outStart)};
    if (numChannels == 2)
        readAtSpeeds<2> (src, source->getNumSamples(), dst, speeds, numSpeeds, startPosition);
    else
        readAtSpeeds<1> (src, source->getNumSamples(), dst, speeds, numSpeeds, startPosition);
}

// Filters and history live in locals for the whole call, the per-sample steps are inline,
// and a retune computes coefficients only when the filters run; the filters themselves
// get the final coefficients and state once at the end.
template <int numChannels>
void LiveResampler::readAtSpeeds (const float* const* src, int length, float* const* dst, const float* speeds,
                                  int numSpeeds, double x) noexcept
{
    FilterCopy filter[2];
    filter[0].load (filters[0]);
    filter[1].load (filters[1]);
    float h[2][2] = {{history[0][0], history[0][1]}, {history[1][0], history[1][1]}};
    float w = fraction;
    bool retuned = false;
    const bool filtering = filtersOn;

    const auto resetLocalState = [&]() noexcept
    {
        w = 0.0f;
        for (int c = 0; c < 2; ++c)
        {
            h[c][0] = h[c][1] = 0.0f;
            filter[c].s1 = filter[c].s2 = 0.0f;
        }
    };

    // Feeds the source samples from next towards last (inclusive), stepping by dir, into
    // the history; returns the index after the last one fed.
    const auto feed = [&] (int next, int last, int dir) noexcept
    {
        if (next < 0 || next == last + dir)
            return next;
        // A walk that would never reach its target restarts beside it.
        if ((last - next) * dir < 0)
            next = last - dir;

        int k = next;
        for (; k != last + dir; k += dir)
        {
            if (k < 0 || k >= length)
                break;
            for (int c = 0; c < numChannels; ++c)
            {
                auto sample = src[c][k];
                if (filtering)
                    sample = filter[c].process (sample);
                h[c][0] = h[c][1];
                h[c][1] = sample;
            }
        }
        return k;
    };

    int next = speeds[0] >= 0.0f ? (int)std::ceil (x) : (int)std::floor (x);

    for (int j = 0; j < numSpeeds; ++j)
    {
        const float s = speeds[j];
        const float magnitude = std::abs (s);
        if (std::abs (tunedSpeed - magnitude) >= 0.005 && magnitude >= 0.01f)
        {
            tunedSpeed = magnitude;
            retuned = true;
            if (filtering && sampleRate > 0.0f)
            {
                lowPassCoefficients (sampleRate, sampleRate * juce::jmin (magnitude, 1.0f / magnitude) * 0.5f,
                                     filter[0].c);
                std::copy (filter[0].c, filter[0].c + 5, filter[1].c);
            }
        }

        const int dir = s >= 0.0f ? 1 : -1;
        const int lo = floorToInt (x);
        const double frac = x - lo;
        const int hi = lo + (frac != 0.0 ? 1 : 0);
        const int previous = dir > 0 ? lo : hi;
        const int current = dir > 0 ? hi : lo;
        w = (float)(dir > 0 ? frac : 1.0 - frac);

        if (tunedSpeed > decimationThreshold)
        {
            next = feed (next, current, dir);
            // The history ends on the sample at `current`: its weight is 1 - |current - x|.
            const float weight = (dir > 0 && frac == 0.0) ? 1.0f : w;
            for (int c = 0; c < numChannels; ++c)
            {
                auto v = h[c][0] + (h[c][1] - h[c][0]) * weight;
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
                h[c][0] = src[c][pi];
                h[c][1] = src[c][ci];
                auto v = h[c][0] + (h[c][1] - h[c][0]) * w;
                if (std::abs (v) > interpolationLimit)
                    v = 0.0f;

                if (filtering)
                {
                    v = filter[c].process (v);
                    h[c][0] = h[c][1];
                    h[c][1] = v;
                    if (std::abs (v) > filterLimit)
                        resetLocalState();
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
        feed (next, target, dir);
    }

    fraction = w;
    for (int c = 0; c < 2; ++c)
    {
        history[c][0] = h[c][0];
        history[c][1] = h[c][1];
    }
    if (retuned)
        setLowPass (sampleRate * juce::jmin ((float)tunedSpeed, 1.0f / (float)tunedSpeed) * 0.5f);
    // Written back as the single-sample step writes it: without the lock.
    for (int c = 0; c < 2; ++c)
    {
        filters[c].state1() = filter[c].s1;
        filters[c].state2() = filter[c].s2;
    }
}

void LiveResampler::resampleFromCircularBuffer (juce::AudioBuffer<float>& ring, juce::AudioBuffer<float>& out,
                                                float** speeds, float* startPositions,
                                                int numSamples) noexcept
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

void LiveResampler::resampleToNewPlaySpeed (juce::AudioBuffer<float>& in,
                                            juce::AudioBuffer<float>& out) noexcept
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
