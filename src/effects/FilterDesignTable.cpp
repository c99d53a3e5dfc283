/*
 * Turns a family and type number into a filter design by looking up a factory function in a table.
 * Each filled entry is an instance of one template, which builds the shadow and the installed form
 * from the same design class. Lookups share one range check, and a null entry marks a pair without
 * a design. The menus are separate lists whose item ids are the table's type numbers, so menus and
 * table must be changed together.
 */
#include "effects/FilterDesignTable.h"

#include "dsp_filters/Bessel.h"
#include "dsp_filters/Butterworth.h"
#include "dsp_filters/ChebyshevI.h"
#include "dsp_filters/ChebyshevII.h"
#include "dsp_filters/Custom.h"
#include "dsp_filters/Elliptic.h"
#include "dsp_filters/FilterDesign.h"
#include "dsp_filters/Legendre.h"
#include "dsp_filters/RBJ.h"

#include <array>

namespace FilterDesignTable
{
namespace
{
using Maker = DesignPair (*) (int);

// Both forms use the design class D but differ in channels and structure; the caller gets them as
// base class pointers. transitionSamples reaches only the installed form, as the shadow does not
// glide.
template <class D> DesignPair makePair (int transitionSamples)
{
    DesignPair pair;
    pair.shadow = std::make_unique<Dsp::FilterDesign<D, 1, Dsp::DirectFormII>>();
    pair.installed = std::make_unique<Dsp::SmoothedFilterDesign<D, 2, Dsp::DirectFormI>> (transitionSamples);
    // Only the shadow gets values here; FilterDesignHandOver::install later copies them to the
    // installed form in one call.
    pair.shadow->setParams (pair.shadow->defaultParams());
    return pair;
}

// Width of every row; a shorter braced list would leave its tail null, which reads as no design.
constexpr int numTypes = 9;
using Row = std::array<Maker, numTypes>;

namespace RBJ = Dsp::RBJ::Design;
namespace BW = Dsp::Butterworth::Design;
namespace C1 = Dsp::ChebyshevI::Design;
namespace C2 = Dsp::ChebyshevII::Design;
namespace EL = Dsp::Elliptic::Design;
namespace BE = Dsp::Bessel::Design;
namespace LE = Dsp::Legendre::Design;
namespace CU = Dsp::Custom::Design;

/** makers[family - 1][type - 1]; null where the pair has no design. */
const std::array<Row, numFamilies> makers = {{
    {makePair<RBJ::LowPass>, makePair<RBJ::HighPass>, makePair<RBJ::BandPass1>, makePair<RBJ::BandPass2>,
     makePair<RBJ::BandStop>, makePair<RBJ::LowShelf>, makePair<RBJ::HighShelf>, makePair<RBJ::BandShelf>,
     makePair<RBJ::AllPass>},
    {makePair<BW::LowPass<50>>, makePair<BW::HighPass<50>>, nullptr, makePair<BW::BandPass<50>>,
     makePair<BW::BandStop<50>>, makePair<BW::LowShelf<50>>, makePair<BW::HighShelf<50>>,
     makePair<BW::BandShelf<50>>, nullptr},
    {makePair<C1::LowPass<50>>, makePair<C1::HighPass<50>>, nullptr, makePair<C1::BandPass<50>>,
     makePair<C1::BandStop<50>>, makePair<C1::LowShelf<50>>, makePair<C1::HighShelf<50>>,
     makePair<C1::BandShelf<50>>, nullptr},
    {makePair<C2::LowPass<50>>, makePair<C2::HighPass<50>>, nullptr, makePair<C2::BandPass<50>>,
     makePair<C2::BandStop<50>>, makePair<C2::LowShelf<50>>, makePair<C2::HighShelf<50>>,
     makePair<C2::BandShelf<50>>, nullptr},
    {makePair<EL::LowPass<50>>, makePair<EL::HighPass<50>>, nullptr, makePair<EL::BandPass<50>>,
     makePair<EL::BandStop<50>>, nullptr, nullptr, nullptr, nullptr},
    {makePair<BE::LowPass<25>>, makePair<BE::HighPass<25>>, nullptr, makePair<BE::BandPass<25>>,
     makePair<BE::BandStop<25>>, makePair<BE::LowShelf<25>>, nullptr, nullptr, nullptr},
    {makePair<LE::LowPass<25>>, makePair<LE::HighPass<25>>, nullptr, makePair<LE::BandPass<25>>,
     makePair<LE::BandStop<25>>, nullptr, nullptr, nullptr, nullptr},
    {makePair<CU::TwoPole>, makePair<CU::OnePole>, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr},
}};

constexpr const char* familyNames[numFamilies] = {"RBJ Biquad", "Butterworth", "Chebyshev I", "Chebyshev II",
                                                  "Elliptic",   "Bessel",      "Legendre",    "Custom"};

constexpr TypeItem rbjMenu[] = {{1, "Low Pass"},    {2, "High Pass"},  {3, "Band Pass 1"},
                                {4, "Band Pass 2"}, {5, "Band Stop"},  {6, "Low Shelf"},
                                {7, "High Shelf"},  {8, "Band Shelf"}, {9, "All Pass"}};
// Skips 3 because that column is null for families 2 to 4, whose single band pass is type 4.
constexpr TypeItem shelvingMenu[] = {{1, "Low Pass"},  {2, "High Pass"},  {4, "Band Pass"}, {5, "Band Stop"},
                                     {6, "Low Shelf"}, {7, "High Shelf"}, {8, "Band Shelf"}};
// Leaves out the shelves, which Elliptic and Legendre lack; Bessel has only the low one.
constexpr TypeItem passMenu[] = {{1, "Low Pass"}, {2, "High Pass"}, {4, "Band Pass"}, {5, "Band Stop"}};
constexpr TypeItem customMenu[] = {{1, "Two-Pole"}, {2, "One-Pole"}};

// Both numbers count from 1, so the range is checked before 1 is subtracted. Family 2 with type 4
// reads makers[1][3], the Butterworth band pass; family 5 with type 6 reads makers[4][5], which is
// null.
Maker makerFor (int family, int type) noexcept
{
    if (family < 1 || family > numFamilies || type < 1 || type > numTypes)
        return nullptr;
    return makers[(size_t)(family - 1)][(size_t)(type - 1)];
}
} // namespace

const char* familyName (int family) noexcept
{
    return family >= 1 && family <= numFamilies ? familyNames[family - 1] : nullptr;
}

// The spans view constant arrays with static storage, so callers may keep them.
std::span<const TypeItem> typeMenu (int family) noexcept
{
    switch (family)
    {
    case 1:
        return rbjMenu;
    case 2:
    case 3:
    case 4:
        return shelvingMenu;
    case 5:
    case 6:
    case 7:
        return passMenu;
    case 8:
        return customMenu;
    default:
        return {};
    }
}

bool hasDesign (int family, int type) noexcept
{
    return makerFor (family, type) != nullptr;
}

// Numbers outside the table and a null entry end the same way, in an empty DesignPair that tests
// false.
DesignPair create (int family, int type, int transitionSamples)
{
    const auto maker = makerFor (family, type);
    return maker != nullptr ? maker (transitionSamples) : DesignPair{};
}

DesignPair createOrderTwoShelf (Dsp::DesignKind kind, int transitionSamples)
{
    switch (kind)
    {
    case Dsp::DesignKind::LowShelf:
        return makePair<BW::LowShelf<2>> (transitionSamples);
    case Dsp::DesignKind::HighShelf:
        return makePair<BW::HighShelf<2>> (transitionSamples);
    case Dsp::DesignKind::BandShelf:
        return makePair<BW::BandShelf<2>> (transitionSamples);
    case Dsp::DesignKind::LowPass:
    case Dsp::DesignKind::HighPass:
    case Dsp::DesignKind::BandPass:
    case Dsp::DesignKind::BandStop:
    case Dsp::DesignKind::Other:
        break;
    }
    // Not a shelf, or a number outside the kinds.
    return {};
}
} // namespace FilterDesignTable
