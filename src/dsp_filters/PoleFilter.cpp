/*
 * Turns analog low-pass prototypes into digital low-pass, high-pass, band-pass and band-stop
 * layouts by mapping their poles and zeros into the z-plane. The low-pass and high-pass
 * constructors map one root at a time through mapEntries. The band constructors first derive their
 * shape values from the band edges, then mapBandEntries sends batches of roots through a bilinear
 * step and a quadratic with two solutions, which doubles the order. BilinearImages can supply the
 * bilinear step ready-made, so that several designs of one prototype share it. Each digital layout
 * is cleared before it is filled, so it must not be the analog one.
 */
#include "dsp_filters/PoleFilter.h"

#include <algorithm>

namespace Dsp
{
// Converts a centre and a width, as fractions of the sample rate, into edge angles in radians. The
// width must be positive, or the edges coincide or swap and the shape values computed from their
// distance lose their meaning.
void bandEdges (double fc, double fw, double& lower, double& upper) noexcept
{
    // The centre stays at least minBandEdge inside both limits, so clipping an edge below cannot
    // push it past the centre.
    const double centre = std::clamp (doublePi * fc, 2.0 * minBandEdge, maxBandEdge - minBandEdge);
    const double half = 0.5 * doublePi * fw;
    // Each edge is clipped by itself, so a wide band near a limit loses width on one side and is
    // no longer symmetric about the centre.
    lower = std::max (centre - half, minBandEdge);
    upper = std::min (centre + half, maxBandEdge);
}

namespace
{
// The tangent used by both callers grows without bound as fc nears 0.5, so fc is capped first.
// There is no lower cap.
double limitNormalised (double fc) noexcept
{
    return fc > maxNormalisedFrequency ? maxNormalisedFrequency : fc;
}

// True when an entry's zeros are not a conjugate pair (two independent real zeros).
bool hasIndependentZeros (const PoleZeroPair& entry) noexcept
{
    return entry.zeros.second != std::conj (entry.zeros.first);
}

// Low-pass and high-pass transformations share the walk over the analog entries.
template <class Map> void mapEntries (LayoutBase& digital, const LayoutBase& analog, const Map& map) noexcept
{
    digital.clear();
    const int numPoles = analog.getPoleCount();
    const int pairs = numPoles / 2;
    for (int i = 0; i < pairs; ++i)
    {
        const PoleZeroPair& entry = analog[i];
        // One pole is enough for a conjugate pair: the maps have real coefficients, so the image
        // of the conjugate is the conjugate of the image.
        const complex_t pole = map (entry.poles.first);
        if (hasIndependentZeros (entry))
            digital.addPair ({pole, std::conj (pole)}, {map (entry.zeros.first), map (entry.zeros.second)});
        else
            digital.addConjugatePair (pole, map (entry.zeros.first));
    }
    if ((numPoles & 1) == 1)
    {
        // An odd order leaves one real pole and zero in the last entry, stored in the first
        // members.
        const PoleZeroPair& entry = analog[pairs];
        digital.addSingle (map (entry.poles.first), map (entry.zeros.first));
    }
}
// Intermediate values of one batch, left uninitialised (a complex array would be cleared).
struct BatchValues
{
    static constexpr int size = BandPassTransform::maxBatch;
    static_assert (size == BandStopTransform::maxBatch);

    // Real and imaginary parts go to separate arrays, so the loops over a batch can work on plain
    // doubles.
    void set (int i, const complex_t& c) noexcept
    {
        re[i] = c.real();
        im[i] = c.imag();
    }
    complex_t operator[] (int i) const noexcept { return {re[i], im[i]}; }

    /** Zeroes the values from start on. */
    void clearFrom (int start) noexcept
    {
        for (int i = start; i < size; ++i)
            re[i] = im[i] = 0.0;
    }

    double re[size];
    double im[size];
};

// r[i] = squareRoot (u[i]) for i < count. When every u[i] lies in the range where squareRoot
// takes its two real roots, one loop without branches forms them (the same values), so that
// the roots of a batch overlap; otherwise each takes squareRoot.
void squareRoots (const BatchValues& u, BatchValues& r, int count) noexcept
{
    // One value outside the range sends the whole batch through squareRoot.
    if (!inDirectRange<true> (u.re, u.im, count))
    {
        for (int i = 0; i < count; ++i)
            r.set (i, squareRoot (u[i]));
        return;
    }
    for (int i = 0; i < count; ++i)
    {
        const double x = u.re[i], y = u.im[i];
        // Both terms under the outer root are non-negative, so nothing cancels. For u = 3 + 4i, t
        // = sqrt ((5 + 3) / 2) = 2 and q = 4 / 4 = 1, giving 2 + i; for -3 + 4i the parts trade
        // places, giving 1 + 2i. The real part is never negative, and u = 0 would divide zero by
        // zero here, which is why the loop relies on the range check.
        const double t = std::sqrt ((std::sqrt (x * x + y * y) + std::fabs (x)) * 0.5);
        const double q = y / (t + t);
        r.re[i] = x >= 0.0 ? t : std::fabs (q);
        r.im[i] = x >= 0.0 ? q : std::copysign (t, y);
    }
}

// Storage for N values of T left uninitialised (an array of complex values would be cleared).
template <class T, int N> union Uninitialised
{
    // The empty body starts no element, so each one must be written before it is read;
    // mapBandEntries reads only the slots it has filled.
    Uninitialised() noexcept {}

    T values[N];
};

// Band transformations: every analog entry's pole and zero are mapped in chunks, so that the
// divisions and square roots of different entries overlap; roots at infinity share one image,
// formed when the first one comes. Finite roots given as bilinear images are read in place.
// The digital entries of a chunk are appended at once (one at a time when they do not fit).
// A conjugate pair becomes two digital conjugate pairs; a band-stop zero mapped onto itself
// keeps its conjugate.
template <class Transform>
void mapBandEntries (LayoutBase& digital, const LayoutBase& analog, const Transform& transform,
                     bool conjugateRepeatedZeros, const complex_t* bilinear) noexcept
{
    // An entry brings a pole and a zero, so half a batch of entries fills a whole batch of roots.
    constexpr int chunk = Transform::maxBatch / 2;
    const int numPoles = analog.getPoleCount();
    const int pairs = numPoles / 2;
    const int entries = (numPoles + 1) / 2;
    RootPair infiniteImage;
    bool infiniteImageFormed = false;
    Uninitialised<complex_t, Transform::maxBatch> roots;
    Uninitialised<RootPair, Transform::maxBatch> images;
    int slots[Transform::maxBatch];
    for (int start = 0; start < entries; start += chunk)
    {
        const int count = entries - start < chunk ? entries - start : chunk;
        int mapped = 0;
        for (int j = 0; j < 2 * count; ++j)
        {
            const PoleZeroPair& entry = analog[start + j / 2];
            const complex_t& root = (j & 1) == 0 ? entry.poles.first : entry.zeros.first;
            // Even j stands for a pole and odd j for a zero. Finite roots are packed together and
            // the slot remembers where each went, with -1 for infinity: two entries with finite
            // poles and infinite zeros give slots 0, -1, 1, -1 and mapped = 2.
            slots[j] = isInfinite (root) ? -1 : mapped;
            if (slots[j] >= 0)
                ++mapped;
        }
        if (mapped < 2 * count && !infiniteImageFormed)
        {
            infiniteImage = transform.transform (infinity());
            infiniteImageFormed = true;
        }
        const complex_t* source = roots.values;
        // The given images are interleaved as pole, zero by entry. They can be read in place only
        // if no root of this chunk is infinite; otherwise the finite ones are packed to match the
        // slots.
        if (bilinear != nullptr && mapped == 2 * count)
        {
            source = bilinear + 2 * start;
        }
        else
        {
            for (int j = 0; j < 2 * count; ++j)
            {
                const PoleZeroPair& entry = analog[start + j / 2];
                if (slots[j] >= 0)
                    roots.values[slots[j]] = bilinear != nullptr ? bilinear[2 * start + j]
                                             : (j & 1) == 0      ? entry.poles.first
                                                                 : entry.zeros.first;
            }
        }
        // Given images have already passed the bilinear step, so they must skip the overload that
        // would apply it again.
        if (bilinear != nullptr)
            transform.transformImages (source, images.values, mapped);
        else
            transform.transform (source, images.values, mapped);
        // Number of conjugate pairs in this chunk, held between 0 and count. A pair yields two
        // digital entries and a single real pole one, hence the sum below: order 5 in one chunk
        // has 2 pairs and 3 entries, so 5 digital entries with 10 poles.
        const int pairsInChunk = pairs - start < count ? (pairs - start > 0 ? pairs - start : 0) : count;
        PoleZeroPair* out = digital.appendEntries (pairsInChunk + count);
        for (int j = 0; j < count; ++j)
        {
            const RootPair& p = slots[2 * j] < 0 ? infiniteImage : images.values[slots[2 * j]];
            // Copied, unlike the pole images, because the second zero may be replaced below while
            // the shared image of infinity must stay as it is.
            RootPair z = slots[2 * j + 1] < 0 ? infiniteImage : images.values[slots[2 * j + 1]];
            if (start + j < pairs)
            {
                if (conjugateRepeatedZeros && z.second == z.first)
                    z.second = std::conj (z.first);
                if (out != nullptr)
                {
                    *out++ = {{p.first, std::conj (p.first)}, {z.first, std::conj (z.first)}};
                    *out++ = {{p.second, std::conj (p.second)}, {z.second, std::conj (z.second)}};
                }
                else
                {
                    digital.addConjugatePair (p.first, z.first);
                    digital.addConjugatePair (p.second, z.second);
                }
            }
            else if (out != nullptr)
            {
                *out++ = {p, z};
            }
            else
            {
                // The two images of a single real root belong together in one entry, so no
                // conjugates are added.
                digital.addPair (p, z);
            }
        }
    }
}

// The band-pass and band-stop mappings of mapBandEntries, each compiled as a batch routine.
DSP_WIDE_BATCH void mapBandPassEntries (LayoutBase& digital, const LayoutBase& analog,
                                        const BandPassTransform& transform,
                                        const complex_t* bilinear) noexcept
{
    // No conjugating of repeated zeros is needed for zeros at infinity here, since a band-pass
    // sends them to the two distinct points -1 and 1.
    mapBandEntries (digital, analog, transform, false, bilinear);
}

DSP_WIDE_BATCH void mapBandStopEntries (LayoutBase& digital, const LayoutBase& analog,
                                        const BandStopTransform& transform,
                                        const complex_t* bilinear) noexcept
{
    mapBandEntries (digital, analog, transform, true, bilinear);
}

// (nr + i ni) / (dr + i di), given inverse = 1 / (dr^2 + di^2).
inline complex_t directQuotient (double nr, double ni, double dr, double di, double inverse) noexcept
{
    // Multiplies by the conjugate of the divisor. For (1 + 2i) / (3 + 4i) the inverse is 0.04,
    // giving 11 * 0.04 = 0.44 and 2 * 0.04 = 0.08.
    return {(nr * dr + ni * di) * inverse, (ni * dr - nr * di) * inverse};
}

// q[i] = divide (n[i], d[i]) for i < count, in one loop without branches where every operand
// lies in the direct range (the same values).
void divideAll (const BatchValues& n, const BatchValues& d, BatchValues& q, int count) noexcept
{
    if (!(inDirectRange<false> (n.re, n.im, count) && inDirectRange<true> (d.re, d.im, count)))
    {
        for (int i = 0; i < count; ++i)
            q.set (i, divide (n[i], d[i]));
        return;
    }
    for (int i = 0; i < count; ++i)
    {
        const double dr = d.re[i], di = d.im[i];
        q.set (i, directQuotient (n.re[i], n.im[i], dr, di, 1.0 / (dr * dr + di * di)));
    }
}

// images[i] = {p[i] / d[i], m[i] / d[i]} as divideBoth gives them, in one loop without
// branches where every operand lies in the direct range.
void divideAllBoth (const BatchValues& p, const BatchValues& m, const BatchValues& d, RootPair* images,
                    int count) noexcept
{
    if (!(inDirectRange<false> (p.re, p.im, count) && inDirectRange<false> (m.re, m.im, count) &&
          inDirectRange<true> (d.re, d.im, count)))
    {
        for (int i = 0; i < count; ++i)
            divideBoth (p[i], m[i], d[i], images[i].first, images[i].second);
        return;
    }
    for (int i = 0; i < count; ++i)
    {
        const double dr = d.re[i], di = d.im[i];
        // Both quotients share the divisor, so a single real division serves the two of them.
        const double inverse = 1.0 / (dr * dr + di * di);
        images[i].first = directQuotient (p.re[i], p.im[i], dr, di, inverse);
        images[i].second = directQuotient (m.re[i], m.im[i], dr, di, inverse);
    }
}

// The bilinear image of a finite analog root.
complex_t bilinearImage (const complex_t& c) noexcept
{
    // Sends the left half-plane inside the unit circle: -0.5 becomes 0.5 / 1.5 = 1/3. An infinite
    // root would give infinity over infinity, so callers must deal with it first.
    return divide (1.0 + c, 1.0 - c);
}
} // namespace

// Returns the bilinear images of a prototype, interleaved as pole, zero by entry, and recomputes
// them only when the layout or its revision changes. The result points into this object's storage,
// so a later call for another layout or revision overwrites it. Entries beyond capacity get no
// image.
DSP_WIDE_BATCH const complex_t* BilinearImages::of (const LayoutBase& analog) noexcept
{
    // Both parts of the key are needed: the address tells layouts apart, and the revision reveals
    // that the same layout has been redesigned.
    if (layout == &analog && revision == analog.getRevision())
        return images;
    layout = &analog;
    revision = analog.getRevision();
    const int entries = analog.getNumEntries() < capacity ? analog.getNumEntries() : capacity;
    constexpr int chunk = BatchValues::size / 2;
    BatchValues n, d, q;
    for (int start = 0; start < entries; start += chunk)
    {
        const int count = entries - start < chunk ? entries - start : chunk;
        bool anyInfinite = false;
        for (int j = 0; j < count; ++j)
        {
            const PoleZeroPair& entry = analog[start + j];
            // The plain | evaluates both tests without branching; the quotient parts are formed
            // anyway and ignored if an infinite root turns up.
            anyInfinite = anyInfinite | isInfinite (entry.poles.first) | isInfinite (entry.zeros.first);
            n.set (2 * j, 1.0 + entry.poles.first);
            d.set (2 * j, 1.0 - entry.poles.first);
            n.set (2 * j + 1, 1.0 + entry.zeros.first);
            d.set (2 * j + 1, 1.0 - entry.zeros.first);
        }
        if (anyInfinite)
        {
            for (int j = start; j < start + count; ++j)
            {
                const PoleZeroPair& entry = analog[j];
                // The zero only fills the place of an infinite root. mapBandEntries tests the
                // analog root itself and does not use this value.
                images[2 * j] =
                    isInfinite (entry.poles.first) ? complex_t (0.0) : bilinearImage (entry.poles.first);
                images[2 * j + 1] =
                    isInfinite (entry.zeros.first) ? complex_t (0.0) : bilinearImage (entry.zeros.first);
            }
            continue;
        }
        divideAll (n, d, q, 2 * count);
        for (int j = 0; j < 2 * count; ++j)
            images[2 * start + j] = q[j];
    }
    return images;
}

LowPassTransform::LowPassTransform (double fc, LayoutBase& digital, const LayoutBase& analog) noexcept
{
    // Warps the cutoff so that the analog point i lands exactly on it: at fc = 0.25, f = 1 and (1
    // + i) / (1 - i) = i, an angle of pi / 2. It must be set before the mapping, which reads it
    // through map.
    f = std::tan (pi * limitNormalised (fc));
    mapEntries (digital, analog, [this] (const complex_t& c) { return map (c); });
    digital.setNormalPoint (analog.getNormalFrequency(), analog.getNormalGain());
}

complex_t LowPassTransform::map (const complex_t& c) const noexcept
{
    // Infinity goes to the limit of the quotient, -1, half the sample rate; computing it would
    // give NaN.
    if (isInfinite (c))
        return -1.0;
    return divide (1.0 + f * c, 1.0 - f * c);
}

HighPassTransform::HighPassTransform (double fc, LayoutBase& digital, const LayoutBase& analog) noexcept
{
    // The reciprocal tangent goes with the minus sign in map: together they mirror the low-pass
    // response, so the normal point becomes pi minus the analog one, and a prototype normalised at
    // 0 is normalised at pi.
    f = 1.0 / std::tan (pi * limitNormalised (fc));
    mapEntries (digital, analog, [this] (const complex_t& c) { return map (c); });
    digital.setNormalPoint (pi - analog.getNormalFrequency(), analog.getNormalGain());
}

complex_t HighPassTransform::map (const complex_t& c) const noexcept
{
    // The limit -1 is negated as well, which puts zeros from infinity at z = 1 and so blocks DC.
    if (isInfinite (c))
        return 1.0;
    return -divide (1.0 + f * c, 1.0 - f * c);
}

BandPassTransform::Shape BandPassTransform::Shape::of (double fc, double fw) noexcept
{
    Shape s;
    bandEdges (fc, fw, s.wc, s.wc2);
    // The cosine of the middle angle over the cosine of half the width. Edges at pi / 4 and 3 pi /
    // 4 give a = 0 and b = 1. Equal edges would make b infinite.
    s.a = std::cos ((s.wc2 + s.wc) * 0.5) / std::cos ((s.wc2 - s.wc) * 0.5);
    s.b = 1.0 / std::tan ((s.wc2 - s.wc) * 0.5);
    s.a2 = s.a * s.a;
    s.b2 = s.b * s.b;
    s.ab = s.a * s.b;
    s.ab_2 = 2.0 * s.ab;
    return s;
}

BandPassTransform::BandPassTransform (double fc, double fw, LayoutBase& digital, const LayoutBase& analog,
                                      const complex_t* bilinear) noexcept
    : BandPassTransform (Shape::of (fc, fw), digital, analog, bilinear)
{
    const double w = analog.getNormalFrequency();
    // For w = 0 this is the geometric mean of the warped edges turned back into an angle: edges pi
    // / 4 and 3 pi / 4 have tangents with product 1, so the point is pi / 2. The constructor
    // taking a Shape does not set the point, so its callers have to.
    digital.setNormalPoint (
        2.0 * std::atan (std::sqrt (std::tan ((shape.wc2 + w) * 0.5) * std::tan ((shape.wc + w) * 0.5))),
        analog.getNormalGain());
}

BandPassTransform::BandPassTransform (const Shape& bandShape, LayoutBase& digital, const LayoutBase& analog,
                                      const complex_t* bilinear) noexcept
    : shape (bandShape)
{
    digital.clear();
    mapBandPassEntries (digital, analog, *this, bilinear);
}

RootPair BandPassTransform::transform (const complex_t& c) const noexcept
{
    RootPair result;
    transform (&c, &result, 1);
    return result;
}

// count must not exceed maxBatch, the size of the local array.
void BandPassTransform::transform (const complex_t* roots, RootPair* images, int count) const noexcept
{
    complex_t cp[maxBatch];
    for (int i = 0; i < count; ++i)
        cp[i] = isInfinite (roots[i]) ? complex_t (0.0) : bilinearImage (roots[i]);
    transformImages (cp, images, count);
    for (int i = 0; i < count; ++i)
        if (isInfinite (roots[i]))
            images[i] = {-1.0, 1.0};
}

void BandPassTransform::transformImages (const complex_t* bilinear, RootPair* images,
                                         int count) const noexcept
{
    const double a2 = shape.a2, b2 = shape.b2, b = shape.b, ab_2 = shape.ab_2;
    BatchValues cp, u, r;
    // The two images solve a quadratic whose discriminant is e * cp^2 + k * cp + e. With a = 0 and
    // b = 1, e = 0 and k = -16, so the images are -sqrt (-cp) and +sqrt (-cp).
    const double e = 4.0 * ((a2 - 1.0) * b2 + 1.0);
    const double k = 8.0 * ((a2 - 1.0) * b2 - 1.0);
    for (int i = 0; i < count; ++i)
        cp.set (i, bilinear[i]);
    for (int i = 0; i < count; ++i)
        u.set (i, (e * cp[i] + k) * cp[i] + e);
    u.clearFrom (count); // the compiler cannot see that count never exceeds the batch
    squareRoots (u, r, count);
    BatchValues minus, plus, d;
    for (int i = 0; i < count; ++i)
    {
        // For b above zero this vanishes only at a cp outside the unit circle, so the image of a
        // left half-plane root never divides by zero.
        d.set (i, 2.0 * (b - 1.0) * cp[i] + 2.0 * (b + 1.0));
        const complex_t n = ab_2 * (cp[i] + 1.0);
        minus.set (i, n - r[i]);
        plus.set (i, n + r[i]);
    }
    divideAllBoth (minus, plus, d, images, count);
}

BandStopTransform::BandStopTransform (double fc, double fw, LayoutBase& digital, const LayoutBase& analog,
                                      const complex_t* bilinear) noexcept
{
    digital.clear();
    // Edges and shape values must be in place before mapBandStopEntries, because transformImages
    // reads them from this object.
    bandEdges (fc, fw, wc, wc2);

    a = std::cos ((wc2 + wc) * 0.5) / std::cos ((wc2 - wc) * 0.5);
    // The tangent itself, where the band-pass shape takes its reciprocal.
    b = std::tan ((wc2 - wc) * 0.5);
    a2 = a * a;
    b2 = b * b;

    mapBandStopEntries (digital, analog, *this, bilinear);

    // Normalises at the end of the spectrum farther from the notch: at pi for a centre below a
    // quarter of the sample rate, otherwise at 0.
    digital.setNormalPoint (fc < 0.25 ? pi : 0.0, analog.getNormalGain());
}

RootPair BandStopTransform::transform (const complex_t& c) const noexcept
{
    RootPair result;
    transform (&c, &result, 1);
    return result;
}

void BandStopTransform::transform (const complex_t* roots, RootPair* images, int count) const noexcept
{
    complex_t cp[maxBatch];
    // Infinity enters as its bilinear limit -1 and needs no later correction. Its images depend on
    // the shape, being the points on the unit circle whose cosine is a.
    for (int i = 0; i < count; ++i)
        cp[i] = isInfinite (roots[i]) ? complex_t (-1.0) : bilinearImage (roots[i]);
    transformImages (cp, images, count);
}

void BandStopTransform::transformImages (const complex_t* bilinear, RootPair* images,
                                         int count) const noexcept
{
    BatchValues cp, u, r;
    // With a = 0 and b = 1, e = 0 and k = 16, so the images are +sqrt (cp) and -sqrt (cp); cp = -1
    // then gives i and -i, a notch at pi / 2.
    const double e = 4.0 * (b2 + a2 - 1.0);
    const double k = 8.0 * (b2 - a2 + 1.0);
    for (int i = 0; i < count; ++i)
        cp.set (i, bilinear[i]);
    for (int i = 0; i < count; ++i)
        u.set (i, (e * cp[i] + k) * cp[i] + e);
    u.clearFrom (count); // the compiler cannot see that count never exceeds the batch
    squareRoots (u, r, count);
    BatchValues plus, minus, d;
    for (int i = 0; i < count; ++i)
    {
        const complex_t n = a * (1.0 - cp[i]);
        d.set (i, (b - 1.0) * cp[i] + (b + 1.0));
        plus.set (i, n + r[i] * 0.5);
        minus.set (i, n - r[i] * 0.5);
    }
    divideAllBoth (plus, minus, d, images, count);
}

// Returns copies, so the caller may keep them after a redesign. With an odd number of poles the
// last entry holds a single pole: 5 poles give 3 entries.
std::vector<PoleZeroPair> PoleFilterBase2::getPoleZeros() const
{
    std::vector<PoleZeroPair> result;
    const int count = digital.getPoleCount();
    if (count > 0)
        for (int i = 0; i < (count + 1) / 2; ++i)
            result.push_back (digital[i]);
    return result;
}
} // namespace Dsp
