#pragma once

#include <array>
#include <cstddef>

/** A five-point Lagrange interpolator that gives exactly what juce::LagrangeInterpolator's
    process (ratio, in, out, numOut, numIn, 0) gives (the same history of five samples, start
    position 1 and coefficients, zeros once the input is used up), written inline so that an
    oversampling loop makes no call per sample. The owner's thread only (the audio thread for
    the shapers). */
class InlineLagrange
{
public:
    /** Forgets the history: five zeros, position 1. */
    void reset() noexcept
    {
        history.fill (0.0f);
        index = 0;
        subSamplePos = 1.0;
    }

    /** Writes numOut samples into out, reading in at ratio input samples per output sample;
        input beyond numIn samples counts as silence. Returns the number of input samples used. */
    int process (double ratio, const float* in, float* out, int numOut, int numIn) noexcept
    {
        const float* const first = in;
        bool exceeded = false;
        double pos = subSamplePos;
        for (int i = 0; i < numOut; ++i)
        {
            while (pos >= 1.0)
            {
                if (exceeded)
                    push (0.0f);
                else
                {
                    push (*in++);
                    exceeded = --numIn <= 0;
                }
                pos -= 1.0;
            }
            out[i] = valueAt ((float)pos);
            pos += ratio;
        }
        subSamplePos = pos;
        return (int)(in - first);
    }

private:
    void push (float x) noexcept
    {
        history[(std::size_t)index] = x;
        if (++index == 5)
            index = 0;
    }

    /** a times (b / k) as JUCE's helper forms it; nothing for k = 0. */
    template <int k> static void scale (float& a, float b) noexcept
    {
        if constexpr (k != 0)
            a *= b * (1.0f / (float)k);
    }

    /** The weight of history point k applied to x at offset. */
    template <int k> static float weighted (float x, float offset) noexcept
    {
        scale<0 - k> (x, -2.0f - offset);
        scale<1 - k> (x, -1.0f - offset);
        scale<2 - k> (x, 0.0f - offset);
        scale<3 - k> (x, 1.0f - offset);
        scale<4 - k> (x, 2.0f - offset);
        return x;
    }

    float valueAt (float offset) const noexcept
    {
        int i = index;
        float result = 0.0f;
        result += weighted<0> (history[(std::size_t)i], offset);
        i = i == 4 ? 0 : i + 1;
        result += weighted<1> (history[(std::size_t)i], offset);
        i = i == 4 ? 0 : i + 1;
        result += weighted<2> (history[(std::size_t)i], offset);
        i = i == 4 ? 0 : i + 1;
        result += weighted<3> (history[(std::size_t)i], offset);
        i = i == 4 ? 0 : i + 1;
        result += weighted<4> (history[(std::size_t)i], offset);
        return result;
    }

    std::array<float, 5> history{};
    int index = 0;
    double subSamplePos = 1.0;
};
