#pragma once

#include "dsp_filters/Cascade.h"
#include "dsp_filters/Layout.h"
#include "dsp_filters/ParamInfo.h"
#include "dsp_filters/Params.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Dsp
{
/** Largest band edge, in radians per sample, the band transformations use. */
inline constexpr double maxBandEdge = doublePi * maxNormalisedFrequency;

/** Smallest lower band edge, in radians per sample: as far above DC as maxBandEdge lies below
    Nyquist. */
inline constexpr double minBandEdge = doublePi * (0.5 - maxNormalisedFrequency);

/** Band edges in radians per sample for the centre fc and the width fw (both divided by the
    sample rate), lower edge first: fc +- fw / 2 with the centre within 2 minBandEdge and
    maxBandEdge - minBandEdge, each edge then limited to minBandEdge .. maxBandEdge: the widest
    band of the request whose edges stay clear of DC and Nyquist. */
void bandEdges (double fc, double fw, double& lower, double& upper) noexcept;

/** Bilinear low-pass transformation, pre-warped so that the prototype's 1 rad/s lands on fc
    (cutoff / sample rate, limited to maxNormalisedFrequency). Rewrites digital from analog. */
class LowPassTransform
{
public:
    LowPassTransform (double fc, LayoutBase& digital, const LayoutBase& analog) noexcept;

private:
    complex_t map (const complex_t& c) const noexcept;

    double f;
};

/** Bilinear high-pass transformation; the prototype's 1 rad/s lands on fc. */
class HighPassTransform
{
public:
    HighPassTransform (double fc, LayoutBase& digital, const LayoutBase& analog) noexcept;

private:
    complex_t map (const complex_t& c) const noexcept;

    double f;
};

/** The bilinear images (1 + c) / (1 - c) of a prototype's finite roots, at index 2 * i for the
    pole and 2 * i + 1 for the zero of entry i, kept while the prototype's revision stays the
    same, so that glides that move only the band skip their divisions. The storage (two values
    per prototype entry) belongs to the enclosing design. Used by the thread that sets the
    design's parameters. */
class BilinearImages
{
public:
    BilinearImages (complex_t* storage, int maxEntries) noexcept : images (storage), capacity (maxEntries) {}

    BilinearImages (const BilinearImages&) = delete;
    BilinearImages& operator= (const BilinearImages&) = delete;

    /** The images of analog's roots, computed unless analog is the layout last seen. */
    const complex_t* of (const LayoutBase& analog) noexcept;

private:
    complex_t* images;
    int capacity;
    const LayoutBase* layout = nullptr;
    unsigned revision = 0;
};

/** Band-pass transformation around the centre fc with the width fw (both divided by the
    sample rate); every analog pole becomes two digital poles. */
class BandPassTransform
{
public:
    /** The constants of the transformation for one centre and width. */
    struct Shape
    {
        /** The constants for the centre fc and the width fw (both divided by the sample rate). */
        static Shape of (double fc, double fw) noexcept;

        double wc, wc2, a, b, a2, b2, ab, ab_2;
    };

    /** bilinear, when given, holds the images of analog's roots as BilinearImages gives them. */
    BandPassTransform (double fc, double fw, LayoutBase& digital, const LayoutBase& analog,
                       const complex_t* bilinear = nullptr) noexcept;

    /** Maps analog's roots with the constants shape (Shape::of gives them) and leaves the
        normal point of digital to the caller. */
    BandPassTransform (const Shape& shape, LayoutBase& digital, const LayoutBase& analog,
                       const complex_t* bilinear) noexcept;

    /** Most roots one call of the batch transform takes. */
    static constexpr int maxBatch = 32;

    /** The two digital roots of one analog root. */
    RootPair transform (const complex_t& c) const noexcept;

    /** The digital roots of count (at most maxBatch) analog roots; the same values as one call
        per root. */
    void transform (const complex_t* roots, RootPair* images, int count) const noexcept;

    /** The digital roots of count (at most maxBatch) finite analog roots from their bilinear
        images; the same values as transform. */
    void transformImages (const complex_t* bilinear, RootPair* images, int count) const noexcept;

private:
    Shape shape;
};

/** Band-stop transformation around the centre fc with the width fw (both divided by the
    sample rate); every analog pole becomes two digital poles. */
class BandStopTransform
{
public:
    /** bilinear, when given, holds the images of analog's roots as BilinearImages gives them. */
    BandStopTransform (double fc, double fw, LayoutBase& digital, const LayoutBase& analog,
                       const complex_t* bilinear = nullptr) noexcept;

    /** Most roots one call of the batch transform takes. */
    static constexpr int maxBatch = 32;

    /** The two digital roots of one analog root. */
    RootPair transform (const complex_t& c) const noexcept;

    /** The digital roots of count (at most maxBatch) analog roots; the same values as one call
        per root. */
    void transform (const complex_t* roots, RootPair* images, int count) const noexcept;

    /** The digital roots of count (at most maxBatch) finite analog roots from their bilinear
        images; the same values as transform. */
    void transformImages (const complex_t* bilinear, RootPair* images, int count) const noexcept;

private:
    double wc2, wc, a, b, a2, b2;
};

/** The cascade of a pole-family design followed by its digital layout. Used by the thread
    that sets the design's parameters and processes its audio. */
class PoleFilterBase2 : public Cascade
{
public:
    PoleFilterBase2 (BiquadBase* stageStorage, int maxStages, PoleZeroPair* digitalStorage,
                     int maxDigitalPoles) noexcept
        : Cascade (stageStorage, maxStages), digital (digitalStorage, maxDigitalPoles)
    {
    }

    /** Copies of the digital layout's entries in use; allocates (for display). */
    std::vector<PoleZeroPair> getPoleZeros() const;

    const LayoutBase& getDigitalLayout() const noexcept { return digital; }

protected:
    LayoutBase digital;
};

/** The storage and structure every pole-family design shares: the cascade and digital layout,
    the analog prototype (a LayoutBase with its cache) and fixed storage for both layouts and
    the stages. Nothing allocates. */
template <class Prototype, int MaxAnalogPoles, int MaxDigitalPoles>
class PoleZeroDesign : public PoleFilterBase2
{
public:
    static constexpr int maxStages = (MaxDigitalPoles + 1) / 2;
    static constexpr int maxAnalogPoles = MaxAnalogPoles;

    /** Per-channel state of the cascade over a state form. */
    template <class StateType> using State = typename CascadeStages<maxStages>::template State<StateType>;

    PoleZeroDesign() noexcept
        : PoleFilterBase2 (stageStorage, maxStages, digitalEntries, MaxDigitalPoles),
          prototype (analogEntries, MaxAnalogPoles), bilinear (bilinearStorage, analogEntryCount)
    {
    }

    const Prototype& getPrototype() const noexcept { return prototype; }

protected:
    /** The last steps of a setup: one transformation of the prototype with the frequency
        params[2] (and the bandwidth params[3]) divided by the rate params[0], then the cascade. */
    void finishLowPass (const Params& params) noexcept
    {
        LowPassTransform (params[2] / params[0], this->digital, prototype);
        this->setLayoutBalanced (this->digital);
    }

    void finishHighPass (const Params& params) noexcept
    {
        HighPassTransform (params[2] / params[0], this->digital, prototype);
        this->setLayoutBalanced (this->digital);
    }

    void finishBandPass (const Params& params) noexcept
    {
        BandPassTransform (params[2] / params[0], params[3] / params[0], this->digital, prototype,
                           bilinear.of (prototype));
        this->setLayoutBalanced (this->digital);
    }

    void finishBandStop (const Params& params) noexcept
    {
        BandStopTransform (params[2] / params[0], params[3] / params[0], this->digital, prototype,
                           bilinear.of (prototype));
        this->setLayoutBalanced (this->digital);
    }

    /** Band pass, then unit gain at Nyquist (centre below a quarter of the rate) or at DC. The
        band's constants are kept while centre and width stay the same. */
    void finishBandShelf (const Params& params) noexcept
    {
        const double fc = params[2] / params[0];
        const double fw = params[3] / params[0];
        if (!(fc == shelfCentre && fw == shelfWidth))
        {
            shelfShape = BandPassTransform::Shape::of (fc, fw);
            shelfCentre = fc;
            shelfWidth = fw;
        }
        BandPassTransform (shelfShape, this->digital, prototype, bilinear.of (prototype));
        this->digital.setNormalPoint (fc < 0.25 ? pi : 0.0, 1.0);
        this->setLayoutBalanced (this->digital);
    }

    Prototype prototype;

private:
    static constexpr int analogEntryCount = (MaxAnalogPoles + 1) / 2;

    BiquadBase stageStorage[static_cast<std::size_t> (maxStages)]{};
    PoleZeroPair analogEntries[static_cast<std::size_t> (analogEntryCount)]{};
    complex_t bilinearStorage[static_cast<std::size_t> (2 * analogEntryCount)]{};
    BilinearImages bilinear;
    BandPassTransform::Shape shelfShape{};
    double shelfCentre = -1.0; // the band shelfShape holds; none while negative
    double shelfWidth = -1.0;
    PoleZeroPair digitalEntries[static_cast<std::size_t> ((MaxDigitalPoles + 1) / 2)]{};
};

namespace PoleDesign
{
/** Order from its parameter value: truncation toward zero; NaN and values beyond the int range
    give -1. */
inline int orderOf (double value) noexcept
{
    if (!(value > -2147483648.0 && value < 2147483648.0))
        return -1;
    return static_cast<int> (value);
}

/** True when the first count values are finite, the sample rate and the frequency are positive,
    and (for band designs, withBandwidth) the bandwidth at index 3 too. Designs keep their
    previous coefficients otherwise. */
inline bool inputsUsable (const Params& params, int count, bool withBandwidth) noexcept
{
    for (int i = 0; i < count; ++i)
        if (!std::isfinite (params[i]))
            return false;
    return params[0] > 0.0 && params[2] > 0.0 && (!withBandwidth || params[3] > 0.0);
}

/** inputsUsable, and the order from params[1] (written to order) within 0 to MaxOrder. */
template <int MaxOrder>
bool usableWithOrder (const Params& params, int count, bool withBandwidth, int& order) noexcept
{
    order = orderOf (params[1]);
    return inputsUsable (params, count, withBandwidth) && order >= 0 && order <= MaxOrder;
}

/** Designs a prototype that takes only the order and a workspace, building the workspace (of
    type Workspace) only when the order differs from the cached one; false when the design
    fails. */
template <class Workspace, class Prototype>
bool designWithWorkspace (Prototype& prototype, int order) noexcept
{
    if (order == prototype.cachedOrder)
        return true;
    Workspace workspace;
    return prototype.design (order, &workspace);
}

/** The parameters every pole-family design starts with: sample rate, order, the cutoff (the
    centre for band designs, band) and for band designs the bandwidth at index 3; other indexes
    give an empty ParamInfo. */
template <int MaxOrder> ParamInfo leadingInfo (int index, bool band)
{
    switch (index)
    {
    case 0:
        return ParamInfo::sampleRate();
    case 1:
        return ParamInfo::order (MaxOrder);
    case 2:
        return band ? ParamInfo::centerFrequency() : ParamInfo::cutoffFrequency();
    case 3:
        return band ? ParamInfo::bandwidthHz() : ParamInfo();
    default:
        return ParamInfo();
    }
}
} // namespace PoleDesign
} // namespace Dsp
