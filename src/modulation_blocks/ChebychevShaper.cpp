/*
 * Adds harmonics by putting a band-limited copy of each block through a polynomial. setOrder fixes
 * the factor and the low-pass, then condenses both into a small table of weights; processBlock
 * uses that table to get one filtered sample per input directly, and shapes it in place. Filter
 * memory and window history carry over from block to block, so a change of block length or a reset
 * restarts the interpolators. A single lock guards all of this: prepare and setOrder wait for it,
 * while processBlock and reset give up if it is taken.
 */
#include "modulation_blocks/ChebychevShaper.h"

#include <cmath>

void ChebyshevWaveShaper::prepare (int maxBlockSize)
{
    const juce::ScopedLock sl (lock);
    // Sized for the highest order, so a later setOrder needs no new storage: 512 samples give 2 x
    // 5 x 512 = 5120.
    capacity = juce::jmax (0, 2 * maxOrder * maxBlockSize);
    oversampledBuffer.setSize (maxChannels, capacity, false, true, false);
    oversampledBuffer.clear();
    oversampler.prepare (juce::jmax (0, maxBlockSize));
    // No real length equals -1, so the next shaped block resets the interpolators.
    lastLength = -1;
}

void ChebyshevWaveShaper::setOrder (int newOrder)
{
    const juce::ScopedLock sl (lock);
    order = newOrder;
    // The factor must be set before designGroupResponse, which reads it back together with the
    // coefficients.
    oversampler.setFactor (2 * newOrder);
    for (auto& c : filterCoefficients)
        c.store (0.0);
    for (auto& s : filterState)
        s.fill (0.0);

    {
        // The lock is already held here; juce::CriticalSection is re-entrant, so taking it again
        // on the same thread does not deadlock.
        const juce::ScopedLock nested (lock);
        const float fc = 1.0f / (2.0f * (float)newOrder);
        // w is the cutoff as a fraction of the raised rate. Order 2 gives fc = 0.25 and w = 0.125,
        // an eighth of a rate four times the block's, which is half the block's own rate.
        double w = fc > 1.0f ? 0.5 / fc : fc / 2.0;
        // The floor keeps k above 0, so that 1 / k stays finite.
        w = juce::jmax (w, 0.001);

        const double k = std::tan (juce::MathConstants<double>::pi * w);
        const double c = 1.0 / k;
        const double sqrt2 = std::sqrt (2.0);
        // For order 2, k is 0.414 and c 2.414, so a is about 0.098, a1 about -0.943 and a2 about
        // 0.333. The gain at 0 Hz is then 4a / (1 + a1 + a2) = 1.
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
    designGroupResponse();
}

namespace
{
/** Four samples side by side (one SSE register). */
typedef float Four __attribute__ ((vector_size (16)));

/** The polynomial of one order (orders 2 to 5), on a float or on four. */
template <int Order, typename V> V shapeOf (V x) noexcept
{
    // The constant is dropped from the even orders, so silence stays silence, and the linear term
    // from the odd ones. Order 4 at x = 0.5 gives 0.5 - 2 = -1.5.
    const V x2 = x * x;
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
    // Ten samples take two passes of four, and the last two go through the scalar loop. The copies
    // through memcpy mean that d need not be 16-byte aligned.
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        Four x;
        __builtin_memcpy (&x, d + i, sizeof (x));
        x = shapeOf<Order> (x);
        __builtin_memcpy (d + i, &x, sizeof (x));
    }
    for (; i < n; ++i)
        d[i] = shapeOf<Order> (d[i]);
}
} // namespace

float ChebyshevWaveShaper::shape (int o, float x) noexcept
{
    switch (o)
    {
    case 2:
        return shapeOf<2, float> (x);
    case 3:
        return shapeOf<3, float> (x);
    case 4:
        return shapeOf<4, float> (x);
    case 5:
        return shapeOf<5, float> (x);
    default:
        return x;
    }
}

void ChebyshevWaveShaper::shapeAll (int o, float* d, int n) noexcept
{
    // The order is chosen once per call, outside the sample loop, which lets each loop be compiled
    // for one fixed polynomial.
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
    // If setOrder holds the lock nothing needs waiting for here, as it clears the filter memory
    // itself.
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
    // A NaN fails both comparisons and is returned as it is, so it stays in the recursion until
    // the filter memory is cleared.
    return y >= -snapLevel && y <= snapLevel ? T{} : y;
}

template <> Pair snapped (Pair y) noexcept
{
    typedef long long Bits __attribute__ ((vector_size (16)));
    const Pair level = {snapLevel, snapLevel};
    // Masking off the sign bit gives the absolute value. The selection below works per lane, so
    // one channel can snap to 0 while the other keeps its value.
    const Bits magnitude = (Bits)y & 0x7fffffffffffffffLL;
    return (Pair)magnitude <= level ? Pair{} : y;
}

/** The kept raised samples of n inputs through the low-pass, on T (one channel as double, two
    as a Pair), group by group as GroupResponse describes. load (i) reads sample i of the
    oversampler's window (0 .. n + 3) as a T, store (i, y) writes output i; st holds x1, x2, y1,
    y2 before, and y1, y2 after (x1 and x2 after are the caller's). firstDown keeps the samples
    of the oversampler's first down: nothing for the first input, then the y2 of the group
    before. */
template <typename T, typename Response, typename Load, typename Store>
void runGroups (const Response& g, T (&st)[4], int n, bool firstDown, Load&& load, Store&& store) noexcept
{
    static_assert (Response::outputs == 3);
    struct Row
    {
        T y1, y2, w[6];
    };
    auto row = [&g] (std::size_t r)
    {
        Row c;
        // Adding the scalar to T{} copies it into every lane, so the same row code serves double
        // and Pair.
        c.y1 = T{} + g.feedback[r][0];
        c.y2 = T{} + g.feedback[r][1];
        for (std::size_t k = 0; k < 6; ++k)
            c.w[k] = T{} + g.window[r][k];
        return c;
    };
    // c1 and c2 give the next y1 and y2, and ck the kept sample. This order must match the phases
    // in which designGroupResponse fills its rows.
    const Row c1 = row (0), c2 = row (1), ck = row (2);
    T y1 = st[2], y2 = st[3];
    // w1 to w5 are the current group's five points, and w0 is the previous group's first one,
    // which does not exist yet.
    T w0{}, w1 = load (0), w2 = load (1), w3 = load (2), w4 = load (3), w5 = load (4);
    if (n <= 0)
        return;
    {
        // The first group starts from the stored x1 and x2.
        T e[3];
        for (std::size_t r = 0; r < 3; ++r)
            e[r] = g.fromState[r][0] * st[0] + g.fromState[r][1] * st[1] + g.firstWindow[r][0] * w1 +
                   g.firstWindow[r][1] * w2 + g.firstWindow[r][2] * w3 + g.firstWindow[r][3] * w4 +
                   g.firstWindow[r][4] * w5;
        // Both new states are computed from the old y1 and y2, so they wait in temporaries until
        // the output has been stored.
        const T next1 = snapped (c1.y1 * y1 + c1.y2 * y2 + e[0]);
        const T next2 = snapped (c2.y1 * y1 + c2.y2 * y2 + e[1]);
        store (0, firstDown ? T{} : snapped (ck.y1 * y1 + ck.y2 * y2 + e[2]));
        y1 = next1;
        y2 = next2;
    }
    auto fir = [&] (const Row& c)
    { return c.w[0] * w0 + c.w[1] * w1 + c.w[2] * w2 + c.w[3] * w3 + c.w[4] * w4 + c.w[5] * w5; };
    for (int i = 1; i < n; ++i)
    {
        // The window moves on by one point per group. The point that falls out stays as w0,
        // because the previous group's last two raised samples, which are this group's x1 and x2,
        // still depend on it.
        w0 = w1;
        w1 = w2;
        w2 = w3;
        w3 = w4;
        w4 = w5;
        w5 = load (i + 4);
        const T next1 = snapped (c1.y1 * y1 + c1.y2 * y2 + fir (c1));
        const T next2 = snapped (c2.y1 * y1 + c2.y2 * y2 + fir (c2));
        // y2 is read before it is replaced below, so it is still the previous group's output at
        // phase factor - 2.
        store (i, firstDown ? y2 : snapped (ck.y1 * y1 + ck.y2 * y2 + fir (ck)));
        y1 = next1;
        y2 = next2;
    }
    st[2] = y1;
    st[3] = y2;
}
} // namespace

void ChebyshevWaveShaper::designGroupResponse() noexcept
{
    // The filter is linear, so each weight is found by running one group with a single state or
    // window point set to 1 and everything else at 0.
    const int f = oversampler.getFactor();
    const double b0 = filterCoefficients[0].load(), b1 = filterCoefficients[1].load(),
                 b2 = filterCoefficients[2].load(), a1 = filterCoefficients[4].load(),
                 a2 = filterCoefficients[5].load();
    constexpr int outputs = GroupResponse::outputs;
    // The three outputs of one group from a start state and raised inputs u.
    auto run = [&] (const double (&start)[4], const double* u, double (&at)[outputs])
    {
        double x1 = start[0], x2 = start[1], y1 = start[2], y2 = start[3];
        for (int j = 0; j < f; ++j)
        {
            const double y = b0 * u[j] + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = u[j];
            y2 = y1;
            y1 = y;
            // With a factor of 4, j = 3, 2 and 1 fill at[0], at[1] and at[2].
            for (int r = 0; r < outputs; ++r)
                if (j == f - 1 - r)
                    at[r] = y;
        }
    };
    auto& g = response;
    double at[outputs]{};
    const double silence[LagrangeOversampler::maxFactor]{};
    for (int s = 0; s < 4; ++s)
    {
        double start[4]{};
        // s = 0 and 1 excite x1 and x2 and fill fromState; s = 2 and 3 excite y1 and y2 and fill
        // feedback.
        start[s] = 1.0;
        run (start, silence, at);
        for (int r = 0; r < outputs; ++r)
            (s < 2 ? g.fromState[r][s] : g.feedback[r][s - 2]) = at[r];
    }
    for (int k = 0; k < LagrangeOversampler::points; ++k)
    {
        // These are the raised samples the group would have if point k were 1 and the other points
        // 0.
        double u[LagrangeOversampler::maxFactor]{};
        for (int j = 0; j < f; ++j)
            u[j] = oversampler.weight (k, j);
        run ({}, u, at);
        for (int r = 0; r < outputs; ++r)
            g.firstWindow[r][k] = at[r];
    }
    // After the first group, x1 and x2 are the previous group's last two raised samples.
    for (int r = 0; r < outputs; ++r)
        for (int k = 0; k <= LagrangeOversampler::points; ++k)
            g.window[r][k] =
                (k < LagrangeOversampler::points ? g.fromState[r][0] * oversampler.weight (k, f - 1) +
                                                       g.fromState[r][1] * oversampler.weight (k, f - 2)
                                                 : 0.0) +
                (k > 0 ? g.firstWindow[r][k - 1] : 0.0);
}

void ChebyshevWaveShaper::lowPassRaised (float* const* data, int channels, int n) noexcept
{
    const int f = oversampler.getFactor();
    const float* w[maxChannels] = {};
    bool firstDown[maxChannels] = {};
    for (int c = 0; c < channels; ++c)
    {
        w[c] = oversampler.window (c, data[c], n);
        if (w[c] == nullptr)
            return;
        firstDown[c] = oversampler.beginDown (c);
    }
    // The last group's last two raised samples, as up rounds them.
    auto lastInputs = [&] (int c, std::array<double, 4>& memory)
    {
        // The last group's window starts at point n - 1. Its phases factor - 1 and factor - 2 are
        // the newest raised samples, which become x1 and x2 for the next block.
        memory[0] = (double)oversampler.interpolate (w[c] + n - 1, f - 1);
        memory[1] = (double)oversampler.interpolate (w[c] + n - 1, f - 2);
    };
    // runGroups takes one firstDown for both lanes, so channels that differ in it are run one at a
    // time below.
    if (channels == 2 && firstDown[0] == firstDown[1])
    {
        auto& left = filterState[0];
        auto& right = filterState[1];
        Pair st[4];
        for (int k = 0; k < 4; ++k)
            st[k] = Pair{left[(size_t)k], right[(size_t)k]};
        const float* wl = w[0];
        const float* wr = w[1];
        float* l = data[0];
        float* r = data[1];
        runGroups (
            response, st, n, firstDown[0],
            [&] (int i) {
                return Pair{(double)wl[i], (double)wr[i]};
            },
            [&] (int i, Pair y)
            {
                l[i] = (float)y[0];
                r[i] = (float)y[1];
            });
        for (int k = 2; k < 4; ++k)
        {
            // Only y1 and y2 come back from runGroups; lastInputs then fills x1 and x2.
            left[(size_t)k] = st[k][0];
            right[(size_t)k] = st[k][1];
        }
        lastInputs (0, left);
        lastInputs (1, right);
        return;
    }
    for (int c = 0; c < channels; ++c)
    {
        auto& memory = filterState[(size_t)c];
        double st[4] = {memory[0], memory[1], memory[2], memory[3]};
        const float* wc = w[c];
        float* d = data[c];
        runGroups (
            response, st, n, firstDown[c], [&] (int i) { return (double)wc[i]; },
            [&] (int i, double y) { d[i] = (float)y; });
        memory[2] = st[2];
        memory[3] = st[3];
        lastInputs (c, memory);
    }
}

void ChebyshevWaveShaper::processBlock (juce::AudioBuffer<float>& buffer) noexcept
{
    const juce::ScopedTryLock sl (lock);
    if (!sl.isLocked())
        return;

    // The initial order 0 also ends here, so blocks pass unchanged until setOrder has been called
    // with 2 to 5.
    const int o = order.load();
    if (o < 2 || o > maxOrder)
        return;

    const int n = buffer.getNumSamples();
    const int channels = juce::jmin (buffer.getNumChannels(), maxChannels, numChannels);
    // Order 3 with 128 samples gives 768. A length beyond capacity is turned away, since enlarging
    // the buffer would allocate on the audio thread.
    const int length = 2 * o * n;
    if (n <= 0 || channels <= 0 || length > capacity)
        return;

    if (length != lastLength)
    {
        // The last argument makes setSize reuse the storage from prepare, which is large enough
        // after the check above.
        oversampledBuffer.setSize (maxChannels, length, false, true, true);
        oversampledBuffer.clear();
        resetInterpolators();
        lastLength = length;
    }

    if (useInterpolators.load())
    {
        // The shape acts sample by sample, so it is applied to the kept samples only.
        lowPassRaised (buffer.getArrayOfWritePointers(), channels, n);
        for (int c = 0; c < channels; ++c)
            shapeAll (o, buffer.getWritePointer (c), n);
    }
    else
    {
        // Here the polynomial acts on all raised samples before they are brought back, so the work
        // buffer carries the audio.
        upResampler.resampleToNewPlaySpeed (buffer, oversampledBuffer);
        for (int c = 0; c < channels; ++c)
            shapeAll (o, oversampledBuffer.getWritePointer (c), length);
        downResampler.resampleToNewPlaySpeed (oversampledBuffer, buffer);
    }

    // A buffer still flagged as clear would be taken for silence by later AudioBuffer operations.
    buffer.setNotClear();
}
