/*
 * Checks the second-order filter section from loading coefficients to filtering buffers.
 * Coefficients go in raw or already divided by a0, and the tests read them back, evaluate the
 * response and the poles, or run samples through the section. The section holds only coefficients;
 * the history and the sign-flipping guard live in a separate state per channel, which the caller
 * hands to successive calls so that a signal can be cut into blocks. The processing tests build on
 * each other: single-channel output is compared with a hand-written recursion, the two-channel
 * loop with single-channel output, and the buffer-to-buffer loop with the two-channel loop.
 */
#include "dsp_filters/Biquad.h"

#include "FilterTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using Dsp::complex_t;

TEST (Biquad, LoadingKeepsA0AndDividesTheRest)
{
    Dsp::BiquadBase s;
    // Arguments run a0, a1, a2, b0, b1, b2. Dividing by a0 = 2 is exact in binary, so plain
    // equality holds: b1 is stored as 3 / 2 = 1.5 and read back as 1.5 * 2 = 3.
    ASSERT_TRUE (s.setCoefficients (2.0, 1.0, 0.5, 4.0, 3.0, 1.0));
    EXPECT_EQ (s.getA0(), 2.0);
    EXPECT_EQ (s.getNormalisedA1(), 0.5);
    EXPECT_EQ (s.getNormalisedA2(), 0.25);
    EXPECT_EQ (s.getNormalisedB0(), 2.0);
    EXPECT_EQ (s.getNormalisedB1(), 1.5);
    EXPECT_EQ (s.getNormalisedB2(), 0.5);
    EXPECT_EQ (s.getB1(), 3.0) << "read-back is unnormalised";
}

TEST (Biquad, NonFiniteCoefficientsLeaveTheSectionUnchanged)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    Dsp::BiquadBase s;
    ASSERT_TRUE (s.setNormalisedCoefficients (-0.5, 0.25, 1.0, 0.5, 0.0));
    // An a0 of zero is refused although it is finite itself, because the quotients by it are not.
    EXPECT_FALSE (s.setCoefficients (0.0, 1, 1, 1, 1, 1));
    EXPECT_FALSE (s.setCoefficients (1.0, nan, 1, 1, 1, 1));
    EXPECT_FALSE (s.setNormalisedCoefficients (0, 0, inf, 0, 0));
    // These are the values of the accepted load. The refused calls carried other values for a1 and
    // b1, so a load that stored some coefficients before finding a bad one would show here.
    EXPECT_EQ (s.getNormalisedA1(), -0.5);
    EXPECT_EQ (s.getNormalisedB1(), 0.5);
}

TEST (Biquad, GuardMakesSilenceAlternateAroundZero)
{
    Dsp::BiquadBase s; // passes its input: b0 = 1
    Dsp::BiquadBase::State<Dsp::DirectFormI> df1;
    Dsp::BiquadBase::State<Dsp::DirectFormII> df2;
    double a[4] = {}, b[4] = {};
    s.process (4, a, df1);
    s.process (4, b, df2);
    for (int i = 0; i < 4; ++i)
    {
        // The guard starts positive and changes sign before it is added, so the first output for
        // silence is negative. With zero input and a pass-through section, the guard is all that
        // reaches the output.
        const double expected = (i % 2 == 0) ? -Dsp::denormalGuard : Dsp::denormalGuard;
        EXPECT_EQ (a[i], expected) << "direct form I sample " << i;
        EXPECT_EQ (b[i], expected) << "direct form II sample " << i;
    }

    df1.reset();
    EXPECT_EQ (df1.guard, Dsp::denormalGuard) << "reset keeps the guard";
    EXPECT_EQ (df1.x1, 0.0);
}

TEST (Biquad, DirectFormsComputeTheSameRecursion)
{
    Dsp::BiquadBase s;
    // With a0 = 1.3 the quotients are rounded, which is why the loop below reads the normalised
    // coefficients from the section instead of dividing again.
    ASSERT_TRUE (s.setCoefficients (1.3, -1.1, 0.6, 0.4, 0.2, -0.3));
    const auto input = dsptest::noise (256);
    auto x1 = input, x2 = input;
    Dsp::BiquadBase::State<Dsp::DirectFormI> df1;
    Dsp::BiquadBase::State<Dsp::DirectFormII> df2;
    s.process (256, x1.data(), df1);
    s.process (256, x2.data(), df2);

    // direct form I by hand, guard included
    double xm1 = 0, xm2 = 0, ym1 = 0, ym2 = 0, g = Dsp::denormalGuard;
    for (std::size_t i = 0; i < input.size(); ++i)
    {
        g = -g;
        // Floating-point sums depend on their order, and the result is compared for exact
        // equality. The terms must therefore stay in this order, feedforward, feedback, then
        // guard, to match the section bit for bit.
        const double y = s.getNormalisedB0() * input[i] + s.getNormalisedB1() * xm1 +
                         s.getNormalisedB2() * xm2 - s.getNormalisedA1() * ym1 - s.getNormalisedA2() * ym2 +
                         g;
        // The older value has to move first; assigning xm1 or ym1 before xm2 or ym2 would lose a
        // sample of history.
        xm2 = xm1;
        xm1 = input[i];
        ym2 = ym1;
        ym1 = y;
        ASSERT_EQ (x1[i], y) << "sample " << i;
        // Form II keeps a different history and so rounds differently, hence a tolerance instead
        // of equality.
        ASSERT_NEAR (x2[i], y, 1e-6) << "direct form II sample " << i;
    }
}

TEST (Biquad, ResponseAndPoleZerosOfKnownSections)
{
    Dsp::BiquadBase onePole; // pole 0.25, zero -0.25, scale 0.5
    ASSERT_TRUE (onePole.setNormalisedCoefficients (-0.25, 0.0, 0.25 * 0.5, 0.5, 0.0));
    const auto pz = onePole.getPoleZeros();
    ASSERT_EQ (pz.size(), 1u);
    EXPECT_EQ (pz[0].poles.first, complex_t (0.25));
    EXPECT_EQ (pz[0].zeros.first, complex_t (-0.25));
    // A first-order section still yields one pair, whose second pole is 0.
    EXPECT_EQ (pz[0].poles.second, complex_t (0.0));

    // H(z) = 0.5 (0.25 + z^-1) / (1 - 0.25 z^-1)
    for (double f : {0.0, 0.1, 0.25, 0.4, 0.5})
    {
        // Frequencies are fractions of the sample rate, so 0.5 is the highest one and z^-1 is
        // e^(-2 pi i f). At f = 0 it is 1 and the expected value is 0.5 * 1.25 / 0.75, about
        // 0.833.
        const complex_t z1 = std::polar (1.0, -Dsp::doublePi * f);
        const complex_t expected = 0.5 * (0.25 + z1) / (1.0 - 0.25 * z1);
        EXPECT_NEAR (std::abs (onePole.response (f) - expected), 0.0, 1e-15) << "f " << f;
    }

    Dsp::BiquadBase pair; // poles 0.9 e^(+-i pi/4), zeros at +-i, a0 = 2
    const double c = 0.9 * std::cos (Dsp::pi / 4);
    // The denominator is 1 - 2c z^-1 + 0.81 z^-2 and the numerator 1 + z^-2, each multiplied by a0
    // = 2 so that normalising has to undo it.
    ASSERT_TRUE (pair.setCoefficients (2.0, 2.0 * -2.0 * c, 2.0 * 0.81, 2.0, 0.0, 2.0));
    const auto pz2 = pair.getPoleZeros();
    // The order within the pair is checked too: the root with the negative imaginary part comes
    // first.
    EXPECT_NEAR (std::abs (pz2[0].poles.first - std::polar (0.9, -Dsp::pi / 4)), 0.0, 1e-15);
    EXPECT_NEAR (std::abs (pz2[0].poles.second - std::polar (0.9, Dsp::pi / 4)), 0.0, 1e-15);
    EXPECT_NEAR (std::abs (pz2[0].zeros.first - complex_t (0, -1)), 0.0, 1e-15);
    // At a quarter of the sample rate z^-2 is -1, which cancels the numerator 1 + z^-2.
    EXPECT_NEAR (std::abs (pair.response (0.25)), 0.0, 1e-15) << "zero on the unit circle";

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const complex_t h = pair.response (nan);
    EXPECT_TRUE (std::isnan (h.real()) && std::isnan (h.imag()));
}

// Both channels in one loop give each channel the output of processing it on its own, for both
// state forms, both sample types and sections from gentle to nearly unstable.
namespace
{
/** Sections the two-channel loops are checked with. */
struct SectionCase
{
    // Raw coefficients in the argument order of setCoefficients, which divides them by a0.
    double a0, a1, a2, b0, b1, b2;
    const char* name;
};
// The first section has a double pole at 0.9. The second rings far longer than the 700 samples
// used here, so a small difference in its feedback stays visible to the end.
const SectionCase sectionCases[] = {
    {1.0, -1.8, 0.81, 0.01, 0.02, 0.01, "resonant low pass"},
    {1.0, -1.9998, 0.9999, 1.0, -2.0, 1.0, "poles at radius 0.99995"},
    {2.0, -0.5, 0.0, 1.0, 0.5, 0.0, "first order, a0 = 2"},
    {1.0, 0.0, 0.0, 1.0, 0.0, 0.0, "pass-through"},
};
} // namespace

TEST (Biquad, BothChannelsInOneLoopEqualChannelByChannel)
{
    const auto& cases = sectionCases;
    const auto left = dsptest::noise (700, 1u);
    const auto right = dsptest::noise (700, 2u);

    // The form and sample arguments carry only their types; their values are never read.
    const auto check = [&] (const Dsp::BiquadBase& s, auto form, auto sample, const std::string& name)
    {
        using Form = decltype (form);
        using Sample = decltype (sample);
        std::vector<Sample> l1 (left.begin(), left.end()), r1 (right.begin(), right.end());
        auto l2 = l1, r2 = r1;
        Dsp::BiquadBase::State<Form> sl1, sr1, sl2, sr2;
        s.process (700, l1.data(), sl1);
        s.process (700, r1.data(), sr1);
        // The reference runs in one call while this one is split, so the states must carry the
        // history across block borders. The last block covers the odd case of a single sample.
        for (int start = 0; start < 700; start += 233) // blocks of 233, 233, 233 and 1
        {
            const int n = std::min (233, 700 - start);
            s.processStereo (n, l2.data() + start, r2.data() + start, sl2, sr2);
        }
        for (std::size_t i = 0; i < l1.size(); ++i)
        {
            ASSERT_NEAR (l2[i], l1[i], 1e-7) << name << ", left sample " << i;
            ASSERT_NEAR (r2[i], r1[i], 1e-7) << name << ", right sample " << i;
        }
    };

    for (const auto& c : cases)
    {
        Dsp::BiquadBase s;
        ASSERT_TRUE (s.setCoefficients (c.a0, c.a1, c.a2, c.b0, c.b1, c.b2)) << c.name;
        check (s, Dsp::DirectFormI{}, 0.0, std::string (c.name) + ", form I, double");
        check (s, Dsp::DirectFormII{}, 0.0, std::string (c.name) + ", form II, double");
        check (s, Dsp::DirectFormI{}, 0.0f, std::string (c.name) + ", form I, float");
        check (s, Dsp::DirectFormII{}, 0.0f, std::string (c.name) + ", form II, float");
    }
}

// In direct form I both channels share one register; each keeps the samples and the history it
// would have alone, to the bit, also when its guard's sign differs from the other's.
TEST (Biquad, PackedChannelsKeepEachChannelsSamplesAndHistoryExactly)
{
    Dsp::BiquadBase s;
    ASSERT_TRUE (s.setCoefficients (1.0, -1.9998, 0.9999, 1.0, -2.0, 1.0));
    const auto left = dsptest::noise (700, 3u);
    const auto right = dsptest::noise (700, 4u);
    const auto check = [&] (auto sample, const char* name)
    {
        using Sample = decltype (sample);
        std::vector<Sample> l1 (left.begin(), left.end()), r1 (right.begin(), right.end());
        auto l2 = l1, r2 = r1;
        Dsp::BiquadBase::State<Dsp::DirectFormI> sl1, sr1, sl2, sr2;
        // Both right-hand states get the same negated guard, so the right channel's guard is
        // opposite to the left's at every sample while the two runs stay comparable.
        sr1.guard = sr2.guard = -sr1.guard;
        s.process (700, l1.data(), sl1);
        s.process (700, r1.data(), sr1);
        for (int start = 0; start < 700; start += 233)
            s.processStereo (std::min (233, 700 - start), l2.data() + start, r2.data() + start, sl2, sr2);
        for (std::size_t i = 0; i < l1.size(); ++i)
        {
            // Equality holds only while the two-channel loop evaluates the same terms in the same
            // order as the single-channel one.
            ASSERT_EQ (l2[i], l1[i]) << name << ", left sample " << i;
            ASSERT_EQ (r2[i], r1[i]) << name << ", right sample " << i;
        }
        // Each pair joins the state of the single-channel run with that of the two-channel run for
        // the same channel.
        for (const auto& [one, two] : {std::pair{&sl1, &sl2}, std::pair{&sr1, &sr2}})
        {
            EXPECT_EQ (one->x1, two->x1) << name;
            EXPECT_EQ (one->x2, two->x2) << name;
            EXPECT_EQ (one->y1, two->y1) << name;
            EXPECT_EQ (one->y2, two->y2) << name;
            EXPECT_EQ (one->guard, two->guard) << name;
        }
    };
    check (0.0, "double");
    check (0.0f, "float");
}

// Filtering from one pair of buffers into another takes the same terms in another order: each
// output and history is that of processStereo within double rounding, over blocks whose lengths
// take the four-sample steps and the single ones, in place or not, and the result says whether
// every output is finite.
TEST (Biquad, IntoOtherBuffersMatchesPackedChannelsWithinRounding)
{
    const auto& cases = sectionCases;
    // The lengths add up to 700. Blocks of 1 and 3 take single steps only, 4 and 512 only
    // four-sample steps, and 7 and 173 take both (7 = 4 + 3, 173 = 43 * 4 + 1).
    const std::vector<int> blocks = {1, 7, 512, 4, 3, 173};
    const auto toFloats = [] (const std::vector<double>& v)
    { return std::vector<float> (v.begin(), v.end()); };
    const auto left = toFloats (dsptest::noise (700, 7u)), right = toFloats (dsptest::noise (700, 8u));
    using State = Dsp::BiquadBase::State<Dsp::DirectFormI>;

    for (const auto& c : cases)
        for (const bool inPlace : {false, true})
        {
            const std::string name = std::string (c.name) + (inPlace ? ", in place" : ", into other buffers");
            Dsp::BiquadBase s;
            ASSERT_TRUE (s.setCoefficients (c.a0, c.a1, c.a2, c.b0, c.b1, c.b2)) << name;
            auto l1 = left, r1 = right, l2 = left, r2 = right;
            std::vector<float> outLeft (700), outRight (700);
            State sl1, sr1, sl2, sr2;
            sr1.guard = sr2.guard = -sr1.guard;
            // The run holds pointers to the section and the states, so these must outlive it;
            // reusing it for each block continues the same history.
            const Dsp::StereoBiquadRun run{&s, {&sl2, &sr2}};
            for (int start = 0; int n : blocks)
            {
                s.processStereo (n, l1.data() + start, r1.data() + start, sl1, sr1);
                float* toLeft = (inPlace ? l2.data() : outLeft.data()) + start;
                float* toRight = (inPlace ? r2.data() : outRight.data()) + start;
                EXPECT_TRUE (Dsp::BiquadBase::processStereoInto (run, n, l2.data() + start, r2.data() + start,
                                                                 toLeft, toRight))
                    << name;
                start += n;
            }
            const auto& gotLeft = inPlace ? l2 : outLeft;
            const auto& gotRight = inPlace ? r2 : outRight;
            for (std::size_t i = 0; i < 700; ++i)
            {
                // The bound is absolute near zero and relative for large outputs: an output of 100
                // may differ by about 1e-4.
                ASSERT_NEAR (gotLeft[i], l1[i], 1e-6f * (1.0f + std::abs (l1[i]))) << name << ", left " << i;
                ASSERT_NEAR (gotRight[i], r1[i], 1e-6f * (1.0f + std::abs (r1[i])))
                    << name << ", right " << i;
            }
            for (const auto& [one, two] : {std::pair{&sl1, &sl2}, std::pair{&sr1, &sr2}})
            {
                // Stored inputs undergo no arithmetic and must be equal; stored outputs come from
                // the reordered sum and may differ by rounding.
                EXPECT_EQ (one->x1, two->x1) << name;
                EXPECT_EQ (one->x2, two->x2) << name;
                EXPECT_NEAR (one->y1, two->y1, 1e-9 * (1.0 + std::abs (one->y1))) << name;
                EXPECT_NEAR (one->y2, two->y2, 1e-9 * (1.0 + std::abs (one->y2))) << name;
                EXPECT_EQ (one->guard, two->guard) << name;
            }
        }

    struct Bad
    {
        // The sample index counts within the channel and lies below length, the size of the single
        // block processed.
        int channel, sample, length;
        float value;
        const char* name;
    };
    // In a block of 512 the last four-sample step covers 508 to 511, which includes 509; in a
    // block of 7 the single steps cover 4 to 6, which includes 5. The 3.0e38 input gives about
    // 1.5e38 at its own sample and about 5.7e38 at the next, beyond the float maximum of about
    // 3.4e38.
    const Bad bad[] = {
        {0, 0, 512, std::numeric_limits<float>::quiet_NaN(), "NaN first on the left"},
        {1, 509, 512, std::numeric_limits<float>::infinity(), "infinity in the last four, right"},
        {1, 5, 7, -std::numeric_limits<float>::infinity(), "infinity in the single steps"},
        {0, 100, 512, 3.0e38f, "a finite input whose output overflows a float"}};
    Dsp::BiquadBase s;
    ASSERT_TRUE (s.setCoefficients (1.0, -1.8, 0.81, 0.5, 1.0, 0.5));
    for (const auto& b : bad)
    {
        auto l = left, r = right;
        (b.channel == 0 ? l : r)[(std::size_t)b.sample] = b.value;
        // Fresh states for each case matter: a NaN or infinity left in the output history would
        // feed back and make the next case report false regardless of its own input.
        State sl, sr;
        const Dsp::StereoBiquadRun run{&s, {&sl, &sr}};
        EXPECT_FALSE (
            Dsp::BiquadBase::processStereoInto (run, b.length, l.data(), r.data(), l.data(), r.data()))
            << b.name;
    }
}
