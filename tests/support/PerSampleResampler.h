/*
 * Reads a source at a speed that may change at every output sample and adds the result to the
 * output, low-passed to suit the speed. While the tuned speed is above 1.0001, source samples are
 * filtered in order and the output is interpolated between the last two filtered values; otherwise
 * the raw source is interpolated first and the result filtered. Tuning, filter memory and the
 * two-value history live in the resampler passed in, so one call carries on from the state the
 * last one left.
 */
#pragma once

#include "realtime/LiveResampler.h"

#include <algorithm>
#include <cmath>

/** The variable-speed read written plainly, one output sample and one filter call at a time,
    on a LiveResampler's public state: the reference the optimised read must match. With
    exactRetune the filters get the design for every retune at its own sample instead of the
    read's glides over LiveResampler::retuneSegment samples. */
namespace gltest
{
// Needs at least one speed, since the first and last are read unconditionally. Output is added to
// what out holds, and x is a copy, so the caller advances its own position.
inline void readPerSample (LiveResampler& r, const juce::AudioBuffer<float>& source,
                           juce::AudioBuffer<float>& out, const float* speeds, int numSpeeds, double x,
                           bool exactRetune = false)
{
    const int numChannels = juce::jmin (2, out.getNumChannels());
    const int length = source.getNumSamples();
    const int lastChannel = source.getNumChannels() - 1;
    const auto at = [&] (int c, int k) { return source.getSample (juce::jmin (c, lastChannel), k); };
    const auto push = [&r] (int c, float v)
    {
        r.history[c][0] = r.history[c][1];
        r.history[c][1] = v;
    };
    // Pushes the source samples from next through last and returns the first index not yet
    // consumed, stopping at either end of the source.
    const auto feed = [&] (int next, int last, int dir)
    {
        if (next < 0 || next == last + dir)
            return next;
        // The position can move while the slow branch leaves next alone. If next lies beyond last,
        // the two samples ending at last refill the history: forward with last 9 and next 12, it
        // feeds 8 and 9 and returns 10.
        if ((last - next) * dir < 0)
            next = last - dir;
        int k = next;
        for (; k != last + dir && k >= 0 && k < length; k += dir)
            for (int c = 0; c < numChannels; ++c)
                push (c, r.filtersOn ? r.filters[c].processSingleSampleRaw (at (c, k)) : at (c, k));
        return k;
    };

    // Speeds near zero keep the former tuning, as the cutoff would otherwise sink towards zero.
    const auto retunes = [] (double tuning, float speed)
    { return std::abs (tuning - std::abs (speed)) >= 0.005 && std::abs (speed) >= 0.01f; };
    const auto design = [&r] (double speed, float (&c)[5])
    {
        // Speeds 2 and 0.5 give the same cutoff, a quarter of the sample rate.
        const auto m = (float)speed;
        LiveResampler::lowPassCoefficients (r.sampleRate, r.sampleRate * juce::jmin (m, 1.0f / m) * 0.5f, c);
    };
    const auto install = [&r] (const float (&c)[5])
    {
        juce::IIRCoefficients coefficients;
        std::copy (c, c + 5, coefficients.coefficients);
        for (auto& f : r.filters)
            f.setCoefficients (coefficients);
    };
    const bool designing = r.filtersOn && r.sampleRate > 0.0f && !exactRetune;
    // The glide in force up to glideEnd: from at glideStart, a step per sample for span
    // samples. Outside a glide a retune installs its own design; lastSegment is the segment
    // of the last one.
    int glideEnd = 0, glideStart = 0, span = 0, lastSegment = -1;
    float from[5]{}, step[5]{};
    bool retuned = false;

    int next = speeds[0] >= 0.0f ? (int)std::ceil (x) : (int)std::floor (x);
    for (int j = 0; j < numSpeeds; ++j)
    {
        const float s = speeds[j];
        const float m = std::abs (s);
        if (retunes (r.tunedSpeed, s))
        {
            r.tunedSpeed = m;
            retuned = true;
            if (exactRetune)
                r.setLowPass (r.sampleRate * juce::jmin (m, 1.0f / m) * 0.5f);
            else if (designing && j >= glideEnd)
            {
                const int segment = j / LiveResampler::retuneSegment;
                const int segmentEnd = juce::jmin ((segment + 1) * LiveResampler::retuneSegment, numSpeeds);
                double lastTuning = m;
                int lastRetune = j;
                // A lone retune is installed at once. A run of them, or a second one in the same
                // segment, looks ahead for the segment's last retune to glide to.
                if (segment == lastSegment || (j + 1 < segmentEnd && retunes (m, speeds[j + 1])))
                    for (int k = j + 1; k < segmentEnd; ++k)
                        if (retunes (lastTuning, speeds[k]))
                        {
                            lastTuning = std::abs (speeds[k]);
                            lastRetune = k;
                        }
                lastSegment = segment;
                design (m, from);
                if (lastRetune == j)
                {
                    install (from);
                }
                else
                {
                    float to[5];
                    design (lastTuning, to);
                    glideStart = j;
                    // With retunes from sample 3 to 11, span is 8: sample 7 gets the midpoint, and
                    // the final design holds from 11 to the segment's end.
                    span = lastRetune - j;
                    for (int i = 0; i < 5; ++i)
                        step[i] = (to[i] - from[i]) / (float)span;
                    glideEnd = segmentEnd;
                }
            }
        }
        if (j < glideEnd)
        {
            float c[5];
            for (int i = 0; i < 5; ++i)
                c[i] = from[i] + step[i] * (float)juce::jmin (j - glideStart, span);
            install (c);
        }
        const int dir = s >= 0.0f ? 1 : -1;
        const double frac = x - std::floor (x);
        const int previous = (int)(dir > 0 ? std::floor (x) : std::ceil (x));
        const int current = (int)(dir > 0 ? std::ceil (x) : std::floor (x));
        // At x = 5.25 forward reads go from 5 to 6 with weight 0.25, backward ones from 6 to 5
        // with 0.75.
        const auto w = (float)(dir > 0 ? frac : 1.0 - frac);
        r.fraction = w;

        for (int c = 0; c < numChannels; ++c)
        {
            if (r.tunedSpeed > 1.0001)
            {
                // One call feeds every channel, so it runs for channel 0 only.
                if (c == 0)
                    next = feed (next, current, dir);
                // On a whole position going forward w is 0, which would pick the sample before;
                // the newest one is wanted.
                const float weight = (dir > 0 && frac == 0.0) ? 1.0f : w;
                auto v = r.history[c][0] + (r.history[c][1] - r.history[c][0]) * weight;
                out.getWritePointer (c)[j] += std::abs (v) > 100.0f ? 0.0f : v;
                continue;
            }
            r.history[c][0] = at (c, juce::jlimit (0, length - 1, previous));
            r.history[c][1] = at (c, juce::jlimit (0, length - 1, current));
            auto v = r.history[c][0] + (r.history[c][1] - r.history[c][0]) * w;
            if (std::abs (v) > 100.0f)
                v = 0.0f;
            if (r.filtersOn)
            {
                v = r.filters[c].processSingleSampleRaw (v);
                push (c, v);
                if (std::abs (v) > 10.0f)
                    r.resetState();
            }
            out.getWritePointer (c)[j] += v;
        }
        x += s;
    }

    const float last = speeds[numSpeeds - 1];
    if (r.tunedSpeed > 1.0001 && last != 0.0f)
    {
        // Feeds the samples passed by the final step, so that a next call starting at 20.4 finds
        // 20 in the history and begins with 21.
        const int dir = last > 0.0f ? 1 : -1;
        feed (next, (int)(dir > 0 ? std::floor (x) : std::ceil (x)), dir);
    }
    if (retuned && !exactRetune)
    {
        const auto m = (float)r.tunedSpeed;
        r.setLowPass (r.sampleRate * juce::jmin (m, 1.0f / m) * 0.5f);
    }
}
} // namespace gltest
