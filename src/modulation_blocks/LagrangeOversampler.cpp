/*
 * Raises a channel's sample rate by a whole factor and lowers it again. setFactor works out one
 * set of five weights per phase, and prepare sizes the buffers without which up writes nothing. up
 * has window join the four kept inputs to the new ones, then interpolate slides over that run,
 * factor phases per input. down only picks samples, at offsets that depend on whether beginDown
 * reports a first call since reset.
 */
#include "modulation_blocks/LagrangeOversampler.h"

#include <algorithm>

void LagrangeOversampler::prepare (int maxInput)
{
    for (auto& w : windows)
        w.assign ((size_t)std::max (0, maxInput) + points - 1, 0.0f);
}

void LagrangeOversampler::setFactor (int newFactor) noexcept
{
    factor = std::clamp (newFactor, minFactor, maxFactor);
    for (int j = 0; j < factor; ++j)
    {
        // The factors in the order juce::LagrangeInterpolator applies them, on a unit sample.
        const float offset = (float)((double)j / (double)factor);
        // At phase 0 these are -2, -1, 0, 1, 2: the zero cancels every weight except that of point
        // 2, which becomes 1, so phase 0 returns the third newest input unchanged.
        const float b[points] = {-2.0f - offset, -1.0f - offset, 0.0f - offset, 1.0f - offset, 2.0f - offset};
        for (int k = 0; k < points; ++k)
        {
            float w = 1.0f;
            for (int i = 0; i < points; ++i)
                if (i != k)
                    w *= b[i] * (1.0f / (float)(i - k));
            weights[k][j] = w;
        }
    }
    reset();
}

void LagrangeOversampler::reset() noexcept
{
    for (auto& h : upHistory)
        h.fill (0.0f);
    freshDown.fill (true);
}

const float* LagrangeOversampler::window (int channel, const float* in, int n) noexcept
{
    if (channel < 0 || channel >= maxChannels || n <= 0 ||
        (size_t)n + points - 1 > windows[(size_t)channel].size())
        return nullptr;
    auto& history = upHistory[(size_t)channel];
    float* w = windows[(size_t)channel].data();
    std::copy (history.begin(), history.end(), w);
    std::copy (in, in + n, w + points - 1);
    // Taken from the joined run, not from in, so that a call shorter than four samples keeps the
    // older inputs still needed: n = 1 leaves three old ones and the new one.
    std::copy (w + n, w + n + points - 1, history.begin());
    return w;
}

void LagrangeOversampler::up (int channel, const float* in, float* out, int n) noexcept
{
    const float* w = window (channel, in, n);
    if (w == nullptr)
        return;
    const int f = factor;
    for (int i = 0; i < n; ++i)
    {
        float* o = out + i * f;
        for (int j = 0; j < f; ++j)
            o[j] = interpolate (w + i, j);
    }
}

bool LagrangeOversampler::beginDown (int channel) noexcept
{
    auto& fresh = freshDown[(size_t)channel];
    const bool first = fresh;
    fresh = false;
    return first;
}

void LagrangeOversampler::down (int channel, const float* in, float* out, int n) noexcept
{
    // An empty call leaves before beginDown and so does not use up the first-call offsets.
    if (channel < 0 || channel >= maxChannels || n <= 0)
        return;
    // With f = 4 the first call gives 0, in[2], in[6] and later calls in[1], in[5], in[9];
    // minFactor = 3 keeps f - 3 from going negative.
    const int f = factor;
    if (beginDown (channel))
    {
        // From a fresh start the first output has taken one input, each later one factor more.
        for (int m = 0; m < n; ++m)
            out[m] = m * f >= 2 ? in[m * f - 2] : 0.0f;
    }
    else
        for (int m = 0; m < n; ++m)
            out[m] = in[m * f + f - 3];
}
