/*
 * Checks over many parameter sets that pole-based filter designs stay stable. Type lists name the
 * designs, and forEachDesign runs a templated lambda once per listed type, so one test body serves
 * a whole family. One test walks a parameter grid and looks at pole radii and zeros, one changes
 * parameters at random between blocks of noise, and one sweeps centre and width of the band
 * designs. Within a design the same object is set up repeatedly, so a parameter set is reached
 * from the one before it, not from a fresh object.
 */
#include "dsp_filters/Bessel.h"
#include "dsp_filters/Butterworth.h"
#include "dsp_filters/ChebyshevI.h"
#include "dsp_filters/ChebyshevII.h"
#include "dsp_filters/Elliptic.h"
#include "dsp_filters/Legendre.h"

#include "FilterTestHelpers.h"
#include "PoleTestHelpers.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
namespace B = Dsp::Butterworth::Design;
namespace C1 = Dsp::ChebyshevI::Design;
namespace C2 = Dsp::ChebyshevII::Design;
namespace E = Dsp::Elliptic::Design;
namespace Be = Dsp::Bessel::Design;
namespace L = Dsp::Legendre::Design;

// Holds no data. An object of this type exists only so that forEachDesign can deduce the pack D
// from its argument.
template <class... D> struct DesignList
{
};

using AllDesigns =
    DesignList<B::LowPass<50>, B::HighPass<50>, B::BandPass<50>, B::BandStop<50>, B::LowShelf<50>,
               B::HighShelf<50>, B::BandShelf<50>, B::LowShelf<2>, B::HighShelf<2>, B::BandShelf<2>,
               C1::LowPass<50>, C1::HighPass<50>, C1::BandPass<50>, C1::BandStop<50>, C1::LowShelf<50>,
               C1::HighShelf<50>, C1::BandShelf<50>, C2::LowPass<50>, C2::HighPass<50>, C2::BandPass<50>,
               C2::BandStop<50>, C2::LowShelf<50>, C2::HighShelf<50>, C2::BandShelf<50>, E::LowPass<50>,
               E::HighPass<50>, E::BandPass<50>, E::BandStop<50>, Be::LowPass<25>, Be::HighPass<25>,
               Be::BandPass<25>, Be::BandStop<25>, Be::LowShelf<25>, L::LowPass<25>, L::HighPass<25>,
               L::BandPass<25>, L::BandStop<25>>;

// The fold over the comma operator calls f in list order. The lambda takes no arguments from which
// D could be deduced, hence the explicit operator()<D> call.
template <class... D, class F> void forEachDesign (DesignList<D...>, F&& f)
{
    (f.template operator()<D>(), ...);
}

// Values of a parameter to try: its bounds, its default and two inner points.
std::vector<double> grid (const Dsp::ParamInfo& info)
{
    // Always five values. The default may coincide with one of the others, in which case that
    // point is simply visited twice.
    return {info.toNativeValue (0.0), info.toNativeValue (0.3), info.getDefault(), info.toNativeValue (0.8),
            info.toNativeValue (1.0)};
}

// Every combination of the grids of parameters 1 and up, the rate taken from rates.
template <class D>
void forEachGridPoint (const std::vector<double>& rates, const std::function<void (const Dsp::Params&)>& f)
{
    // values[k] is the grid of parameter k + 1, and index[k] below is the position reached in it.
    std::vector<std::vector<double>> values;
    for (int i = 1; i < D::numParams; ++i)
        values.push_back (grid (D::getParamInfo (i)));
    std::vector<std::size_t> index (values.size(), 0);
    // When the inner loop ends, all positions have wrapped back to 0, so the next rate starts
    // again at the first combination without a reset.
    for (double rate : rates)
        while (true)
        {
            Dsp::Params p;
            p[0] = rate;
            for (std::size_t k = 0; k < values.size(); ++k)
                p[static_cast<int> (k) + 1] = values[k][index[k]];
            f (p);
            // Counts like an odometer whose first digit turns fastest. With two grids of five,
            // positions (4, 0) become (0, 1): the first reaches 5, is reset and carries into the
            // second. Three grids give 5 * 5 * 5 = 125 points per rate.
            std::size_t k = 0;
            while (k < index.size() && ++index[k] == values[k].size())
                index[k++] = 0;
            // A carry out of the last position means every combination has been seen. The break
            // leaves only the while loop, not the loop over rates.
            if (k == index.size())
                break;
        }
}
} // namespace

TEST (PoleFamilies, EveryGridDesignHasItsPolesInsideTheUnitCircle)
{
    forEachDesign (AllDesigns{},
                   []<class D>()
                   {
                       auto filter = std::make_unique<Dsp::FilterDesign<D, 1, Dsp::DirectFormII>>();
                       int failures = 0;
                       forEachGridPoint<D> ({11025, 44100, 192000},
                                            [&] (const Dsp::Params& p)
                                            {
                                                filter->setParams (p);
                                                const double radius = dsptest::largestPoleRadius (*filter);
                                                // A NaN radius fails as well, because the comparison
                                                // is then false.
                                                bool ok = radius < 1.0;
                                                // Zeros may lie on the unit circle, so they are only
                                                // required to be finite.
                                                for (const auto& e : filter->getPoleZeros())
                                                    ok = ok && std::isfinite (std::abs (e.zeros.first)) &&
                                                         std::isfinite (std::abs (e.zeros.second));
                                                // The counter moves only for a bad point, because &&
                                                // stops at a good one. The first three bad points
                                                // are printed with their parameters, and the rest
                                                // show up only in the total checked after the walk.
                                                if (!ok && ++failures <= 3)
                                                {
                                                    std::string values;
                                                    for (int i = 0; i < D::numParams; ++i)
                                                        values += " " + std::to_string (p[i]);
                                                    ADD_FAILURE()
                                                        << D::name << ":" << values << " radius " << radius;
                                                }
                                            });
                       EXPECT_EQ (failures, 0) << D::name;
                   });
}

TEST (PoleFamilies, RandomParameterChangesOnNoiseStayBounded)
{
    forEachDesign (
        AllDesigns{},
        []<class D>()
        {
            // The fixed seed is set anew for each design, so a failure can be repeated and does
            // not depend on which designs ran before.
            std::mt19937 random (17);
            std::uniform_real_distribution<double> control (0.0, 1.0);
            // One filter runs two float channels and the other a single double channel, so both
            // sample types go through the same parameter changes.
            auto smoothed = std::make_unique<Dsp::SmoothedFilterDesign<D, 2, Dsp::DirectFormI>> (512);
            auto mono = std::make_unique<Dsp::SmoothedFilterDesign<D, 1, Dsp::DirectFormI>> (1024);
            smoothed->copyParamsFrom (nullptr);
            mono->copyParamsFrom (nullptr);
            // 48 blocks of 256 samples, 12288 in all, which the loop below uses up exactly.
            const auto noise = dsptest::noise (256 * 48, 99);
            std::vector<float> left (256), right (256);
            std::vector<double> single (256);
            double peak = 0.0;
            bool finite = true;
            for (int block = 0; block < 48; ++block)
            {
                // Starting from the current set keeps parameter 0, the rate. Everything else, the
                // order included, jumps to a new random value at each block.
                Dsp::Params p = smoothed->getParams();
                for (int i = 1; i < D::numParams; ++i)
                    p[i] = D::getParamInfo (i).toNativeValue (control (random));
                std::copy_n (noise.begin() + static_cast<std::ptrdiff_t> (block * 256), 256, left.begin());
                std::copy_n (noise.begin() + static_cast<std::ptrdiff_t> (block * 256), 256, right.begin());
                std::copy_n (noise.begin() + static_cast<std::ptrdiff_t> (block * 256), 256, single.begin());
                {
                    // The guard covers just the parameter change and the processing. The buffers
                    // are sized before the loop, and the channel pointer arrays live on the stack,
                    // so nothing in the test itself allocates inside this scope.
                    gltest::AllocationGuard guard;
                    smoothed->setParams (p);
                    mono->setParams (p);
                    float* channels[] = {left.data(), right.data()};
                    smoothed->process (256, channels);
                    double* monoChannel[] = {single.data()};
                    mono->process (256, monoChannel);
                }
                for (std::size_t i = 0; i < 256; ++i)
                {
                    finite = finite && std::isfinite (left[i]) && std::isfinite (single[i]);
                    // fmax returns the other operand when one is NaN, so a NaN never shows in
                    // peak. The separate finite flag is what catches it.
                    peak = std::fmax (peak, std::fmax (std::abs (left[i]), std::abs (single[i])));
                }
            }
            EXPECT_TRUE (finite) << D::name;
            EXPECT_LT (peak, 100.0) << D::name;
            std::printf ("%-30s peak %g\n", D::name, peak);
        });
}

namespace
{
using BandDesigns = DesignList<B::BandPass<50>, B::BandStop<50>, B::BandShelf<50>, B::BandShelf<2>,
                               C1::BandPass<50>, C1::BandStop<50>, C1::BandShelf<50>, C2::BandPass<50>,
                               C2::BandStop<50>, C2::BandShelf<50>, E::BandPass<50>, E::BandStop<50>,
                               Be::BandPass<25>, Be::BandStop<25>, L::BandPass<25>, L::BandStop<25>>;
} // namespace

TEST (PoleFamilies, EveryBandDesignKeepsItsPolesInsideForAnyCentreAndWidth)
{
    forEachDesign (BandDesigns{},
                   []<class D>()
                   {
                       auto design = std::make_unique<D>();
                       // Designs whose highest order is below 8 are tested only up to that order.
                       const int maxOrder = std::min (8, static_cast<int> (D::getParamInfo (1).getMax()));
                       // The parameters after the bandwidth (gain, ripple, attenuation ...) at their bounds,
                       // middle and default.
                       std::vector<Dsp::Params> shapes (1);
                       // Each further parameter multiplies the number of shapes by four: one gives
                       // 4 shapes, two give 16.
                       for (int i = 4; i < D::numParams; ++i)
                       {
                           const auto info = D::getParamInfo (i);
                           // The longer list is built apart, since adding to shapes during the
                           // loop over it would invalidate the iteration.
                           std::vector<Dsp::Params> next;
                           for (const auto& s : shapes)
                               for (double v : {info.toNativeValue (0.0), info.toNativeValue (0.5),
                                                info.getDefault(), info.toNativeValue (1.0)})
                               {
                                   auto p = s;
                                   p[i] = v;
                                   next.push_back (p);
                               }
                           shapes = next;
                       }
                       int failures = 0;
                       // The centres are 10 Hz times powers of 1.5, 19 values ending near 14779
                       // Hz. The band edges lie half a width either side of the centre, so a ratio
                       // of 2 puts the lower edge at DC and larger ratios push it below. Wide
                       // bands at high centres also pass Nyquist, which makes the limiting of the
                       // edges part of the test.
                       for (double rate : {44100.0, 48000.0})
                           for (int order = 1; order <= maxOrder; ++order)
                               for (double centre = 10.0; centre <= 20000.0; centre *= 1.5)
                                   for (double widthRatio : {0.5, 1.0, 1.9, 2.0, 2.1, 3.0, 4.0, 17.1})
                                       for (auto p : shapes)
                                       {
                                           // p is a copy, so the first four parameters can be
                                           // overwritten without touching shapes.
                                           p[0] = rate;
                                           p[1] = order;
                                           p[2] = centre;
                                           p[3] = widthRatio * centre;
                                           design->setup (p);
                                           double layout = 0.0;
                                           for (const auto& e : design->getPoleZeros())
                                               layout =
                                                   std::fmax (layout, std::fmax (std::abs (e.poles.first),
                                                                                 std::abs (e.poles.second)));
                                           // The radius is taken twice, from the pole layout and
                                           // from the stages, because rounding in the stage
                                           // coefficients can move a pole that is inside the
                                           // circle in the layout.
                                           const double stages = dsptest::largestStagePoleRadius (*design);
                                           // Written as a negated condition so that a NaN from the
                                           // stages counts as a failure.
                                           if (!(layout < 1.0 && stages < 1.0) && ++failures <= 3)
                                               ADD_FAILURE() << D::name << ": rate " << rate << ", order "
                                                             << order << ", centre " << centre
                                                             << " Hz, width " << p[3] << " Hz: pole radius "
                                                             << layout << ", in the stages " << stages;
                                       }
                       EXPECT_EQ (failures, 0) << D::name;
                   });
}
