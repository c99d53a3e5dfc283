#pragma once

#include "dsp_filters/Common.h"

#include <cassert>
#include <cmath>
#include <limits>

namespace Dsp
{
/** Two roots: the two poles or the two zeros of one layout entry. */
struct RootPair
{
    complex_t first;
    complex_t second;
};

/** One layout entry: a conjugate pair, two independent roots, or a single real pole and zero
    (both second members exactly 0). */
struct PoleZeroPair
{
    RootPair poles;
    RootPair zeros;

    /** True when both parts of the second pole and of the second zero compare equal to 0. */
    bool isSingle() const noexcept { return poles.second == 0.0 && zeros.second == 0.0; }
};

/** A zero at infinity as analog layouts store it. */
inline complex_t infinity() noexcept
{
    return {std::numeric_limits<double>::infinity(), 0.0};
}

/** True when the root is the analog zero at infinity: real part +inf, imaginary part 0. */
inline bool isInfinite (const complex_t& root) noexcept
{
    return root.real() >= std::numeric_limits<double>::infinity() && root.imag() == 0.0;
}

/** Cosines and sines of the pair angles of one prototype order, kept while the order repeats,
    so that a prototype whose radii move with its gain skips the trigonometry. Orders up to
    2 * maxPairs are kept; higher pairs are computed at each call. Used by the thread that sets
    the design's parameters. */
class PairDirections
{
public:
    static constexpr int maxPairs = 25;

    /** Computes the directions of the numPoles / 2 pairs from angle (pair index -> radians)
        unless numPoles is the order prepared last. */
    template <class Angle> void prepare (int numPoles, const Angle& angle) noexcept
    {
        if (numPoles == order)
            return;
        order = numPoles;
        const int pairs = numPoles / 2 < maxPairs ? numPoles / 2 : maxPairs;
        for (int k = 0; k < pairs; ++k)
        {
            const double a = angle (k);
            cosines[k] = std::cos (a);
            sines[k] = std::sin (a);
        }
    }

    /** The cosine and sine of pair k's angle, for the order last prepared with the same angle. */
    template <class Angle> void get (int k, const Angle& angle, double& cosine, double& sine) const noexcept
    {
        if (k < maxPairs)
        {
            cosine = cosines[k];
            sine = sines[k];
            return;
        }
        const double a = angle (k);
        cosine = std::cos (a);
        sine = std::sin (a);
    }

private:
    int order = -1;
    double cosines[maxPairs]{};
    double sines[maxPairs]{};
};

/** Poles and zeros of an analog prototype or of its digital image, held in entries owned by
    the enclosing design object. Pole i lives in entry i / 2; a single entry, if any, is last.
    Used by the thread that sets the design's parameters. */
class LayoutBase
{
public:
    /** A layout over storage for (capacity + 1) / 2 entries. */
    LayoutBase (PoleZeroPair* storage, int maxPoles) noexcept : capacity (maxPoles), pairs (storage) {}

    LayoutBase (const LayoutBase&) = delete;
    LayoutBase& operator= (const LayoutBase&) = delete;

    /** Empties the layout; the entries keep their contents. */
    void clear() noexcept
    {
        poleCount = 0;
        ++revision;
    }

    /** Appends a single real pole and real zero. A call beyond the capacity is refused. */
    void addSingle (const complex_t& pole, const complex_t& zero) noexcept
    {
        if (!hasRoomFor (1))
            return;
        pairs[poleCount / 2] = {{pole, 0.0}, {zero, 0.0}};
        ++revision;
        ++poleCount;
    }

    /** Appends a pole and a zero with their conjugates. A call beyond the capacity is refused. */
    void addConjugatePair (const complex_t& pole, const complex_t& zero) noexcept
    {
        if (!hasRoomFor (2))
            return;
        pairs[poleCount / 2] = {{pole, std::conj (pole)}, {zero, std::conj (zero)}};
        ++revision;
        poleCount += 2;
    }

    /** Appends two independent poles and two independent zeros. A call beyond the capacity is
        refused. */
    void addPair (const RootPair& poles, const RootPair& zeros) noexcept
    {
        if (!hasRoomFor (2))
            return;
        pairs[poleCount / 2] = {poles, zeros};
        ++revision;
        poleCount += 2;
    }

    /** Appends count conjugate pairs, pair k's pole and zero from rootsOf (k, pole, zero), as
        count calls of addConjugatePair would. */
    template <class Roots> void addConjugatePairs (int count, const Roots& rootsOf) noexcept
    {
        PoleZeroPair* out = appendEntries (count);
        for (int k = 0; k < count; ++k)
        {
            complex_t pole, zero;
            rootsOf (k, pole, zero);
            if (out != nullptr)
                out[k] = {{pole, std::conj (pole)}, {zero, std::conj (zero)}};
            else
                addConjugatePair (pole, zero);
        }
    }

    /** Appends count entries of two poles each for the caller to write, and returns the first;
        nullptr (and nothing appended) when they do not fit or the pole count is odd. */
    PoleZeroPair* appendEntries (int count) noexcept
    {
        if (count < 0 || (poleCount & 1) != 0 || poleCount + 2 * count > capacity)
            return nullptr;
        PoleZeroPair* first = pairs + poleCount / 2;
        poleCount += 2 * count;
        ++revision;
        return first;
    }

    /** Sets the frequency (radians per sample) and the linear gain the cascade is scaled to. */
    void setNormalPoint (double frequency, double gain) noexcept
    {
        normalFrequency = frequency;
        normalGain = gain;
    }

    int getPoleCount() const noexcept { return poleCount; }
    int getCapacity() const noexcept { return capacity; }
    /** Number of entries in use: (poleCount + 1) / 2. */
    int getNumEntries() const noexcept { return (poleCount + 1) / 2; }
    double getNormalFrequency() const noexcept { return normalFrequency; }
    double getNormalGain() const noexcept { return normalGain; }
    /** Changes whenever an entry is added or the layout is cleared, so that values derived from
        the entries can be kept while it stays the same. */
    unsigned getRevision() const noexcept { return revision; }

    /** Entry i, 0 <= i < getNumEntries(). */
    const PoleZeroPair& operator[] (int index) const noexcept { return pairs[index]; }

private:
    bool hasRoomFor (int poles) const noexcept
    {
        const bool fits = poleCount + poles <= capacity;
        assert (fits);
        return fits;
    }

    int poleCount = 0;
    unsigned revision = 0;
    int capacity;
    PoleZeroPair* pairs;
    double normalFrequency = 0.0;
    double normalGain = 1.0;
};
} // namespace Dsp
