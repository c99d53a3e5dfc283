/*
 * Tests what the design wrapper adds around a design: channel states, reset, and the offer of a
 * stereo run. A run hands out the section and the channel states so that a caller can filter
 * outside process(). The tests therefore check when it may be offered, and that run and process()
 * can follow each other on the same signal. Filters get their parameters first, since the section
 * comes from them.
 */
#include "dsp_filters/Butterworth.h"
#include "dsp_filters/Custom.h"
#include "dsp_filters/RBJ.h"

#include "FilterTestHelpers.h"

#include <gtest/gtest.h>

#include <vector>

namespace RD = Dsp::RBJ::Design;

TEST (FilterDesign, ResetClearsEveryChannelAndKeepsTheGuards)
{
    Dsp::FilterDesign<RD::LowPass, 2, Dsp::DirectFormI> f;
    f.copyParamsFrom (nullptr);
    std::vector<double> left (3, 0.7), right (3, -0.2);
    double* channels[] = {left.data(), right.data()};
    // The odd count matters. The guard changes sign with each sample, so after an even count a
    // continued guard and a restarted one would look the same.
    f.process (3, channels); // three samples: both guards now negated
    f.reset();

    std::vector<double> a (1, 0.0), b (1, 0.0);
    double* silence[] = {a.data(), b.data()};
    // With silent input and cleared history the guard is all that can reach the output; any
    // remaining history would show up as a difference.
    f.process (1, silence);
    EXPECT_EQ (a[0], Dsp::denormalGuard) << "history cleared, guard continued";
    EXPECT_EQ (b[0], Dsp::denormalGuard);
}

TEST (FilterDesign, EveryChannelIsFilteredWithItsOwnHistory)
{
    Dsp::FilterDesign<Dsp::Custom::Design::OnePole, 2, Dsp::DirectFormI> stereo;
    Dsp::FilterDesign<Dsp::Custom::Design::OnePole, 1, Dsp::DirectFormI> mono;
    stereo.copyParamsFrom (nullptr);
    mono.copyParamsFrom (nullptr);
    EXPECT_EQ (stereo.getNumChannels(), 2);
    EXPECT_EQ (mono.getNumChannels(), 1);

    const auto input = dsptest::noise (200);
    auto left = input, right = dsptest::noise (200, 99u), single = input;
    double* both[] = {left.data(), right.data()};
    double* one[] = {single.data()};
    stereo.process (200, both);
    mono.process (200, one);
    // Exact equality with the one-channel filter shows that the different signal on the right
    // leaves no trace in the left.
    EXPECT_EQ (left, single);
    EXPECT_NE (right, single);
}

// Only a two-channel single section in direct form I, not gliding, offers its section and
// states; the run then filters with the design's own states.
TEST (FilterDesign, StereoBiquadRunOnlyForASteadyTwoChannelSectionInFormI)
{
    // Apart from the first, each filter misses one condition for the run: channel count, form,
    // single section, or steady coefficients.
    Dsp::FilterDesign<RD::LowPass, 2, Dsp::DirectFormI> plain;
    Dsp::FilterDesign<RD::LowPass, 1, Dsp::DirectFormI> mono;
    Dsp::FilterDesign<RD::LowPass, 1, Dsp::DirectFormII> formII;
    Dsp::FilterDesign<Dsp::Butterworth::Design::LowPass<50>, 2, Dsp::DirectFormI> cascade;
    Dsp::SmoothedFilterDesign<RD::HighPass, 2, Dsp::DirectFormI> gliding (64);
    for (Dsp::Filter* f : std::initializer_list<Dsp::Filter*>{&plain, &mono, &formII, &cascade, &gliding})
        f->copyParamsFrom (nullptr);
    gliding.setParam (1, 2000.0); // a glide of 64 samples

    struct Case
    {
        Dsp::Filter* filter;
        bool offered;
        const char* name;
    };
    const Case cases[] = {{&plain, true, "two-channel section"},
                          {&mono, false, "one channel"},
                          {&formII, false, "direct form II"},
                          {&cascade, false, "a cascade"},
                          {&gliding, false, "a glide under way"}};
    for (const auto& c : cases)
    {
        // A new run for each case, so a section pointer from an accepted filter cannot carry over
        // to a refused one.
        Dsp::StereoBiquadRun run;
        EXPECT_EQ (c.filter->getStereoBiquadRun (run), c.offered) << c.name;
        EXPECT_EQ (run.section != nullptr, c.offered) << c.name;
    }

    std::vector<float> left (64, 0.5f), right (64, -0.25f);
    float* channels[] = {left.data(), right.data()};
    // Exactly the glide length, after which the same filter must make the offer it refused above.
    gliding.process (64, channels);
    Dsp::StereoBiquadRun run;
    ASSERT_TRUE (gliding.getStereoBiquadRun (run)) << "the glide is over";

    // Compares addresses: the run points into the filter's design rather than at a copy, so the
    // filter must outlive the run.
    EXPECT_EQ (run.section, &static_cast<const Dsp::BiquadBase&> (gliding.getDesign()));

    // The run filters with the design's own histories: its process continues from them.
    Dsp::FilterDesign<RD::HighPass, 2, Dsp::DirectFormI> viaProcess, viaRun;
    viaProcess.setParams (gliding.getParams());
    viaRun.setParams (gliding.getParams());
    ASSERT_TRUE (viaRun.getStereoBiquadRun (run));
    const auto input = dsptest::noise (64, 9u);
    std::vector<float> a (input.begin(), input.end()), b = a, c = a, d = a;
    float* first[] = {a.data(), b.data()};
    // The second half starts at sample 32, where the run stops.
    float* second[] = {c.data() + 32, d.data() + 32};
    viaProcess.process (64, first);
    // Input and output pointers are the same, so this also filters in place.
    Dsp::BiquadBase::processStereoInto (run, 32, c.data(), d.data(), c.data(), d.data());
    viaRun.process (32, second);
    for (std::size_t i = 0; i < 64; ++i)
    {
        // The index of a mismatch helps: below 32 the run itself differs, from 32 on the histories
        // were not handed over to process().
        ASSERT_NEAR (c[i], a[i], 1e-6f) << "left " << i;
        ASSERT_NEAR (d[i], b[i], 1e-6f) << "right " << i;
    }
}
