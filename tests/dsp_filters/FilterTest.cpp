#include "dsp_filters/Custom.h"
#include "dsp_filters/FilterDesign.h"
#include "dsp_filters/RBJ.h"

#include "FilterTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

using Dsp::ParamIdent;
using Dsp::ParamInfo;

namespace
{
// Stand-ins with the parameter lists of an order-50 low-pass and an order-25 band-pass; they
// count their designs and remember the last values.
struct CountingDesign : Dsp::BiquadBase
{
    // Records the call and leaves the coefficients alone, so these designs serve for parameter
    // tests and not for filtering.
    void setup (const Dsp::Params& p) noexcept
    {
        ++setups;
        last = p;
    }
    int setups = 0;
    Dsp::Params last;
};

struct LowPass50 : CountingDesign
{
    static constexpr Dsp::DesignKind kind = Dsp::DesignKind::LowPass;
    static constexpr const char* name = "Test Low Pass";
    static constexpr int numParams = 3;
    static ParamInfo getParamInfo (int index)
    {
        switch (index)
        {
        case 0:
            return ParamInfo::sampleRate();
        case 1:
            return ParamInfo::order (50);
        case 2:
            return ParamInfo::cutoffFrequency();
        default:
            // The default constructor throws, so this branch is the range check and never returns
            // an entry.
            return ParamInfo();
        }
    }
};

struct BandPass25 : CountingDesign
{
    static constexpr Dsp::DesignKind kind = Dsp::DesignKind::HighPass;
    static constexpr const char* name = "Test Band Pass";
    static constexpr int numParams = 4;
    static ParamInfo getParamInfo (int index)
    {
        switch (index)
        {
        case 0:
            return ParamInfo::sampleRate();
        case 1:
            // The lower maximum of 25, against 50 in the low pass, is what makes the clamping of a
            // copied order visible.
            return ParamInfo::order (25);
        case 2:
            return ParamInfo::centerFrequency();
        case 3:
            return ParamInfo::bandwidthHz();
        default:
            return ParamInfo();
        }
    }
};

template <class D> using Plain = Dsp::FilterDesign<D, 1, Dsp::DirectFormII>;

// True only for the expected error text. No exception, or a logic_error with another message,
// gives false; an exception of an unrelated type passes through to the test.
bool throwsInvalidUsage (const Dsp::Filter& f, int index)
{
    try
    {
        f.getParamInfo (index);
    }
    catch (const std::logic_error& e)
    {
        return std::string (e.what()) == "invalid usage of ParamInfo";
    }
    return false;
}
} // namespace

TEST (Filter, ParamInfoOutsideTheListThrowsInEveryWrapperForm)
{
    std::unique_ptr<Dsp::Filter> filters[] = {
        std::make_unique<Plain<Dsp::RBJ::Design::LowPass>>(),
        std::make_unique<Dsp::SmoothedFilterDesign<Dsp::RBJ::Design::LowShelf, 2, Dsp::DirectFormI>> (1024),
        std::make_unique<Dsp::SmoothedFilterDesign<Dsp::Custom::Design::TwoPole, 1, Dsp::DirectFormI>> (50),
        std::make_unique<Plain<Dsp::Custom::Design::OnePole>>(),
    };
    for (const auto& f : filters)
    {
        // Index 7 is still a valid slot in the value set but no described parameter of these
        // filters; 8 lies just past the set.
        for (int index : {f->getNumParams(), 7, 8, -1, -100})
            EXPECT_TRUE (throwsInvalidUsage (*f, index)) << f->getName() << " index " << index;
        for (int i = 0; i < f->getNumParams(); ++i)
            EXPECT_NO_THROW (f->getParamInfo (i)) << f->getName() << " index " << i;
    }
}

TEST (Filter, CopyFromNullSetsDefaultsAndDesignsOnce)
{
    Plain<BandPass25> filter;
    filter.copyParamsFrom (nullptr);
    const auto expected = dsptest::params ({44100, 2, 2000, 1720});
    EXPECT_EQ (filter.getParams(), expected);
    // One design for the whole copy, not one for each parameter.
    EXPECT_EQ (filter.getDesign().setups, 1);
    EXPECT_EQ (filter.getDesign().last, expected);
    EXPECT_EQ (filter.defaultParams(), expected);
}

TEST (Filter, CopyCarriesMatchingIdentifiersClampedToTheOwnRange)
{
    Plain<LowPass50> source;
    source.setParams (dsptest::params ({48000, 40, 5000}));

    Plain<BandPass25> target;
    target.copyParamsFrom (&source);
    // The rate 48000 and frequency 5000 carry over, order 40 is cut to the target's 25, and the
    // bandwidth, which the source lacks, takes its default of 1720.
    EXPECT_EQ (target.getParams(), dsptest::params ({48000, 25, 5000, 1720}));
    EXPECT_EQ (target.getDesign().setups, 1);
    EXPECT_EQ (source.getParams(), dsptest::params ({48000, 40, 5000})) << "the source is only read";

    struct Case
    {
        double in, expected;
        const char* name;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {100000, 22040, "frequency above the range"},
        {1, 10, "frequency below the range"},
        {300, 300, "frequency inside"},
    };
    for (const auto& c : cases)
    {
        source.setParam (2, c.in);
        target.copyParamsFrom (&source);
        EXPECT_NEAR (target.getParams()[2], c.expected, 1e-8) << c.name;
    }
    // Comparisons with NaN are false, so neither limit replaces it. Callers cannot count on the
    // copy to remove a NaN.
    source.setParam (2, nan);
    target.copyParamsFrom (&source);
    EXPECT_TRUE (std::isnan (target.getParams()[2])) << "a NaN passes the clamp";
}

TEST (Filter, OctaveAndHertzBandwidthsDoNotTravel)
{
    Plain<Dsp::RBJ::Design::BandPass2> octaves;
    octaves.setParams (dsptest::params ({44100, 800, 3}));
    Plain<BandPass25> hertz;
    hertz.copyParamsFrom (&octaves);
    // Both bandwidths carry the label "BW", but their identifiers differ. If the 3 octaves were
    // taken as hertz, the result would be 10, the lower limit, instead of the default 1720.
    EXPECT_EQ (hertz.getParams(), dsptest::params ({44100, 2, 800, 1720}));
}

TEST (Filter, FindAndSetByIdentSearchFromTheLastParameter)
{
    Plain<Dsp::RBJ::Design::BandShelf> shelf;
    shelf.copyParamsFrom (nullptr);
    // Positions in the band shelf are rate 0, frequency 1, gain 2 and bandwidth 3; an identifier
    // that is not in the list gives -1.
    EXPECT_EQ (shelf.findParamIndex (ParamIdent::Gain), 2);
    EXPECT_EQ (shelf.findParamIndex (ParamIdent::BandwidthOctaves), 3);
    EXPECT_EQ (shelf.findParamIndex (ParamIdent::SampleRate), 0);
    EXPECT_EQ (shelf.findParamIndex (ParamIdent::Order), -1);

    Plain<LowPass50> lowPass;
    lowPass.copyParamsFrom (nullptr);
    EXPECT_EQ (lowPass.findParamIndex (ParamIdent::Gain), -1);
    const auto before = lowPass.getParams();
    lowPass.setParamByIdent (ParamIdent::Gain, 3.0);
    EXPECT_EQ (lowPass.getParams(), before);
    // The count is still the 1 from copyParamsFrom(): an unknown identifier must not cost a
    // redesign.
    EXPECT_EQ (lowPass.getDesign().setups, 1) << "nothing matched, nothing designed";

    lowPass.setParamByIdent (ParamIdent::Frequency, 1234.0);
    EXPECT_EQ (lowPass.getParams()[2], 1234.0);
    EXPECT_EQ (lowPass.getDesign().setups, 2);
    EXPECT_EQ (lowPass.getDesign().last[2], 1234.0);
}

TEST (Filter, SetParamIgnoresAnIndexOutsideTheValueSet)
{
    Plain<LowPass50> filter;
    filter.copyParamsFrom (nullptr);
    const auto before = filter.getParams();
    // The value set has eight slots, 0 to 7, so 8 and -1 are the nearest indices outside it. They
    // are ignored without an exception, unlike in getParamInfo().
    filter.setParam (8, 1.0);
    filter.setParam (-1, 1.0);
    EXPECT_EQ (filter.getParams(), before);
    // Slot 7 is accepted although this design describes only three parameters.
    filter.setParam (7, 5.0);
    EXPECT_EQ (filter.getParams()[7], 5.0) << "unused values are carried along";
}
