#include "sampler/TempoEstimator.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <kissfft/kiss_fftr.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586;
/** The mix is decimated by whole steps to at least this rate. */
constexpr double analysisRate = 11000.0;
/** The mix is low-passed at this share of the decimated rate before decimation, by a
    fourth-order Butterworth filter (two sections of these Q values). */
constexpr double antiAliasShare = 0.42;
constexpr double sectionQ[2] = {0.54119610, 1.3065630};
/** Seconds of one onset frame. */
constexpr double frameSeconds = 0.023;
/** Log-spaced bands between these frequencies (Hz). */
constexpr double lowestBand = 30.0, highestBand = 5000.0;
constexpr int numBandEdges = 25;
/** Band amplitudes are compressed as log (1 + levelGain * amplitude). */
constexpr float levelGain = 1000.0f;
/** Frames between the two levels whose rise is the onset strength. */
constexpr int riseLag = 2;
/** Half width (seconds) of the local mean taken off the onset signal. */
constexpr double meanSeconds = 0.1;
/** Periodicity beyond this lag (seconds) is not measured. */
constexpr double longestLag = 20.0;
constexpr int coarseMultiples = 4;
/** Whole divisions of the winning period that are tried as the beat. */
constexpr int maxDivision = 4;
/** A comb whose mean periodicity stays below this finds no tempo (noise, single hits). */
constexpr double minSalience = 0.1;
/** The fine comb searches this many frames either side of the coarse period, in these steps. */
constexpr double fineReach = 1.5, fineStep = 0.02;
/** Grid steps snap to onsets within this share of a period. */
constexpr double snapReach = 0.1;
/** Onsets weaker than this share of the onset signal's RMS are not snapped to. */
constexpr double snapLevel = 0.5;
/** Seconds from an onset to the peak of its onset strength. */
constexpr double onsetLatency = 0.0075;
/** Clips shorter than this (seconds) have no tempo. */
constexpr double shortestClip = 1.0;
/** Onset frames between two looks at the stop request. */
constexpr int stopCheckFrames = 512;

/** Onset frames are at most this many samples apart, whatever the rate. */
constexpr int longestHop = 256;

int decimationFor (double sampleRate) noexcept
{
    return std::max (1, (int)(sampleRate / analysisRate));
}

int nextPowerOfTwo (int n) noexcept
{
    int p = 1;
    while (p < n)
        p *= 2;
    return p;
}

/** The offset (-0.5 .. 0.5) of a parabola's vertex through three equally spaced values. */
double vertexOffset (double before, double at, double after) noexcept
{
    const double d = before - 2.0 * at + after;
    return d < 0.0 ? std::clamp (0.5 * (before - after) / d, -0.5, 0.5) : 0.0;
}
} // namespace

TempoEstimator::TempoEstimator() = default;

TempoEstimator::~TempoEstimator()
{
    kiss_fftr_free (frameTransform);
    kiss_fftr_free (correlationForward);
    kiss_fftr_free (correlationInverse);
}

int TempoEstimator::hopFor (double sampleRate) noexcept
{
    if (!(sampleRate > 0.0))
        return 1;
    const int d = decimationFor (sampleRate);
    const int step = std::max (1, (int)std::lround (sampleRate / d / onsetRate));
    return d * std::clamp (longestHop / d, 1, step);
}

void TempoEstimator::prepare (int numSamples, double sampleRate)
{
    tempo = 0.0;
    grid.clear();
    rate = sampleRate;
    numFrames = 0;
    if (!(sampleRate > 0.0) || numSamples <= 0)
        return;

    decimation = decimationFor (sampleRate);
    const double reduced = sampleRate / decimation;
    hop = hopFor (sampleRate);
    frameStep = hop / decimation;
    const int newWindow = nextPowerOfTwo ((int)std::ceil (reduced * frameSeconds));
    numFrames = numSamples / hop + 1;
    const double framesPerSecond = sampleRate / hop;
    maxLag = std::min (numFrames * 2 / 3, (int)(longestLag * framesPerSecond));
    const int newCorrelation = nextPowerOfTwo (numFrames + maxLag + 1);

    if (newWindow != windowSize || frameTransform == nullptr)
    {
        windowSize = newWindow;
        kiss_fftr_free (frameTransform);
        frameTransform = kiss_fftr_alloc (windowSize, 0, nullptr, nullptr);
    }
    if (newCorrelation != correlationSize)
    {
        correlationSize = newCorrelation;
        kiss_fftr_free (correlationForward);
        kiss_fftr_free (correlationInverse);
        correlationForward = kiss_fftr_alloc (correlationSize, 0, nullptr, nullptr);
        correlationInverse = kiss_fftr_alloc (correlationSize, 1, nullptr, nullptr);
    }

    for (int section = 0; section < 2; ++section)
    {
        const double w = twoPi * antiAliasShare * reduced / sampleRate;
        const double alpha = std::sin (w) / (2.0 * sectionQ[section]), c = std::cos (w);
        const double a0 = 1.0 + alpha;
        auto& f = antiAlias[section];
        f.b0 = (float)((1.0 - c) * 0.5 / a0);
        f.b1 = (float)((1.0 - c) / a0);
        f.b2 = f.b0;
        f.a1 = (float)(-2.0 * c / a0);
        f.a2 = (float)((1.0 - alpha) / a0);
    }

    window.resize ((size_t)windowSize);
    for (int i = 0; i < windowSize; ++i)
        window[(size_t)i] = (float)(0.5 - 0.5 * std::cos (twoPi * i / windowSize));
    history.assign ((size_t)windowSize, 0.0f);
    frame.resize ((size_t)windowSize);

    // Band edges in bins, at least one bin each, from bin 1 up to the top bin.
    bandStarts.clear();
    const double binHz = reduced / windowSize;
    const int topBin = windowSize / 2;
    const double top = std::min (highestBand, reduced * 0.5);
    for (int j = 0; j < numBandEdges; ++j)
    {
        const double hz = lowestBand * std::pow (top / lowestBand, (double)j / (numBandEdges - 1));
        int bin = std::clamp ((int)std::lround (hz / binHz), 1, topBin);
        if (!bandStarts.empty())
            bin = std::max (bin, bandStarts.back() + 1);
        if (bin > topBin)
            break;
        bandStarts.push_back (bin);
    }
    const int numBands = std::max (0, (int)bandStarts.size() - 1);
    levels.assign ((size_t)(numBands * (riseLag + 1)), 0.0f);

    onsets.assign ((size_t)numFrames, 0.0f);
    emphasised.assign ((size_t)numFrames, 0.0f);
    correlation.assign ((size_t)correlationSize, 0.0f);
    spectrum.assign ((size_t)std::max (windowSize, correlationSize) + 2, 0.0f);
    const int fastestPeriod = (int)(60.0 * framesPerSecond / fastestTempo);
    grid.reserve ((size_t)(numFrames / std::max (1, fastestPeriod - 2) + 4));
}

bool TempoEstimator::analyse (const float* const* channels, int numChannels, int numSamples,
                              const std::function<bool()>& shouldStop)
{
    const juce::ScopedNoDenormals noDenormals;
    tempo = 0.0;
    grid.clear();
    if (numFrames <= 0 || numChannels <= 0 || numSamples < shortestClip * rate || bandStarts.size() < 2)
        return true;
    numSamples = std::min (numSamples, (numFrames - 1) * hop + hop - 1);

    if (!findOnsets (channels, numChannels, numSamples, shouldStop) || !autocorrelate (shouldStop))
        return false;
    const double period = findPeriod();
    if (period <= 0.0)
        return true;
    tempo = 60.0 * rate / (period * hop);
    layGrid (period, numSamples);
    return true;
}

bool TempoEstimator::findOnsets (const float* const* channels, int numChannels, int numSamples,
                                 const std::function<bool()>& shouldStop)
{
    std::fill (history.begin(), history.end(), 0.0f);
    std::fill (levels.begin(), levels.end(), 0.0f);
    const int numBands = (int)bandStarts.size() - 1;
    float windowSum = 0.0f;
    for (float w : window)
        windowSum += w;
    const float amplitudeScale = 2.0f / windowSum;
    const float mixScale = 1.0f / (float)numChannels;
    // Local copies of the filter sections, so that their state stays in registers.
    Section one = antiAlias[0], two = antiAlias[1];
    one.z1 = one.z2 = two.z1 = two.z2 = 0.0f;
    auto* bins = reinterpret_cast<kiss_fft_cpx*> (spectrum.data());

    int oldest = 0;
    for (int t = 0; t < numFrames; ++t)
    {
        if (t % stopCheckFrames == 0 && shouldStop())
            return false;
        // The frame ends at reduced sample t * frameStep: take in the step before it.
        for (int j = 0; t > 0 && j < frameStep; ++j)
        {
            const int first = ((t - 1) * frameStep + j) * decimation;
            const int end = std::min (numSamples, first + decimation);
            float x = 0.0f;
            for (int i = first; i < end; ++i)
            {
                x = 0.0f;
                for (int c = 0; c < numChannels; ++c)
                    x += channels[c][i];
                x = std::isfinite (x) ? x * mixScale : 0.0f;
                const float y = one.b0 * x + one.z1;
                one.z1 = one.b1 * x - one.a1 * y + one.z2;
                one.z2 = one.b2 * x - one.a2 * y;
                x = two.b0 * y + two.z1;
                two.z1 = two.b1 * y - two.a1 * x + two.z2;
                two.z2 = two.b2 * y - two.a2 * x;
            }
            history[(size_t)oldest] = x;
            oldest = oldest + 1 == windowSize ? 0 : oldest + 1;
        }
        const int older = windowSize - oldest;
        for (int i = 0; i < older; ++i)
            frame[(size_t)i] = history[(size_t)(oldest + i)] * window[(size_t)i];
        for (int i = older; i < windowSize; ++i)
            frame[(size_t)i] = history[(size_t)(i - older)] * window[(size_t)i];
        kiss_fftr (frameTransform, frame.data(), bins);

        float* current = levels.data() + (size_t)((t % (riseLag + 1)) * numBands);
        const float* earlier = levels.data() + (size_t)(((t + 1) % (riseLag + 1)) * numBands);
        float rise = 0.0f;
        for (int b = 0; b < numBands; ++b)
        {
            float power = 0.0f;
            for (int k = bandStarts[(size_t)b]; k < bandStarts[(size_t)b + 1]; ++k)
                power += bins[k].r * bins[k].r + bins[k].i * bins[k].i;
            const int width = bandStarts[(size_t)b + 1] - bandStarts[(size_t)b];
            const float level = std::log1p (levelGain * amplitudeScale * std::sqrt (power / (float)width));
            rise += std::max (0.0f, level - earlier[b]);
            current[b] = level;
        }
        onsets[(size_t)t] = rise;
    }

    // The rise above its local mean, so that steady parts and slow swells count for nothing.
    const int reach = std::max (1, (int)std::lround (meanSeconds * rate / hop));
    double sum = 0.0;
    int lo = 0, hi = 0; // the mean covers frames lo .. hi - 1
    for (int t = 0; t < numFrames; ++t)
    {
        for (; hi < std::min (numFrames, t + reach + 1); ++hi)
            sum += onsets[(size_t)hi];
        for (; lo < t - reach; ++lo)
            sum -= onsets[(size_t)lo];
        const double mean = sum / (hi - lo);
        emphasised[(size_t)t] = (float)std::max (0.0, onsets[(size_t)t] - mean);
    }
    return true;
}

bool TempoEstimator::autocorrelate (const std::function<bool()>& shouldStop)
{
    // Without its mean, so that an even spread of onsets (noise) correlates with nothing.
    double sum = 0.0;
    for (float e : emphasised)
        sum += e;
    const auto mean = (float)(sum / numFrames);
    std::fill (correlation.begin(), correlation.end(), 0.0f);
    for (int t = 0; t < numFrames; ++t)
        correlation[(size_t)t] = emphasised[(size_t)t] - mean;
    auto* bins = reinterpret_cast<kiss_fft_cpx*> (spectrum.data());
    kiss_fftr (correlationForward, correlation.data(), bins);
    if (shouldStop())
        return false;
    for (int k = 0; k <= correlationSize / 2; ++k)
    {
        bins[k].r = bins[k].r * bins[k].r + bins[k].i * bins[k].i;
        bins[k].i = 0.0f;
    }
    kiss_fftri (correlationInverse, bins, correlation.data());
    if (shouldStop())
        return false;

    // Each lag as a share of lag 0, both as means over the frames they pair.
    const double zero = correlation[0] / numFrames;
    for (int lag = 0; lag <= maxLag; ++lag)
        correlation[(size_t)lag] = zero > 0.0 && std::isfinite (zero)
                                       ? (float)(correlation[(size_t)lag] / (numFrames - lag) / zero)
                                       : 0.0f;
    return true;
}

double TempoEstimator::periodicity (double lag) const noexcept
{
    const int below = (int)std::floor (lag);
    if (below < 0 || below + 1 > maxLag)
        return 0.0;
    const double f = lag - below;
    return correlation[(size_t)below] * (1.0 - f) + correlation[(size_t)below + 1] * f;
}

double TempoEstimator::strongestPeriodicity (double lag, int reach) const noexcept
{
    const int from = std::max (1, (int)std::floor (lag) - reach);
    const int to = std::min (maxLag, (int)std::ceil (lag) + reach);
    double best = 0.0;
    for (int l = from; l <= to; ++l)
        best = std::max (best, (double)correlation[(size_t)l]);
    return best;
}

double TempoEstimator::findPeriod() const
{
    const double framesPerSecond = rate / hop;
    const int shortest = (int)std::floor (60.0 * framesPerSecond / fastestTempo);
    const int longest = (int)std::ceil (60.0 * framesPerSecond / slowestTempo);

    // The comb over a few multiples, each allowed the drift of a period rounded to a frame.
    auto salience = [this] (double q)
    {
        double sum = 0.0;
        int count = 0;
        for (int k = 1; k <= coarseMultiples; ++k)
        {
            const int drift = (k + 1) / 2;
            if (k * q + drift > maxLag)
                break;
            sum += strongestPeriodicity (k * q, drift);
            ++count;
        }
        return count > 0 ? sum / count : 0.0;
    };
    int coarse = 0;
    double bestSalience = 0.0;
    for (int q = std::max (2, shortest); q <= longest; ++q)
        if (const double value = salience (q); value > bestSalience)
        {
            bestSalience = value;
            coarse = q;
        }
    if (coarse == 0 || bestSalience < minSalience)
        return 0.0;

    // A pulse train scores as much at every multiple of its period: the fastest whole
    // division of the winner that keeps most of its score is the beat; a slow winner divides
    // into the common range on less.
    const double coarseTempo = 60.0 * framesPerSecond / coarse;
    double period = coarse;
    for (int m = maxDivision; m >= 2; --m)
    {
        const double q = (double)coarse / m, divided = coarseTempo * m;
        if (q < shortest)
            continue;
        const bool intoCommonRange =
            coarseTempo < commonLowest && divided >= commonLowest && divided <= commonFastest;
        if (salience (q) >= (intoCommonRange ? commonDivisionShare : divisionShare) * bestSalience)
        {
            period = q;
            break;
        }
    }

    // The fine comb over every multiple that fits.
    auto comb = [this] (double q)
    {
        const int count = (int)((maxLag - 1) / q);
        double sum = 0.0;
        for (int k = 1; k <= count; ++k)
            sum += periodicity (k * q);
        return count > 0 ? sum / count : 0.0;
    };
    const int steps = (int)std::lround (2.0 * fineReach / fineStep);
    const double first = period - fineReach;
    int best = -1;
    double bestValue = 0.0, before = 0.0, after = 0.0, previous = 0.0;
    for (int s = 0; s <= steps; ++s)
    {
        const double value = comb (first + s * fineStep);
        if (best < 0 || value > bestValue)
        {
            best = s;
            bestValue = value;
            before = previous;
            after = s < steps ? comb (first + (s + 1) * fineStep) : value;
        }
        previous = value;
    }
    const double offset = (best > 0 && best < steps) ? vertexOffset (before, bestValue, after) : 0.0;
    return std::clamp (first + (best + offset) * fineStep, 60.0 * framesPerSecond / fastestTempo,
                       60.0 * framesPerSecond / slowestTempo);
}

double TempoEstimator::onsetAt (double at) const noexcept
{
    const int below = (int)std::floor (at);
    if (below < 0 || below + 1 >= numFrames)
        return 0.0;
    const double f = at - below;
    return emphasised[(size_t)below] * (1.0 - f) + emphasised[(size_t)below + 1] * f;
}

void TempoEstimator::layGrid (double period, int numSamples)
{
    // The phase whose pulse train gathers the most onset strength.
    const int phases = std::max (1, (int)std::ceil (period));
    int bestPhase = 0;
    double bestSum = -1.0;
    double sums[3] = {0.0, 0.0, 0.0};
    auto trainAt = [this, period] (double phase)
    {
        double sum = 0.0;
        for (double at = phase; at < numFrames; at += period)
            sum += onsetAt (at);
        return sum;
    };
    for (int p = 0; p < phases; ++p)
    {
        const double sum = trainAt (p);
        if (sum > bestSum)
        {
            bestSum = sum;
            bestPhase = p;
        }
    }
    sums[0] = trainAt (bestPhase > 0 ? bestPhase - 1 : bestPhase - 1 + period);
    sums[1] = bestSum;
    sums[2] = trainAt (bestPhase + 1 < period ? bestPhase + 1 : bestPhase + 1 - period);
    double phase = bestPhase + vertexOffset (sums[0], sums[1], sums[2]);
    if (phase < 0.0)
        phase += period;

    double squares = 0.0;
    for (float e : emphasised)
        squares += (double)e * e;
    const double threshold = snapLevel * std::sqrt (squares / numFrames);
    const double reach = snapReach * period;

    // The strongest onset peak near a step, nearer ones preferred; the step itself when none.
    auto snap = [this, threshold, reach] (double at, bool& snapped)
    {
        int found = -1;
        double foundScore = 0.0;
        const int from = std::max (1, (int)std::ceil (at - reach));
        const int to = std::min (numFrames - 2, (int)std::floor (at + reach));
        for (int t = from; t <= to; ++t)
        {
            const double e = emphasised[(size_t)t];
            if (e < threshold || e < emphasised[(size_t)t - 1] || e <= emphasised[(size_t)t + 1])
                continue;
            const double d = (t - at) / reach;
            const double score = e * (1.0 - 0.5 * d * d);
            if (score > foundScore)
            {
                found = t;
                foundScore = score;
            }
        }
        snapped = found >= 0;
        return snapped ? found + vertexOffset (emphasised[(size_t)found - 1], emphasised[(size_t)found],
                                               emphasised[(size_t)found + 1])
                       : at;
    };
    const double latencyFrames = onsetLatency * rate / hop;
    auto add = [&] (double at)
    {
        // An onset at the very start may come out a little before it.
        auto position = std::lround ((at - latencyFrames) * hop);
        if (position < 0 && position > -reach * hop)
            position = 0;
        if (position >= 0 && position < numSamples && grid.size() < grid.capacity())
            grid.push_back ((int)position);
    };

    // The walk starts at the first onset on the phase and goes both ways from it, so that it
    // follows the onsets before it too.
    bool snapped = false;
    double anchor = phase;
    for (double at = phase; at < numFrames && !snapped; at += period)
        anchor = snap (at, snapped);
    if (!snapped)
        anchor = phase;
    for (double at = anchor - period; at > -reach;)
    {
        at = snap (at, snapped);
        add (at);
        at -= period;
    }
    std::reverse (grid.begin(), grid.end());
    for (double at = anchor; at < numFrames;)
    {
        at = snap (at, snapped);
        add (at);
        at += period;
    }
}
