#include "dsp_filters/Cascade.h"

#include <cmath>
#include <limits>
#include <type_traits>

namespace Dsp
{
namespace
{
// |c|^2, +inf when either part is infinite.
double squaredModulus (const complex_t& c) noexcept
{
    if (std::isinf (c.real()) || std::isinf (c.imag()))
        return std::numeric_limits<double>::infinity();
    return c.real() * c.real() + c.imag() * c.imag();
}

// Denominator (or numerator) terms of one second-order stage from its two roots; a conjugate
// pair uses only its first member.
inline void quadratic (const RootPair& roots, double& c1, double& c2) noexcept
{
    if (roots.first.imag() != 0.0)
    {
        const double re = roots.first.real(), im = roots.first.imag();
        c1 = -2.0 * re;
        // squaredModulus, which differs only for an infinite part with a NaN one.
        const double m = re * re + im * im;
        c2 = m == m ? m : squaredModulus (roots.first);
    }
    else
    {
        c1 = -(roots.first.real() + roots.second.real());
        c2 = roots.first.real() * roots.second.real();
    }
}
} // namespace

inline void Cascade::buildStage (const PoleZeroPair& entry, BiquadBase& stage) noexcept
{
    if (entry.isSingle())
    {
        stage.a0 = 1.0;
        stage.a1 = -entry.poles.first.real();
        stage.a2 = 0.0;
        stage.b0 = -entry.zeros.first.real();
        stage.b1 = 1.0;
        stage.b2 = 0.0;
    }
    else
    {
        stage.a0 = 1.0;
        stage.b0 = 1.0;
        quadratic (entry.poles, stage.a1, stage.a2);
        quadratic (entry.zeros, stage.b1, stage.b2);
    }
}

int Cascade::stagesFor (const LayoutBase& layout) const noexcept
{
    const int count = (layout.getPoleCount() + 1) / 2;
    return count > stageCapacity ? stageCapacity : count;
}

void Cascade::buildStages (const LayoutBase& layout) noexcept
{
    stageCount = stagesFor (layout);
    for (int i = 0; i < stageCount; ++i)
        buildStage (layout[i], stages[i]);
}

void Cascade::setLayout (const LayoutBase& layout) noexcept
{
    buildStages (layout);
    if (stageCount > 0)
    {
        const complex_t h = response (layout.getNormalFrequency() / doublePi);
        const double m = std::hypot (h.real(), h.imag());
        stages[0].applyScale (layout.getNormalGain() / m);
    }
}

void Cascade::setLayoutBalanced (const LayoutBase& layout) noexcept
{
    stageCount = stagesFor (layout);
    if (stageCount == 0)
        return;

    const double f = layout.getNormalFrequency() / doublePi;
    if (!(f == delaysFrequency))
    {
        BiquadBase::unitDelays (f, normalZ1, normalZ2);
        delaysFrequency = f;
    }
    const complex_t z1 = normalZ1, z2 = normalZ2;
    double first = 1.0;
    constexpr int chunk = 32;
    double nr[chunk], ni[chunk], dr[chunk], di[chunk], magnitudes[chunk];
    for (int start = 0; start < stageCount; start += chunk)
    {
        const int count = stageCount - start < chunk ? stageCount - start : chunk;
        // Each stage's numerator and denominator at the normal point as the complex sums
        // n = b0 + b1 z1 + b2 z2 and d = 1 + a1 z1 + a2 z2 form them (a0 is 1 here).
        for (int j = 0; j < count; ++j)
        {
            BiquadBase& s = stages[start + j];
            buildStage (layout[start + j], s);
            nr[j] = (s.b0 + s.b1 * z1.real()) + s.b2 * z2.real();
            ni[j] = (0.0 + s.b1 * z1.imag()) + s.b2 * z2.imag();
            dr[j] = (1.0 + s.a1 * z1.real()) + s.a2 * z2.real();
            di[j] = (0.0 + s.a1 * z1.imag()) + s.a2 * z2.imag();
        }
        quotientModuli (nr, ni, dr, di, count, magnitudes);
        for (int j = 0; j < count; ++j)
        {
            const double m = magnitudes[j];
            if (!(m > 0.0 && m < std::numeric_limits<double>::infinity()))
                continue;
            if (start + j == 0)
                first = m;
            else
                stages[start + j].applyScale (1.0 / m);
        }
    }
    stages[0].applyScale (layout.getNormalGain() / first);
}

void Cascade::quotientModuli (const double* nr, const double* ni, const double* dr, const double* di,
                              int count, double* magnitudes) noexcept
{
    // One branch-free loop when every part lies in the direct range of modulusOfQuotient.
    if (!(inDirectRange<true> (nr, ni, count) && inDirectRange<true> (dr, di, count)))
    {
        for (int i = 0; i < count; ++i)
            magnitudes[i] = modulusOfQuotient ({nr[i], ni[i]}, {dr[i], di[i]});
        return;
    }
    for (int i = 0; i < count; ++i)
        magnitudes[i] = std::sqrt ((nr[i] * nr[i] + ni[i] * ni[i]) / (dr[i] * dr[i] + di[i] * di[i]));
}

complex_t Cascade::response (double f) const noexcept
{
    complex_t z1, z2;
    BiquadBase::unitDelays (f, z1, z2);

    complex_t numerator = 1.0;
    complex_t denominator = 1.0;
    for (int i = 0; i < stageCount; ++i)
    {
        complex_t n, d;
        stages[i].evaluate (z1, z2, n, d);
        numerator *= n;
        denominator *= d;
    }
    return numerator / denominator;
}

template <class StateType, typename Sample>
void Cascade::processStages (int numSamples, Sample* samples, double& guard,
                             StateType* records) const noexcept
{
    if (stageCount == 0)
        return; // an empty cascade passes its input unchanged

    const BiquadBase* const first = stages;
    for (int i = 0; i < numSamples; ++i)
    {
        guard = -guard;
        double value = records[0].process1 (static_cast<double> (samples[i]), *first, guard);
        for (int k = 1; k < stageCount; ++k)
            value = records[k].process1 (value, stages[k], 0.0);
        samples[i] = static_cast<Sample> (value);
    }
}

template <class StateType, typename Sample>
void Cascade::processStagesStereo (int numSamples, Sample* left, Sample* right, double& leftGuard,
                                   double& rightGuard, StateType* leftRecords,
                                   StateType* rightRecords) const noexcept
{
    if (stageCount == 0)
        return;

    const BiquadBase* const first = stages;
    for (int i = 0; i < numSamples; ++i)
    {
        leftGuard = -leftGuard;
        rightGuard = -rightGuard;
        double l = leftRecords[0].process1 (static_cast<double> (left[i]), *first, leftGuard);
        double r = rightRecords[0].process1 (static_cast<double> (right[i]), *first, rightGuard);
        for (int k = 1; k < stageCount; ++k)
        {
            l = leftRecords[k].process1 (l, stages[k], 0.0);
            r = rightRecords[k].process1 (r, stages[k], 0.0);
        }
        left[i] = static_cast<Sample> (l);
        right[i] = static_cast<Sample> (r);
    }
}

namespace
{
/** A value of the left and the right channel side by side. */
typedef double Pair __attribute__ ((vector_size (16)));
typedef float FloatPair __attribute__ ((vector_size (8)));

/** One stage of a series run: its coefficients for both channels and both channels' history. */
struct SeriesStage
{
    Pair b0, b1, b2, a1, a2;
    Pair x1, x2, y1, y2;

    /** DirectFormI::process1 on both channels, in its order of operations. */
    Pair process1 (Pair in, Pair guard) noexcept
    {
        const Pair out = b0 * in + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2 + guard;
        x2 = x1;
        y2 = y1;
        x1 = in;
        y1 = out;
        return out;
    }
};

/** Stages a series run holds at once. */
constexpr int maxSeriesStages = 16;

/** The samples of a series run of four cascades of one, two, two and one stages (the shape of
    a low shelf, two band shelves and a high shelf of order 2), skewed: at step t stage k filters
    sample t - k, so that the six recursions of a step are independent and overlap. Within a
    step the stages run last to first, each taking the value the stage before passed on in the
    step before. The arithmetic per stage and sample is SeriesStage::process1's. */
template <typename Sample>
void runShelfShape (SeriesStage* stages, Pair* guards, int numSamples, Sample* left, Sample* right) noexcept
{
    constexpr int count = 6;
    const Pair zero{};
    // The value each stage passed on last (rounded to Sample where its cascade ends).
    Pair passed[count - 1]{};
    const auto rounded = [] (Pair v) noexcept
    {
        if constexpr (std::is_same_v<Sample, float>)
            return __builtin_convertvector(__builtin_convertvector(v, FloatPair), Pair);
        else
            return v;
    };
    // Stage k's output for sample j, adding its cascade's guard g (negated first; null for none).
    const auto stage = [&] (int k, int j, Pair* g) noexcept
    {
        const Pair in =
            k == 0 ? Pair{static_cast<double> (left[j]), static_cast<double> (right[j])} : passed[k - 1];
        Pair guard = zero;
        if (g != nullptr)
        {
            *g = -*g;
            guard = *g;
        }
        return stages[k].process1 (in, guard);
    };
    const auto step = [&] (int t, bool all) noexcept
    {
        const auto runs = [&] (int k) { return all || (t - k >= 0 && t - k < numSamples); };
        if (runs (5))
        {
            const Pair out = rounded (stage (5, t - 5, &guards[3]));
            left[t - 5] = static_cast<Sample> (out[0]);
            right[t - 5] = static_cast<Sample> (out[1]);
        }
        if (runs (4))
            passed[4] = rounded (stage (4, t - 4, nullptr));
        if (runs (3))
            passed[3] = stage (3, t - 3, &guards[2]);
        if (runs (2))
            passed[2] = rounded (stage (2, t - 2, nullptr));
        if (runs (1))
            passed[1] = stage (1, t - 1, &guards[1]);
        if (runs (0))
            passed[0] = rounded (stage (0, t, &guards[0]));
    };
    int t = 0;
    for (; t < count - 1 && t < numSamples + count - 1; ++t)
        step (t, false);
    for (; t < numSamples; ++t)
        step (t, true);
    for (; t < numSamples + count - 1; ++t)
        step (t, false);
}
} // namespace

template <typename Sample>
void Cascade::processSeriesStereo (const StereoCascadeRun* runs, int count, int numSamples, Sample* left,
                                   Sample* right) noexcept
{
    for (int first = 0; first < count;)
    {
        // The cascades from first on whose stages fit (an empty one passes its input: no stage,
        // no guard); a cascade too long alone runs by itself.
        int end = first, total = 0;
        while (end < count && total + runs[end].cascade->stageCount <= maxSeriesStages)
            total += runs[end++].cascade->stageCount;
        if (end == first)
        {
            const auto& r = runs[first++];
            r.cascade->processStagesStereo (numSamples, left, right, *r.guards[0], *r.guards[1], r.records[0],
                                            r.records[1]);
            continue;
        }

        SeriesStage stages[maxSeriesStages];
        Pair guards[maxSeriesStages];
        int stageCounts[maxSeriesStages];
        int cascades = 0, s = 0;
        for (int c = first; c < end; ++c)
        {
            const auto& r = runs[c];
            if (r.cascade->stageCount == 0)
                continue;
            guards[cascades] = Pair{*r.guards[0], *r.guards[1]};
            stageCounts[cascades++] = r.cascade->stageCount;
            for (int k = 0; k < r.cascade->stageCount; ++k, ++s)
            {
                const auto& b = r.cascade->stages[k];
                const auto& lh = r.records[0][k];
                const auto& rh = r.records[1][k];
                stages[s] = {Pair{b.b0, b.b0},   Pair{b.b1, b.b1},   Pair{b.b2, b.b2},
                             Pair{b.a1, b.a1},   Pair{b.a2, b.a2},   Pair{lh.x1, rh.x1},
                             Pair{lh.x2, rh.x2}, Pair{lh.y1, rh.y1}, Pair{lh.y2, rh.y2}};
            }
        }

        const bool shelfShape = cascades == 4 && stageCounts[0] == 1 && stageCounts[1] == 2 &&
                                stageCounts[2] == 2 && stageCounts[3] == 1;
        if (shelfShape)
            runShelfShape (stages, guards, numSamples, left, right);
        else
        {
            const Pair zero{};
            for (int i = 0; i < numSamples; ++i)
            {
                Pair v{static_cast<double> (left[i]), static_cast<double> (right[i])};
                SeriesStage* stage = stages;
                for (int c = 0; c < cascades; ++c)
                {
                    guards[c] = -guards[c];
                    v = (stage++)->process1 (v, guards[c]);
                    for (int k = 1; k < stageCounts[c]; ++k)
                        v = (stage++)->process1 (v, zero);
                    // Between cascades the value passes through the block's sample type (a vector
                    // conversion: GCC 12 drops the rounding of (double) (float) v[0]).
                    if constexpr (std::is_same_v<Sample, float>)
                        v = __builtin_convertvector(__builtin_convertvector(v, FloatPair), Pair);
                }
                left[i] = static_cast<Sample> (v[0]);
                right[i] = static_cast<Sample> (v[1]);
            }
        }

        s = 0;
        for (int c = first, done = 0; c < end; ++c)
        {
            const auto& r = runs[c];
            if (r.cascade->stageCount == 0)
                continue;
            *r.guards[0] = guards[done][0];
            *r.guards[1] = guards[done++][1];
            for (int k = 0; k < r.cascade->stageCount; ++k, ++s)
                for (int side = 0; side < 2; ++side)
                {
                    auto& h = r.records[side][k];
                    h.x1 = stages[s].x1[side];
                    h.x2 = stages[s].x2[side];
                    h.y1 = stages[s].y1[side];
                    h.y2 = stages[s].y2[side];
                }
        }
        first = end;
    }
}

template void Cascade::processSeriesStereo<float> (const StereoCascadeRun*, int, int, float*,
                                                   float*) noexcept;
template void Cascade::processSeriesStereo<double> (const StereoCascadeRun*, int, int, double*,
                                                    double*) noexcept;
template void Cascade::processStages<DirectFormI, float> (int, float*, double&, DirectFormI*) const noexcept;
template void Cascade::processStages<DirectFormI, double> (int, double*, double&,
                                                           DirectFormI*) const noexcept;
template void Cascade::processStages<DirectFormII, float> (int, float*, double&,
                                                           DirectFormII*) const noexcept;
template void Cascade::processStages<DirectFormII, double> (int, double*, double&,
                                                            DirectFormII*) const noexcept;
template void Cascade::processStagesStereo<DirectFormI, float> (int, float*, float*, double&, double&,
                                                                DirectFormI*, DirectFormI*) const noexcept;
template void Cascade::processStagesStereo<DirectFormI, double> (int, double*, double*, double&, double&,
                                                                 DirectFormI*, DirectFormI*) const noexcept;
template void Cascade::processStagesStereo<DirectFormII, float> (int, float*, float*, double&, double&,
                                                                 DirectFormII*, DirectFormII*) const noexcept;
template void Cascade::processStagesStereo<DirectFormII, double> (int, double*, double*, double&, double&,
                                                                  DirectFormII*,
                                                                  DirectFormII*) const noexcept;
} // namespace Dsp
