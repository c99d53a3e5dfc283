#include "modulation_blocks/ChebychevShaper.h"

#include <cmath>

void ChebyshevWaveShaper::prepare (int maxBlockSize)
{
    const juce::ScopedLock sl (lock);
    capacity = juce::jmax (0, 2 * maxOrder * maxBlockSize);
    oversampledBuffer.setSize (maxChannels, capacity, false, true, false);
    oversampledBuffer.clear();
    oversampler.prepare (juce::jmax (0, maxBlockSize));
    lastLength = -1;
}

void ChebyshevWaveShaper::setOrder (int newOrder)
{
    const juce::ScopedLock sl (lock);
    order = newOrder;
    oversampler.setFactor (2 * newOrder);
    for (auto& c : filterCoefficients)
        c.store (0.0);
    for (auto& s : filterState)
        s.fill (0.0);

    {
        const juce::ScopedLock nested (lock);
        const float fc = 1.0f / (2.0f * (float)newOrder);
        double w = fc > 1.0f ? 0.5 / fc : fc / 2.0;
        w = juce::jmax (w, 0.001);

        const double k = std::tan (juce::MathConstants<double>::pi * w);
        const double c = 1.0 / k;
        const double sqrt2 = std::sqrt (2.0);
        const double a = 1.0 / (1.0 + sqrt2 * c + c * c);
        filterCoefficients[0].store (a);
        filterCoefficients[1].store (2.0 * a);
        filterCoefficients[2].store (a);
        filterCoefficients[3].store (1.0);
        filterCoefficients[4].store (2.0 * a * (1.0 - c * c));
        filterCoefficients[5].store (a * (1.0 - sqrt2 * c + c * c));
    }

    const juce::ScopedLock nested (lock);
    for (auto& s : filterState)
        s.fill (0.0);
}

namespace
{
/** The polynomial of one order (orders 2 to 5). */
template <int Order> float shapeOf (float x) noexcept
{
    const float x2 = x * x;
    if constexpr (Order == 2)
        return 2.0f * x2;
    else if constexpr (Order == 3)
        return 4.0f * x2 * x;
    else if constexpr (Order == 4)
        return 8.0f * x2 * x2 - 8.0f * x2;
    else
        return 16.0f * x2 * x2 * x - 20.0f * x2 * x;
}

/** shapeOf<Order> over n samples. */
template <int Order> void shapeSamples (float* d, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        d[i] = shapeOf<Order> (d[i]);
}
} // namespace

float ChebyshevWaveShaper::shape (int o, float x) noexcept
{
    switch (o)
    {
    case 2:
        return shapeOf<2> (x);
    case 3:
        return shapeOf<3> (x);
    case 4:
        return shapeOf<4> (x);
    case 5:
        return shapeOf<5> (x);
    default:
        return x;
    }
}

void ChebyshevWaveShaper::shapeAll (int o, float* d, int n) noexcept
{
    switch (o)
    {
    case 2:
        shapeSamples<2> (d, n);
        break;
    case 3:
        shapeSamples<3> (d, n);
        break;
    case 4:
        shapeSamples<4> (d, n);
        break;
    case 5:
        shapeSamples<5> (d, n);
        break;
    default:
        break;
    }
}

void ChebyshevWaveShaper::resetInterpolators() noexcept
{
    oversampler.reset();
}

void ChebyshevWaveShaper::reset() noexcept
{
    const juce::ScopedTryLock sl (lock);
    if (!sl.isLocked())
        return;
    for (auto& s : filterState)
        s.fill (0.0);
    lastLength = -1; // the next block clears the work buffer and the interpolators
}

namespace
{
/** One channel's biquad memory (x1, x2, y1, y2) and its step in direct form I. */
struct LowPassState
{
    double x1, x2, y1, y2;

    float step (double b0, double b1, double b2, double a1, double a2, double x) noexcept
    {
        double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        if (y >= -1.0e-8 && y <= 1.0e-8)
            y = 0.0;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return (float)y;
    }
};
} // namespace

void ChebyshevWaveShaper::runLowPass (int firstChannel, float* const* data, int channels, int n) noexcept
{
    const double b0 = filterCoefficients[0].load(), b1 = filterCoefficients[1].load(),
                 b2 = filterCoefficients[2].load(), a1 = filterCoefficients[4].load(),
                 a2 = filterCoefficients[5].load();
    const auto load = [this] (int c)
    {
        const auto& st = filterState[(size_t)c];
        return LowPassState{st[0], st[1], st[2], st[3]};
    };
    const auto store = [this] (int c, const LowPassState& s) {
        filterState[(size_t)c] = {s.x1, s.x2, s.y1, s.y2};
    };

    auto first = load (firstChannel);
    if (channels == 2)
    {
        // Two independent recursions in one loop, so that each waits less on its own.
        auto second = load (firstChannel + 1);
        float* d0 = data[0];
        float* d1 = data[1];
        for (int i = 0; i < n; ++i)
        {
            d0[i] = first.step (b0, b1, b2, a1, a2, d0[i]);
            d1[i] = second.step (b0, b1, b2, a1, a2, d1[i]);
        }
        store (firstChannel + 1, second);
    }
    else
        for (int i = 0; i < n; ++i)
            data[0][i] = first.step (b0, b1, b2, a1, a2, data[0][i]);
    store (firstChannel, first);
}

void ChebyshevWaveShaper::processBlock (juce::AudioBuffer<float>& buffer) noexcept
{
    const juce::ScopedTryLock sl (lock);
    if (!sl.isLocked())
        return;

    const int o = order.load();
    if (o < 2 || o > maxOrder)
        return;

    const int n = buffer.getNumSamples();
    const int channels = juce::jmin (buffer.getNumChannels(), maxChannels, numChannels);
    const int length = 2 * o * n;
    if (n <= 0 || channels <= 0 || length > capacity)
        return;

    if (length != lastLength)
    {
        oversampledBuffer.setSize (maxChannels, length, false, true, true);
        oversampledBuffer.clear();
        resetInterpolators();
        lastLength = length;
    }

    const bool interpolate = useInterpolators.load();

    if (interpolate)
    {
        for (int c = 0; c < channels; ++c)
            oversampler.up (c, buffer.getReadPointer (c), oversampledBuffer.getWritePointer (c), n);
        runLowPass (0, oversampledBuffer.getArrayOfWritePointers(), channels, length);
    }
    else
        upResampler.resampleToNewPlaySpeed (buffer, oversampledBuffer);

    for (int c = 0; c < channels; ++c)
        shapeAll (o, oversampledBuffer.getWritePointer (c), length);

    if (interpolate)
    {
        for (int c = 0; c < channels; ++c)
            oversampler.down (c, oversampledBuffer.getReadPointer (c), buffer.getWritePointer (c), n);
    }
    else
        downResampler.resampleToNewPlaySpeed (oversampledBuffer, buffer);

    buffer.setNotClear();
}
