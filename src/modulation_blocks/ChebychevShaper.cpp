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
/** |y| at or below this is stored as 0, so that the recursion never reaches denormals. */
constexpr double snapLevel = 1.0e-8;

/** Two channels side by side (one SSE2 register). */
typedef double Pair __attribute__ ((vector_size (16)));

template <typename T> T snapped (T y) noexcept
{
    return y >= -snapLevel && y <= snapLevel ? T{} : y;
}

template <> Pair snapped (Pair y) noexcept
{
    const Pair level = {snapLevel, snapLevel};
    return (y >= -level) & (y <= level) ? Pair{} : y;
}

/** The feedback's response to the two outputs before a group of four: the output k of a group
    is its zero-state part plus c1[k] y1 + c2[k] y2. */
struct Carry
{
    double c1[4], c2[4];

    Carry (double a1, double a2) noexcept
    {
        c1[0] = -a1;
        c2[0] = -a2;
        c1[1] = -a1 * c1[0] - a2;
        c2[1] = -a1 * c2[0];
        for (int k = 2; k < 4; ++k)
        {
            c1[k] = -a1 * c1[k - 1] - a2 * c1[k - 2];
            c2[k] = -a1 * c2[k - 1] - a2 * c2[k - 2];
        }
    }
};

/** The biquad in direct form I on T (one channel as double, two as a Pair), four samples at a
    time so that consecutive samples no longer wait on each other. load (i) reads input i as a T,
    store (i, y) writes output i. */
template <typename T, typename Load, typename Store>
void runDirectFormI (const double (&b)[3], double a1, double a2, const Carry& carry, T (&st)[4], int n,
                     Load&& load, Store&& store) noexcept
{
    T x1 = st[0], x2 = st[1], y1 = st[2], y2 = st[3];
    const T b0 = T{} + b[0], b1 = T{} + b[1], b2 = T{} + b[2], na1 = T{} + a1, na2 = T{} + a2;
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const T u0 = load (i), u1 = load (i + 1), u2 = load (i + 2), u3 = load (i + 3);
        const T z0 = b0 * u0 + b1 * x1 + b2 * x2;
        const T z1 = b0 * u1 + b1 * u0 + b2 * x1 - na1 * z0;
        const T z2 = b0 * u2 + b1 * u1 + b2 * u0 - na1 * z1 - na2 * z0;
        const T z3 = b0 * u3 + b1 * u2 + b2 * u1 - na1 * z2 - na2 * z1;
        const T r0 = snapped (z0 + carry.c2[0] * y2 + carry.c1[0] * y1);
        const T r1 = snapped (z1 + carry.c2[1] * y2 + carry.c1[1] * y1);
        const T r2 = snapped (z2 + carry.c2[2] * y2 + carry.c1[2] * y1);
        const T r3 = snapped (z3 + carry.c2[3] * y2 + carry.c1[3] * y1);
        store (i, r0);
        store (i + 1, r1);
        store (i + 2, r2);
        store (i + 3, r3);
        x2 = u2;
        x1 = u3;
        y2 = r2;
        y1 = r3;
    }
    for (; i < n; ++i)
    {
        const T x = load (i);
        const T y = snapped (b0 * x + b1 * x1 + b2 * x2 - na1 * y1 - na2 * y2);
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        store (i, y);
    }
    st[0] = x1;
    st[1] = x2;
    st[2] = y1;
    st[3] = y2;
}
} // namespace

void ChebyshevWaveShaper::runLowPass (int firstChannel, float* const* data, int channels, int n) noexcept
{
    const double b[3] = {filterCoefficients[0].load(), filterCoefficients[1].load(),
                         filterCoefficients[2].load()};
    const double a1 = filterCoefficients[4].load(), a2 = filterCoefficients[5].load();
    const Carry carry (a1, a2);
    if (channels == 2)
    {
        auto& left = filterState[(size_t)firstChannel];
        auto& right = filterState[(size_t)firstChannel + 1];
        Pair st[4];
        for (int k = 0; k < 4; ++k)
            st[k] = Pair{left[(size_t)k], right[(size_t)k]};
        float* l = data[0];
        float* r = data[1];
        runDirectFormI (
            b, a1, a2, carry, st, n,
            [&] (int i) {
                return Pair{(double)l[i], (double)r[i]};
            },
            [&] (int i, Pair y)
            {
                l[i] = (float)y[0];
                r[i] = (float)y[1];
            });
        for (int k = 0; k < 4; ++k)
        {
            left[(size_t)k] = st[k][0];
            right[(size_t)k] = st[k][1];
        }
        return;
    }
    for (int c = 0; c < channels; ++c)
    {
        auto& memory = filterState[(size_t)(firstChannel + c)];
        double st[4] = {memory[0], memory[1], memory[2], memory[3]};
        float* d = data[c];
        runDirectFormI (
            b, a1, a2, carry, st, n, [&] (int i) { return (double)d[i]; },
            [&] (int i, double y) { d[i] = (float)y; });
        for (int k = 0; k < 4; ++k)
            memory[(size_t)k] = st[k];
    }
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

    if (useInterpolators.load())
    {
        // The shape acts sample by sample, so it is applied to the kept samples only.
        for (int c = 0; c < channels; ++c)
            oversampler.up (c, buffer.getReadPointer (c), oversampledBuffer.getWritePointer (c), n);
        runLowPass (0, oversampledBuffer.getArrayOfWritePointers(), channels, length);
        for (int c = 0; c < channels; ++c)
        {
            oversampler.down (c, oversampledBuffer.getReadPointer (c), buffer.getWritePointer (c), n);
            shapeAll (o, buffer.getWritePointer (c), n);
        }
    }
    else
    {
        upResampler.resampleToNewPlaySpeed (buffer, oversampledBuffer);
        for (int c = 0; c < channels; ++c)
            shapeAll (o, oversampledBuffer.getWritePointer (c), length);
        downResampler.resampleToNewPlaySpeed (oversampledBuffer, buffer);
    }

    buffer.setNotClear();
}
