/*
 * Softens jumps and corners in a sampled signal by adding short residual curves after each edge.
 * The curves come from two tables built once and shared by all instances. addBlep and addBlepArray
 * queue edge records; processBlock mixes them in and carries unfinished ones into the next block,
 * or getNextBleps hands them to another owner. rescale_bleps_to_buffer re-measures the jumps from
 * the samples themselves and drops records carried from earlier blocks. The record list is guarded
 * by a lock that the adding, taking and mixing calls only try, skipping their work when it is
 * held.
 */
#include "modulation/minBlepGenerator.h"

#include <cmath>
#include <complex>
#include <mutex>

namespace
{
constexpr int N = MinBlepGenerator::tableLength;

struct BlepTables
{
    std::array<float, N> step{};
    std::array<float, N> ramp{};
};

// Written only by fillTables under the once flag and read without a lock afterwards.
BlepTables blepTables;
std::once_flag blepTablesBuilt;

using Spectrum = std::array<std::complex<double>, N>;

/** Direct discrete Fourier transform; the inverse is divided by N. */
Spectrum transform (const Spectrum& in, bool inverse)
{
    Spectrum out{};
    const double sign = inverse ? 1.0 : -1.0;

    // Takes N * N steps; fillTables calls it four times, and the once flag keeps that to a single
    // run.
    for (int k = 0; k < N; ++k)
    {
        std::complex<double> sum;

        for (int j = 0; j < N; ++j)
        {
            const double w = sign * 2.0 * juce::MathConstants<double>::pi * (double)k * (double)j / (double)N;
            sum += in[(size_t)j] * std::complex<double> (std::cos (w), std::sin (w));
        }

        out[(size_t)k] = inverse ? sum / (double)N : sum;
    }

    return out;
}

void fillTables()
{
    constexpr double pi = juce::MathConstants<double>::pi;
    constexpr double zeroCrossings = 10.0;
    // The sinc spans about -9 to 9. The float literals, widened to double, differ slightly from
    // 0.9, 0.42 and 0.08, so replacing them would alter the tables' low digits.
    const double a = -zeroCrossings * (double)0.9f;
    const double w0 = (double)0.42f;
    const double w2 = (double)0.08f;

    // Blackman-windowed sinc.
    Spectrum h{};
    for (int i = 0; i < N; ++i)
    {
        const double x = a + (double)i * (-2.0 * a) / (double)(N - 1);
        // At x = 0 the quotient would be 0 / 0, and one NaN would spread through the transform
        // into every bin.
        const double sinc = x == 0.0 ? 1.0 : std::sin (pi * x) / (pi * x);
        const double window =
            w0 - 0.5 * std::cos (2.0 * pi * i / (N - 1)) + w2 * std::cos (4.0 * pi * i / (N - 1));
        h[(size_t)i] = sinc * window;
    }

    // Real cepstrum.
    auto spectrum = transform (h, false);
    for (auto& bin : spectrum)
        bin = std::log (std::abs (bin));
    const auto cepstrum = transform (spectrum, true);

    // Fold into a minimum-phase cepstrum.
    Spectrum folded{};
    // Doubling the first half and leaving the second at 0 keeps the magnitude spectrum but moves
    // the energy to the front of the impulse. The correction can then start at the edge, with no
    // samples needed ahead of it.
    folded[0] = cepstrum[0].real();
    for (int i = 1; i < N / 2; ++i)
        folded[(size_t)i] = 2.0 * cepstrum[(size_t)i].real();
    if (N % 2 == 0)
        folded[(size_t)(N / 2)] = cepstrum[(size_t)(N / 2)].real();

    auto minPhase = transform (folded, false);
    // Undoes the logarithm: the real part gives the magnitude, the imaginary part the phase.
    for (auto& bin : minPhase)
        bin = (double)(float)std::exp (bin.real()) *
              std::complex<double> (std::cos (bin.imag()), std::sin (bin.imag()));
    const auto impulse = transform (minPhase, true);

    // Integrate into the step and the ramp.
    double stepSum = 0.0;
    double rampSum = 0.0;
    for (int i = 0; i < N; ++i)
    {
        stepSum += impulse[(size_t)i].real();
        rampSum += stepSum;
        blepTables.step[(size_t)i] = (float)stepSum;
        blepTables.ramp[(size_t)i] = (float)rampSum;
    }

    // Scales the step to end at exactly 1 and the ramp to peak at 1.
    const float stepScale = 1.0f / blepTables.step[N - 1];
    float rampMax = blepTables.ramp[0];
    for (auto v : blepTables.ramp)
        rampMax = juce::jmax (rampMax, v);
    const float rampScale = 1.0f / rampMax;

    for (int i = 0; i < N; ++i)
    {
        blepTables.step[(size_t)i] *= stepScale;
        blepTables.ramp[(size_t)i] *= rampScale;
        // Both tables keep only the difference from the ideal edge, which the signal already
        // contains. The step residual runs from near 1 to 0, so for a jump from 1 to -1 (magnitude
        // 2) the first sample becomes about -1 + 2 = 1, and the signal then glides to -1.
        blepTables.ramp[(size_t)i] = (float)(blepTables.ramp[(size_t)i] - (double)i / (double)(N - 1));
        blepTables.step[(size_t)i] = 1.0f - blepTables.step[(size_t)i];
    }
}

/** Linear interpolation of a table at position pos (0 <= pos < N). */
float readTable (const std::array<float, N>& table, double pos)
{
    const int i = (int)pos;
    const double frac = pos - (double)i;
    const double lo = table[(size_t)i];
    // Past the last entry the value is held, so a position between N - 1 and N reads nothing
    // outside the table.
    const double hi = i + 1 < N ? table[(size_t)(i + 1)] : lo;
    return (float)(lo + (hi - lo) * frac);
}
} // namespace

MinBlepGenerator::MinBlepGenerator()
{
    // Lets processBlock read the tables without checking that they exist.
    buildBlep();
}

void MinBlepGenerator::buildBlep()
{
    std::call_once (blepTablesBuilt, fillTables);
}

const float* MinBlepGenerator::getStepTable()
{
    buildBlep();
    return blepTables.step.data();
}

const float* MinBlepGenerator::getRampTable()
{
    buildBlep();
    return blepTables.ramp.data();
}

void MinBlepGenerator::clear()
{
    {
        // Waits for the lock, since a clear that was skipped would leave old records behind.
        const juce::ScopedLock sl (lock);
        numBleps = 0;
    }

    lastValue = 0.0f;
    lastDelta = 0.0f;
}

void MinBlepGenerator::append (const BlepOffset& b)
{
    // A record that can never retire would hold a slot for good.
    if (!std::isfinite (b.offset) || !std::isfinite (b.rate))
        return;

    // When full, the oldest record gives way. Shifting the rest keeps them in order of arrival,
    // and processBlock relies on the last being the newest.
    if (numBleps == maxBleps)
        removeAt (0);

    blepArray[(size_t)numBleps++] = b;
}

void MinBlepGenerator::removeAt (int index)
{
    for (int i = index; i < numBleps - 1; ++i)
        blepArray[(size_t)i] = blepArray[(size_t)(i + 1)];

    --numBleps;
}

void MinBlepGenerator::addBlep (BlepOffset b)
{
    // Table entries per sample; replaces whatever rate the caller filled in.
    b.rate = oversampling * blepScale;

    const juce::ScopedTryLock audioLock (lock);
    if (audioLock.isLocked())
        append (b);
}

void MinBlepGenerator::addBlepArray (const juce::Array<BlepOffset>& records)
{
    const juce::ScopedTryLock audioLock (lock);
    if (!audioLock.isLocked())
        return;

    // These records keep the rate they arrive with, unlike those of addBlep.
    for (const auto& b : records)
        append (b);
}

void MinBlepGenerator::getNextBleps (juce::Array<BlepOffset>& destination)
{
    // Emptied before the lock is tried, so a failed try returns no records instead of the previous
    // ones.
    destination.clearQuick();

    const juce::ScopedTryLock audioLock (lock);
    if (!audioLock.isLocked())
        return;

    for (int i = 0; i < numBleps; ++i)
        destination.add (blepArray[(size_t)i]);

    // The records now belong to the caller; keeping them would correct the same edges twice.
    numBleps = 0;
}

int MinBlepGenerator::getNumBleps() const
{
    const juce::ScopedLock sl (lock);
    return numBleps;
}

void MinBlepGenerator::processBlock (float* samples, int n)
{
    if (samples == nullptr || n <= 0)
        return;

    const juce::ScopedTryLock audioLock (lock);
    if (!audioLock.isLocked())
        return;

    if (n >= 3)
    {
        // Taken before any correction is added, so rescale_bleps_to_buffer can continue the
        // uncorrected signal from here. Blocks under 3 samples leave both values as they were.
        lastValue = samples[n - 1];
        // For n = 64 this holds for offsets above -64 up to -63. The last difference would then
        // span the jump, so the slope is taken one sample earlier.
        const bool newestStartsInLastSample =
            numBleps > 0 && std::trunc (blepArray[(size_t)(numBleps - 1)].offset) == (double)(1 - n);
        lastDelta =
            newestStartsInLastSample ? samples[n - 2] - samples[n - 3] : samples[n - 1] - samples[n - 2];
    }

    const double length = (double)N;
    const double rampRate = oversampling * blepScale;

    // Runs backwards so that removeAt shifts only records already handled.
    for (int r = numBleps - 1; r >= 0; --r)
    {
        auto& b = blepArray[(size_t)r];

        for (int s = 0; s < n; ++s)
        {
            const double x = (double)s + b.offset;
            const double p = b.rate * x;
            const double q = rampRate * x;

            if (p >= length + 1.0 && q >= length + 1.0)
                break;

            // The edge still lies ahead of sample s.
            if (p < 0.0)
                continue;

            if (b.magnitude != 0.0 && p < length)
                samples[s] += (float)(readTable (blepTables.step, p) * b.magnitude);

            if (b.derivMagnitude != 0.0 && q < length)
                samples[s] = (float)(samples[s] + readTable (blepTables.ramp, q) * b.derivMagnitude);
        }

        // Re-bases the record to the next block: -4.7 becomes 59.3 after 64 samples, and the table
        // is read on from there.
        b.offset += n;

        if (b.offset * b.rate > length)
            removeAt (r);
    }
}

void MinBlepGenerator::rescale_bleps_to_buffer (float* samples, int n, float)
{
    if (samples == nullptr || n <= 0)
        return;

    const juce::ScopedTryLock audioLock (lock);
    if (!audioLock.isLocked())
        return;

    // An edge at the block's first sample is measured against the end of the previous
    // block, not against what a later edge of this block left in lastValue.
    const float valueBeforeBlock = lastValue;
    const float slopeBeforeBlock = lastDelta;

    for (int r = numBleps - 1; r >= 0; --r)
    {
        auto& b = blepArray[(size_t)r];
        const double t = 1.0 - b.offset;

        // Edges before the block, and beyond it where they cannot be measured, are dropped.
        if (!(t >= 0.0 && t < (double)n))
        {
            removeAt (r);
            continue;
        }

        // An offset of -4.7 gives t = 5.7, so i = 5 and f = 0.7: the edge lies 0.7 of the way from
        // sample 4 to sample 5.
        const int i = (int)t;
        const double f = t - (double)i;

        float before = valueBeforeBlock;
        float slopeBefore = slopeBeforeBlock;

        if (i > 0)
        {
            before = samples[i - 1];
            // With only one earlier sample in the block there is no difference to take, so the
            // slope counts as 0.
            slopeBefore = i >= 2 ? samples[i - 1] - samples[i - 2] : 0.0f;
        }

        lastValue = before;
        lastDelta = slopeBefore;

        const float slopeAfter = i + 1 < n ? samples[i + 1] - samples[i] : 0.0f;
        // Extends the old line forward to the edge and the new line back to it; their gap is the
        // jump. Flat runs of 1 before and -1 after give 1 - (-1) = 2.
        const auto predicted = (float)(before + slopeBefore * f);
        const auto actual = (float)(samples[i] - (1.0 - f) * slopeAfter);
        const float magnitude = predicted - actual;

        if (std::abs (magnitude) < 0.0001f)
        {
            removeAt (r);
            continue;
        }

        b.offset = b.offset - 1.0;
        b.rate = oversampling * blepScale;
        b.magnitude = magnitude;
        // Only the jump is measured here, so any slope correction recorded earlier is dropped.
        b.derivMagnitude = 0.0;
    }
}
