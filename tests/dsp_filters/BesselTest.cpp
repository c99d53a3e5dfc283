#include "dsp_filters/Bessel.h"

#include "FilterTestHelpers.h"
#include "PoleTestHelpers.h"
#include "reference/PrototypeReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace BD = Dsp::Bessel::Design;

namespace
{
// The poles come from the power-basis coefficients in double precision, whose condition number
// grows about fourfold per order (8e12 at order 25): no root search on them can do better
// than the rounding unit times that number, so the tolerance follows it.
TEST (Bessel, PrototypePolesMatchReference)
{
    constexpr double roundingUnit = 2.220446049250313e-16;
    for (int order = 1; order <= 25; ++order)
    {
        BD::LowPass<25> lp;
        lp.setup (dsptest::params ({44100, double (order), 1000}));
        const auto& proto = lp.getPrototype();
        ASSERT_EQ (proto.getPoleCount(), order);
        const double relative = 4.0 * roundingUnit * reference::besselPoleCondition[order - 1];
        for (int i = 0; i < (order + 1) / 2; ++i)
        {
            const auto expected = reference::besselPoles[order - 1][i];
            EXPECT_LE (std::abs (proto[i].poles.first - expected), relative * std::abs (expected))
                << "order " << order << " pole " << i;
        }
    }
}

TEST (Bessel, HalfPowerPointsAndGroupDelay)
{
    struct Case
    {
        int order;
        double halfPowerHz;
        const char* name;
    };
    const Case cases[] = {
        {1, 1000, "order 1"}, {2, 1359.7, "order 2"}, {4, 2101.7, "order 4"}, {25, 5512.6, "order 25"}};
    for (const auto& c : cases)
    {
        BD::LowPass<25> lp;
        lp.setup (dsptest::params ({44100, double (c.order), 1000}));
        EXPECT_NEAR (dsptest::decibels (std::abs (lp.response (c.halfPowerHz / 44100))), -3.0103, 0.01)
            << c.name;
        EXPECT_NEAR (std::abs (lp.response (0.0)), 1.0, 1e-12) << c.name;
        // Group delay at DC from the phase slope: 1 / (2 tan (pi fc / fs)) samples.
        const double df = 1e-6;
        const double delay = -std::arg (lp.response (df)) / (Dsp::doublePi * df);
        EXPECT_NEAR (delay, 7.0069, 1e-3) << c.name;
    }
}

TEST (Bessel, IdentityStagesAndCache)
{
    Dsp::FilterDesign<BD::LowShelf<25>, 1, Dsp::DirectFormII> shelf;
    EXPECT_EQ (shelf.getName(), "Bessel Low Shelf");
    EXPECT_EQ (shelf.getKind(), Dsp::DesignKind::LowShelf);
    EXPECT_EQ (shelf.getParamInfo (3).getId(), Dsp::ParamIdent::Gain);
    EXPECT_EQ (shelf.getParamInfo (1).getMax(), 25.0);
    Dsp::FilterDesign<BD::BandPass<25>, 1, Dsp::DirectFormII> bp;
    EXPECT_EQ (bp.getKind(), Dsp::DesignKind::HighPass);
    bp.setParams (dsptest::params ({44100, 25, 1000, 300}));
    EXPECT_EQ (bp.getDesign().getNumStages(), 25);

    BD::LowPass<25> lp;
    lp.setup (dsptest::params ({44100, 2.9, 1000}));
    EXPECT_EQ (lp.getPrototype().getPoleCount(), 2);
    lp.setup (dsptest::params ({44100, 25, 1000}));
    EXPECT_EQ (lp.getNumStages(), 13);
}
} // namespace

namespace
{
// A gain glide of the Bessel low shelf moves the gain in steps of glideStepSamples samples
// while the frequency still moves at every sample: the wrapper's output equals an independent
// loop that holds the gain, and differs from one that moves it at every sample.
TEST (Bessel, ShelfGainGlideStepsEvery32Samples)
{
    constexpr int length = 128;
    const Dsp::Params from = dsptest::params ({44100, 6, 800, -12});
    const Dsp::Params to = dsptest::params ({44100, 6, 1600, 12});
    const auto input = dsptest::noise (length, 7);

    Dsp::SmoothedFilterDesign<BD::LowShelf<25>, 1, Dsp::DirectFormI> smoothed (length);
    smoothed.setParams (from);
    std::vector<double> out = input;
    double* channels[] = {out.data()};
    smoothed.setParams (to);
    smoothed.process (length, channels);

    auto reference = [&] (bool stepped)
    {
        std::vector<double> ref = input;
        auto shelf = std::make_unique<BD::LowShelf<25>>();
        BD::LowShelf<25>::State<Dsp::DirectFormI> state;
        Dsp::Params values = from, step;
        for (int k = 0; k < 4; ++k)
            step[k] = (to[k] - from[k]) * (1.0 / length);
        double heldGain = from[3];
        for (int j = 0; j < length; ++j)
        {
            for (int k = 0; k < 4; ++k)
                values[k] += step[k];
            if (!stepped || j % Dsp::glideStepSamples == 0)
                heldGain = values[3];
            Dsp::Params used = values;
            used[3] = heldGain;
            shelf->setup (used);
            shelf->process (1, ref.data() + j, state);
        }
        return ref;
    };
    const auto steppedRef = reference (true);
    const auto smoothRef = reference (false);
    double steppedDiff = 0.0, smoothDiff = 0.0;
    for (int j = 0; j < length; ++j)
    {
        steppedDiff = std::fmax (steppedDiff, std::abs (out[static_cast<std::size_t> (j)] -
                                                        steppedRef[static_cast<std::size_t> (j)]));
        smoothDiff = std::fmax (smoothDiff, std::abs (out[static_cast<std::size_t> (j)] -
                                                      smoothRef[static_cast<std::size_t> (j)]));
    }
    EXPECT_EQ (steppedDiff, 0.0);
    EXPECT_GT (smoothDiff, 1e-6);
}
} // namespace
