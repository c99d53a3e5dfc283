#include "realtime/LiveResampler.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
constexpr double decimationThreshold = 1.0001;
/** The largest float not above decimationThreshold: a float magnitude exceeds the threshold
    exactly when it exceeds this. */
constexpr float decimationFloor = 0x1.00068Cp+0f;
static_assert ((double)decimationFloor < decimationThreshold &&
               (double)(decimationFloor + 0x1p-23f) > decimationThreshold);
constexpr float interpolationLimit = 100.0f;
constexpr float filterLimit = 10.0f;

/** How far a speed's magnitude moves from the tuning before the read retunes. */
constexpr double retuneDistance = 0.005;
/** Magnitudes below this are a near standstill, which keeps the tuning. */
constexpr float standstill = 0.01f;

/** Whether a read tuned for tuning retunes at speed: a magnitude at least retuneDistance away,
    and not a near standstill. */
inline bool retunes (double tuning, float speed) noexcept
{
    const float magnitude = std::abs (speed);
    return std::abs (tuning - magnitude) >= retuneDistance && magnitude >= standstill;
}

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

/** Copies a filter's five coefficients inline, where std::copy may become a library call. */
inline void copyCoefficients (const float (&from)[5], float (&to)[5]) noexcept
{
    for (int k = 0; k < 5; ++k)
        to[k] = from[k];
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

    /** JUCE's single-sample step, operation for operation, with the coefficients k. The snap
        to zero is a select, or a branch where rarelySnaps: where it seldom snaps, the
        prediction takes the comparison off the recursion's chain of latencies. */
    template <bool rarelySnaps = false> float process (float in, const float (&k)[5]) noexcept
    {
        auto out = k[0] * in + s1;
        if constexpr (rarelySnaps)
        {
            if (!(std::abs (out) > 1.0e-8f)) [[unlikely]]
            {
                out = 0.0f;
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
                asm volatile("" : "+x"(out)); // keeps the branch from becoming a select
#endif
            }
        }
        else
        {
            out = std::abs (out) > 1.0e-8f ? out : 0.0f; // JUCE_SNAP_TO_ZERO without a branch
        }
        s1 = k[1] * in - k[3] * out + s2;
        s2 = k[2] * in - k[4] * out;
        return out;
    }

    float process (float in) noexcept
    {
        return process (in, c);
    }

    float processRarelySnapping (float in, const float (&k)[5]) noexcept
    {
        return process<true> (in, k);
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

namespace
{
/** lowPassCoefficients with pi / rate given as radiansPerHz, so a retune divides once. */
void lowPassAt (float rate, float cutoff, double radiansPerHz, float (&c)[5]) noexcept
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
    const double angle = (double)cutoff * radiansPerHz;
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
} // namespace

void LiveResampler::lowPassCoefficients (float rate, float cutoff, float (&c)[5]) noexcept
{
    lowPassAt (rate, cutoff, juce::MathConstants<double>::pi / (double)rate, c);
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

namespace
{
/** Coefficients that move in a straight line from one design to another over a stretch of
    output samples and then hold: from at sample start, from + step * k at start + k, and
    from + step * span from start + span on. */
struct CoefficientGlide
{
    int start = 0, span = 0;
    float from[5]{}, step[5]{};

    void at (int j, float (&c)[5]) const noexcept
    {
        const auto k = (float)juce::jmin (j - start, span);
        c[0] = from[0] + step[0] * k;
        c[1] = from[1] + step[1] * k;
        c[2] = from[2] + step[2] * k;
        c[3] = from[3] + step[3] * k;
        c[4] = from[4] + step[4] * k;
    }
};

/** One channel's filter and interpolation history during a read. */
struct ChannelState
{
    FilterCopy filter;
    float h0, h1;

    void push (float v) noexcept
    {
        h0 = h1;
        h1 = v;
    }
};

/** The state of one read, copied into registers for each run of samples that keeps its
    direction and tuning, and written back after it. Channel 1 is used when numChannels is 2. */
template <int numChannels> struct ReadState
{
    ChannelState left, right;
    float w;
    int next;
    const float* src0;
    const float* src1;
    int length;
    /** The coefficients of the samples a gliding run reads. */
    const CoefficientGlide* glide = nullptr;

    /** Gives both filters the glide's coefficients for output sample j. */
    template <bool gliding> void tuneAt (int j) noexcept
    {
        if constexpr (gliding)
        {
            glide->at (j, left.filter.c);
            if constexpr (numChannels == 2)
                copyCoefficients (left.filter.c, right.filter.c);
        }
    }

    /** Calls f (channel state, source, output) for each channel. */
    template <typename F> void forEachChannel (float* const* dst, F&& f) noexcept
    {
        f (left, src0, dst[0]);
        if constexpr (numChannels == 2)
            f (right, src1, dst[1]);
    }

    void reset() noexcept
    {
        w = 0.0f;
        for (auto* c : {&left, &right})
            c->h0 = c->h1 = c->filter.s1 = c->filter.s2 = 0.0f;
    }

    /** Feeds the source samples from next towards last (inclusive), stepping by dir, into
        the history; next becomes the index after the last one fed. */
    template <bool filtering> void feed (int last, int dir) noexcept
    {
        if (next < 0 || next == last + dir)
            return;
        // A walk that would never reach its target restarts beside it.
        if ((last - next) * dir < 0)
            next = last - dir;

        int k = next;
        for (; k != last + dir; k += dir)
        {
            if (k < 0 || k >= length)
                break;
            const auto step = [k] (ChannelState& c, const float* source) noexcept
            {
                auto sample = source[k];
                if constexpr (filtering)
                    sample = c.filter.process (sample);
                c.push (sample);
            };
            step (left, src0);
            if constexpr (numChannels == 2)
                step (right, src1);
        }
        next = k;
    }

    /** Output samples a chunked run computes its positions for at a time. */
    static constexpr int chunk = 64;
    /** Filtered source samples a decimating chunk may feed. */
    static constexpr int feedCapacity = 512;

    /** The interpolating read of samples from up to at most to, stepping by dir, in chunks
        whose positions all lie inside the source: the positions first, then the values and
        the filters. The history is left for the per-sample form of the run's last sample to
        write. Returns the first sample not read. */
    template <int dir, bool filtering, bool gliding>
    int interpolateChunks (double& x, const float* speeds, int from, int to, float* const* dst) noexcept
    {
        int previousIndex[chunk], currentIndex[chunk];
        float weight[chunk];
        int j = from;
        while (j < to)
        {
            int m = 0;
            double p = x;
            for (; m < chunk && j + m < to; ++m)
            {
                if (!(p >= 0.0 && p < (double)length))
                    break;
                const int lo = (int)p; // the floor, as p is not negative
                const double frac = p - lo;
                const int hi = lo + (frac != 0.0 ? 1 : 0);
                if (hi >= length)
                    break;
                previousIndex[m] = dir > 0 ? lo : hi;
                currentIndex[m] = dir > 0 ? hi : lo;
                weight[m] = (float)(dir > 0 ? frac : 1.0 - frac);
                p += speeds[j + m];
            }
            if (m == 0)
                break;

            const auto value = [&] (const float* source, int i) noexcept
            {
                const float a = source[previousIndex[i]];
                const float v = a + (source[currentIndex[i]] - a) * weight[i];
                return std::abs (v) > interpolationLimit ? 0.0f : v;
            };
            float* out0 = dst[0] + j;
            float* out1 = dst[numChannels - 1] + j;
            // Filters in locals, which no write of the output can alias.
            auto filter0 = left.filter, filter1 = right.filter;
            const auto overflowed = [&]() noexcept
            {
                reset();
                filter0.s1 = filter0.s2 = filter1.s1 = filter1.s2 = 0.0f;
            };
            float glided[gliding ? chunk : 1][5];
            if constexpr (gliding)
                for (int i = 0; i < m; ++i)
                    glide->at (j + i, glided[i]);
            const auto& coefficientsOf = [&] (FilterCopy& f, int i) noexcept -> const float (&)[5]
            {
                if constexpr (gliding)
                    return glided[i];
                else
                    return f.c;
            };
            for (int i = 0; i < m; ++i)
            {
                auto v = value (src0, i);
                if constexpr (filtering)
                {
                    v = filter0.process (v, coefficientsOf (filter0, i));
                    if (std::abs (v) > filterLimit)
                        overflowed();
                }
                out0[i] += v;
                if constexpr (numChannels == 2)
                {
                    auto u = value (src1, i);
                    if constexpr (filtering)
                    {
                        u = filter1.process (u, coefficientsOf (filter1, i));
                        if (std::abs (u) > filterLimit)
                            overflowed();
                    }
                    out1[i] += u;
                }
            }
            if constexpr (gliding)
                for (auto* f : {&filter0, &filter1})
                    copyCoefficients (glided[m - 1], f->c);
            left.filter = filter0;
            right.filter = filter1;
            w = weight[m - 1];
            x = p;
            j += m;
            if (m < chunk && j < to)
                break;
        }
        return j;
    }

    /** The decimating read of samples from up to at most to, stepping by dir, in chunks: the
        positions first, then the source samples the chunk walks over through the filters,
        then the values. Covers chunks that neither restart the walk nor reach either end of
        the source. Returns the first sample not read. */
    template <int dir, bool filtering, bool gliding>
    int decimateChunks (double& x, const float* speeds, int from, int to, float* const* dst) noexcept
    {
        int currentIndex[chunk];
        float weight[chunk], rawWeight[chunk];
        double positions[chunk];
        float fed[2][feedCapacity + 2];
        int j = from;
        while (j < to && next >= 0 && next < length)
        {
            // The positions, with the walk's bounds checked sample by sample or, as the walk
            // and the upper index move one way through a run, at the chunk's ends only.
            const int limit = juce::jmin (chunk, to - j);
            int m = 0;
            double p = x;
            const auto checkedPositions = [&]() noexcept
            {
                m = 0;
                p = x;
                for (; m < limit; ++m)
                {
                    if (!(p >= 0.0 && p < (double)length))
                        break;
                    const int lo = (int)p; // the floor, as p is not negative
                    const double frac = p - lo;
                    const int hi = lo + (frac != 0.0 ? 1 : 0);
                    // Source samples from next to the current one, in the walk's direction.
                    const int walk = dir > 0 ? hi - next : next - lo;
                    if (hi >= length || walk < -1 || walk + 1 > feedCapacity)
                        break;
                    currentIndex[m] = walk + 2;
                    rawWeight[m] = (float)(dir > 0 ? frac : 1.0 - frac);
                    weight[m] = (dir > 0 && frac == 0.0) ? 1.0f : rawWeight[m];
                    p += speeds[j + m];
                }
            };
            for (; m < limit; ++m)
            {
                if (!(p >= 0.0 && p < (double)length))
                    break;
                positions[m] = p;
                p += speeds[j + m];
            }
            // The same steps as checkedPositions, two samples at a time where SSE2 is there.
            int i = 0;
#if defined(__SSE2__)
            const __m128i nextIndex = _mm_set1_epi32 (next);
            for (; i + 2 <= m; i += 2)
            {
                const __m128d q = _mm_loadu_pd (positions + i);
                const __m128i lo = _mm_cvttpd_epi32 (q);
                const __m128d frac = _mm_sub_pd (q, _mm_cvtepi32_pd (lo));
                const __m128i wide = _mm_castpd_si128 (_mm_cmpneq_pd (frac, _mm_setzero_pd()));
                const __m128i fractional = _mm_shuffle_epi32 (wide, _MM_SHUFFLE (3, 3, 2, 0));
                const __m128i hi = _mm_sub_epi32 (lo, fractional);
                const __m128i walk = dir > 0 ? _mm_sub_epi32 (hi, nextIndex) : _mm_sub_epi32 (nextIndex, lo);
                _mm_storel_epi64 ((__m128i*)(currentIndex + i), _mm_add_epi32 (walk, _mm_set1_epi32 (2)));
                const __m128 raw = _mm_cvtpd_ps (dir > 0 ? frac : _mm_sub_pd (_mm_set1_pd (1.0), frac));
                _mm_storel_epi64 ((__m128i*)(rawWeight + i), _mm_castps_si128 (raw));
                __m128 held = raw;
                if constexpr (dir > 0)
                {
                    const __m128 mask = _mm_castsi128_ps (fractional);
                    held = _mm_or_ps (_mm_and_ps (mask, raw), _mm_andnot_ps (mask, _mm_set1_ps (1.0f)));
                }
                _mm_storel_epi64 ((__m128i*)(weight + i), _mm_castps_si128 (held));
            }
#endif
            for (; i < m; ++i)
            {
                const double q = positions[i];
                const int lo = (int)q;
                const double frac = q - lo;
                const int hi = lo + (frac != 0.0 ? 1 : 0);
                currentIndex[i] = (dir > 0 ? hi - next : next - lo) + 2;
                rawWeight[i] = (float)(dir > 0 ? frac : 1.0 - frac);
                weight[i] = (dir > 0 && frac == 0.0) ? 1.0f : rawWeight[i];
            }
            const auto upperIndex = [] (double q) noexcept
            {
                const int lo = (int)q;
                return lo + (q - lo != 0.0 ? 1 : 0);
            };
            if (m > 0 && (upperIndex (positions[0]) >= length || upperIndex (positions[m - 1]) >= length ||
                          currentIndex[0] < 1 || currentIndex[m - 1] - 1 > feedCapacity))
                checkedPositions();
            if (m == 0)
                break;

            // fed[c][k + 2] holds source sample next + dir * k after the filter; [0] and [1]
            // the history.
            const int count = currentIndex[m - 1] - 1;
            fed[0][0] = left.h0;
            fed[0][1] = left.h1;
            fed[1][0] = right.h0;
            fed[1][1] = right.h1;
            const float* in0 = src0 + next;
            const float* in1 = src1 + next;
            // Filters in locals, which no read of the source can alias.
            auto filter0 = left.filter, filter1 = right.filter;
            if constexpr (gliding)
            {
                // Each output sample's coefficients filter the samples fed for it: sample k is
                // fed for the first output whose walk ends beyond k, and the walks' ends rise
                // through the chunk (a run keeps its direction), so that output's index counts
                // the walks ending at or before k.
                float glided[chunk][5];
                int owner[feedCapacity + 1];
                std::fill (owner, owner + count + 1, 0);
                for (int i = 0; i < m; ++i)
                {
                    glide->at (j + i, glided[i]);
                    ++owner[currentIndex[i] - 1];
                }
                for (int k = 0, ended = 0; k < count; ++k)
                {
                    ended += owner[k];
                    const auto& coefficients = glided[ended];
                    fed[0][k + 2] = filter0.processRarelySnapping (in0[dir * k], coefficients);
                    if constexpr (numChannels == 2)
                        fed[1][k + 2] = filter1.processRarelySnapping (in1[dir * k], coefficients);
                }
                for (auto* f : {&filter0, &filter1})
                    copyCoefficients (glided[m - 1], f->c);
            }
            else
            {
                for (int k = 0; k < count; ++k)
                {
                    fed[0][k + 2] =
                        filtering ? filter0.processRarelySnapping (in0[dir * k], filter0.c) : in0[dir * k];
                    if constexpr (numChannels == 2)
                        fed[1][k + 2] = filtering ? filter1.processRarelySnapping (in1[dir * k], filter1.c)
                                                  : in1[dir * k];
                }
            }
            left.filter = filter0;
            right.filter = filter1;

            for (int c = 0; c < numChannels; ++c)
            {
                const float* y = fed[c];
                float* out = dst[c] + j;
                int i = 0;
#if defined(__SSE2__)
                // Four outputs at a time, each with the steps of the loop below.
                const __m128 signless = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
                const __m128 limit = _mm_set1_ps (interpolationLimit);
                for (; i + 4 <= m; i += 4)
                {
                    const int* at = currentIndex + i;
                    const __m128 a = _mm_setr_ps (y[at[0] - 1], y[at[1] - 1], y[at[2] - 1], y[at[3] - 1]);
                    const __m128 b = _mm_setr_ps (y[at[0]], y[at[1]], y[at[2]], y[at[3]]);
                    const __m128 v =
                        _mm_add_ps (a, _mm_mul_ps (_mm_sub_ps (b, a), _mm_loadu_ps (weight + i)));
                    const __m128 loud = _mm_cmpgt_ps (_mm_and_ps (v, signless), limit);
                    _mm_storeu_ps (out + i, _mm_add_ps (_mm_loadu_ps (out + i), _mm_andnot_ps (loud, v)));
                }
#endif
                for (; i < m; ++i)
                {
                    const float a = y[currentIndex[i] - 1];
                    const float v = a + (y[currentIndex[i]] - a) * weight[i];
                    out[i] += std::abs (v) > interpolationLimit ? 0.0f : v;
                }
            }

            const int last = currentIndex[m - 1];
            left.h0 = fed[0][last - 1];
            left.h1 = fed[0][last];
            if constexpr (numChannels == 2)
            {
                right.h0 = fed[1][last - 1];
                right.h1 = fed[1][last];
            }
            next += dir * count;
            w = rawWeight[m - 1];
            x = p;
            j += m;
            if (m < chunk && j < to)
                break;
        }
        return j;
    }

    /** Adds output samples from up to to (exclusive) into dst, reading from x on; the
        per-sample form with its choices fixed for the run. Returns the position after. */
    template <int dir, bool decimating, bool filtering, bool gliding>
    double run (double x, const float* speeds, int from, int to, float* const* dst) noexcept
    {
        for (int j = from; j < to; ++j)
        {
            tuneAt<gliding> (j);
            const int lo = floorToInt (x);
            const double frac = x - lo;
            const int hi = lo + (frac != 0.0 ? 1 : 0);
            const int previous = dir > 0 ? lo : hi;
            const int current = dir > 0 ? hi : lo;
            w = (float)(dir > 0 ? frac : 1.0 - frac);

            if constexpr (decimating)
            {
                feed<filtering> (current, dir);
                // The history ends on the sample at `current`: its weight is 1 - |current - x|.
                const float weight = (dir > 0 && frac == 0.0) ? 1.0f : w;
                forEachChannel (dst,
                                [j, weight] (ChannelState& c, const float*, float* out) noexcept
                                {
                                    auto v = c.h0 + (c.h1 - c.h0) * weight;
                                    if (std::abs (v) > interpolationLimit)
                                        v = 0.0f;
                                    out[j] += v;
                                });
            }
            else
            {
                const int pi = clampIndex (previous, length);
                const int ci = clampIndex (current, length);
                bool overflow = false;
                const auto step = [&] (ChannelState& c, const float* source, float* out) noexcept
                {
                    c.h0 = source[pi];
                    c.h1 = source[ci];
                    auto v = c.h0 + (c.h1 - c.h0) * w;
                    if (std::abs (v) > interpolationLimit)
                        v = 0.0f;

                    if constexpr (filtering)
                    {
                        v = c.filter.process (v);
                        c.push (v);
                        overflow = std::abs (v) > filterLimit;
                    }
                    out[j] += v;
                };
                step (left, src0, dst[0]);
                if (filtering && overflow)
                    reset();
                if constexpr (numChannels == 2)
                {
                    step (right, src1, dst[1]);
                    if (filtering && overflow)
                        reset();
                }
            }
            x += speeds[j];
        }
        return x;
    }
};

/** Runs ReadState::run on a copy of state held in locals, and stores the copy back. */
template <int numChannels, int dir, bool decimating, bool filtering, bool gliding>
double readRun (ReadState<numChannels>& state, double x, const float* speeds, int from, int to,
                float* const* dst) noexcept
{
    auto local = state;
    // The last sample of an interpolating run goes through the per-sample form, which leaves
    // the history as that form does.
    if constexpr (decimating)
        from = local.template decimateChunks<dir, filtering, gliding> (x, speeds, from, to, dst);
    else if (to - from > 1)
        from = local.template interpolateChunks<dir, filtering, gliding> (x, speeds, from, to - 1, dst);
    x = local.template run<dir, decimating, filtering, gliding> (x, speeds, from, to, dst);
    state = local;
    return x;
}
} // namespace

// The block is read in runs that keep one direction and one tuning, each through a loop
// whose choices are fixed; inside a glide of the filters' coefficients (retuneSegment) a
// retune does not end a run. The filters themselves get the final coefficients and state
// once at the end.
template <int numChannels>
void LiveResampler::readAtSpeeds (const float* const* src, int length, float* const* dst, const float* speeds,
                                  int numSpeeds, double x) noexcept
{
    ReadState<numChannels> state;
    state.left.filter.load (filters[0]);
    state.right.filter.load (filters[1]);
    state.left.h0 = history[0][0];
    state.left.h1 = history[0][1];
    state.right.h0 = history[1][0];
    state.right.h1 = history[1][1];
    state.w = fraction;
    state.src0 = src[0];
    state.src1 = src[1];
    state.length = length;
    // The tuning in a local, which no write of the output can alias.
    double tuning = tunedSpeed;
    state.next = speeds[0] >= 0.0f ? (int)std::ceil (x) : (int)std::floor (x);
    bool retuned = false;
    const bool filtering = filtersOn;
    const bool designing = filtering && sampleRate > 0.0f;
    const double radiansPerHz =
        sampleRate > 0.0f ? juce::MathConstants<double>::pi / (double)sampleRate : 0.0;
    const auto design = [&] (float speed, float (&c)[5]) noexcept
    { lowPassAt (sampleRate, sampleRate * juce::jmin (speed, 1.0f / speed) * 0.5f, radiansPerHz, c); };

    // A retune outside a glide designs the coefficients for its tuning. A segment's second
    // retune, or its first when the next sample retunes again, starts a glide over the rest
    // of the segment when a later retune follows: a straight line from its design to the
    // design for the segment's last retune, then that design to the segment's end. Returns
    // the glide's end (j when there is none).
    int lastSegment = -1;
    std::uint32_t glideRetunes = 0, glideStops = 0;
    CoefficientGlide glide;
    state.glide = &glide;
    const auto retuneAt = [&] (int j) noexcept
    {
        // The glide's two designs come together after the scan, where they overlap.
        const auto designFrom = [&]() noexcept
        {
            design ((float)tuning, glide.from);
            copyCoefficients (glide.from, state.left.filter.c);
            copyCoefficients (glide.from, state.right.filter.c);
        };
        const int segment = j / retuneSegment;
        const int segmentEnd = juce::jmin ((segment + 1) * retuneSegment, numSpeeds);
        const bool first = segment != lastSegment;
        lastSegment = segment;
        if (first && !(j + 1 < segmentEnd && retunes (tuning, speeds[j + 1])))
        {
            designFrom();
            return j;
        }
        // The scan also marks, by their distance from j, the samples that retune and those
        // that start a new run: a turn, or a retune that changes whether the read decimates.
        double lastTuning = tuning;
        int lastRetune = j;
        std::uint32_t retuneBits = 0, forwardBits = 0;
        int k = j;
#if defined(__SSE2__)
        for (; k + 4 <= segmentEnd; k += 4)
        {
            const __m128 forwards = _mm_cmpge_ps (_mm_loadu_ps (speeds + k), _mm_setzero_ps());
            forwardBits |= (std::uint32_t)_mm_movemask_ps (forwards) << (k - j);
        }
#endif
        for (; k < segmentEnd; ++k)
            forwardBits |= (speeds[k] >= 0.0f ? 1u : 0u) << (k - j);
        const auto scanned = (std::uint32_t) ((1ull << (segmentEnd - j)) - 1);
        std::uint32_t stopBits = (forwardBits ^ (forwardBits << 1)) & scanned & ~1u;
        k = j + 1;
#if defined(__SSE2__)
        // While every sample retunes, the tuning is the previous sample's magnitude, so four
        // samples' retunes are known at once; a group where one does not hands the rest of
        // the scan to the loop below, from the last retune's magnitude. Each group takes the
        // magnitude before it from the group before.
        const __m128 signless = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        const __m128d signlessD = _mm_castsi128_pd (_mm_set1_epi64x (0x7fffffffffffffffll));
        const __m128d apart = _mm_set1_pd (retuneDistance);
        const float startMagnitude = std::abs (speeds[j]);
        __m128d before = _mm_set1_pd ((double)startMagnitude);
        int aboveBefore = startMagnitude > decimationFloor ? 1 : 0;
        for (; k + 4 <= segmentEnd; k += 4)
        {
            const __m128 m = _mm_and_ps (_mm_loadu_ps (speeds + k), signless);
            const __m128d mLow = _mm_cvtps_pd (m), mHigh = _mm_cvtps_pd (_mm_movehl_ps (m, m));
            const __m128d pLow = _mm_shuffle_pd (before, mLow, 1), pHigh = _mm_shuffle_pd (mLow, mHigh, 1);
            const int far =
                _mm_movemask_pd (_mm_cmpge_pd (_mm_and_pd (_mm_sub_pd (pLow, mLow), signlessD), apart)) |
                _mm_movemask_pd (_mm_cmpge_pd (_mm_and_pd (_mm_sub_pd (pHigh, mHigh), signlessD), apart))
                    << 2;
            const int moving = _mm_movemask_ps (_mm_cmpge_ps (m, _mm_set1_ps (standstill)));
            if ((far & moving) != 15)
                break;
            const int above = _mm_movemask_ps (_mm_cmpgt_ps (m, _mm_set1_ps (decimationFloor)));
            const int wasAbove = ((above << 1) | aboveBefore) & 15;
            retuneBits |= 15u << (k - j);
            stopBits |= (std::uint32_t) (above ^ wasAbove) << (k - j);
            lastRetune = k + 3;
            before = mHigh;
            aboveBefore = above >> 3;
        }
        lastTuning = std::abs (speeds[lastRetune]);
#endif
        for (; k < segmentEnd; ++k)
        {
            const float e = speeds[k];
            const std::uint32_t bit = 1u << (k - j);
            if (retunes (lastTuning, e))
            {
                const float m = std::abs (e);
                stopBits |= (m > decimationThreshold) != (lastTuning > decimationThreshold) ? bit : 0u;
                retuneBits |= bit;
                lastTuning = m;
                lastRetune = k;
            }
        }
        designFrom();
        if (lastRetune == j)
            return j;
        glideRetunes = retuneBits;
        glideStops = stopBits;
        glide.start = j;
        glide.span = lastRetune - j;
        float to[5];
        design ((float)lastTuning, to);
        for (int i = 0; i < 5; ++i)
            glide.step[i] = (to[i] - glide.from[i]) / (float)glide.span;
        return segmentEnd;
    };

    int glideEnd = 0;
    for (int j = 0; j < numSpeeds;)
    {
        const float s = speeds[j];
        if (retunes (tuning, s))
        {
            tuning = std::abs (s);
            retuned = true;
            if (designing && j >= glideEnd)
                glideEnd = retuneAt (j);
        }

        // The run ends before the next sample that turns round, that changes whether the read
        // decimates, or that retunes outside a glide while the filters run; a glide's run
        // ends with the glide. Elsewhere a retune only moves the tuning.
        const bool gliding = j < glideEnd;
        const bool forwards = s >= 0.0f;
        const bool decimating = tuning > decimationThreshold;
        int end = j + 1;
        if (gliding)
        {
            // The glide's scan marked where its runs end and which samples retune.
            const auto offset = (unsigned)(j - glide.start);
            const std::uint64_t later = (std::uint64_t)glideStops >> offset >> 1;
            end = later != 0 ? j + 1 + std::countr_zero (later) : glideEnd;
            const auto width = (unsigned)(end - j - 1);
            const std::uint64_t inRun = ((std::uint64_t)glideRetunes >> offset >> 1) & ((1ull << width) - 1);
            if (inRun != 0)
            {
                tuning = std::abs (speeds[j + 64 - std::countl_zero (inRun)]);
                retuned = true;
            }
        }
        else
        {
            // Equal speeds keep the tuning the first of them left.
            while (end < numSpeeds && speeds[end] == s)
                ++end;
            while (end < numSpeeds)
            {
                const float e = speeds[end];
                if ((e >= 0.0f) != forwards)
                    break;
                if (retunes (tuning, e))
                {
                    const float m = std::abs (e);
                    if (designing || (m > decimationThreshold) != decimating)
                        break;
                    tuning = m;
                    retuned = true;
                }
                ++end;
            }
        }

        // A short run reads on the state where it lies; a longer one on a copy in registers.
        const auto readWith = [&] (auto direction, auto decimation, auto filterOn, auto glideOn) noexcept
        {
            constexpr int dir = decltype (direction)::value;
            constexpr bool decimate = decltype (decimation)::value, filter = decltype (filterOn)::value,
                           glides = decltype (glideOn)::value;
            if (end - j < 4)
                x = state.template run<dir, decimate, filter, glides> (x, speeds, j, end, dst);
            else
                x = readRun<numChannels, dir, decimate, filter, glides> (state, x, speeds, j, end, dst);
        };
        using Forwards = std::integral_constant<int, 1>;
        using Backwards = std::integral_constant<int, -1>;
        const auto withFilter = [&] (auto direction, auto decimation) noexcept
        {
            if (gliding)
                readWith (direction, decimation, std::true_type{}, std::true_type{});
            else if (filtering)
                readWith (direction, decimation, std::true_type{}, std::false_type{});
            else
                readWith (direction, decimation, std::false_type{}, std::false_type{});
        };
        const auto withDecimation = [&] (auto direction) noexcept
        {
            if (decimating)
                withFilter (direction, std::true_type{});
            else
                withFilter (direction, std::false_type{});
        };
        if (forwards)
            withDecimation (Forwards{});
        else
            withDecimation (Backwards{});
        j = end;
    }

    const float lastSpeed = speeds[numSpeeds - 1];
    if (tuning > decimationThreshold && lastSpeed != 0.0f)
    {
        const int dir = lastSpeed > 0.0f ? 1 : -1;
        const int target = dir > 0 ? (int)std::floor (x) : (int)std::ceil (x);
        if (filtering)
            state.template feed<true> (target, dir);
        else
            state.template feed<false> (target, dir);
    }

    tunedSpeed = tuning;
    fraction = state.w;
    history[0][0] = state.left.h0;
    history[0][1] = state.left.h1;
    history[1][0] = state.right.h0;
    history[1][1] = state.right.h1;
    if (retuned)
        setLowPass (sampleRate * juce::jmin ((float)tunedSpeed, 1.0f / (float)tunedSpeed) * 0.5f);
    // Written back as the single-sample step writes it: without the lock.
    filters[0].state1() = state.left.filter.s1;
    filters[0].state2() = state.left.filter.s2;
    filters[1].state1() = state.right.filter.s1;
    filters[1].state2() = state.right.filter.s2;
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
