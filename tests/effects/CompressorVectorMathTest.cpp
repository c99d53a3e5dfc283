#include <gtest/gtest.h>

#include "effects/CompressorProcessor.h"
#include "effects/CompressorVectorMath.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
namespace M = CompressorVectorMath;

constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

/** Lengths that end in every position of both widths' vectors. */
constexpr int lengths[] = {1, 3, 4, 7, 8, 9, 13, 512, 517};

/** count values spread log-uniformly between 10^lowExponent and 10^highExponent (either sign
    when signed), then edge values over the first few. */
template <typename T>
std::vector<T> spread (int count, double lowExponent, double highExponent, std::vector<T> edges,
                       bool signedValues, int seed)
{
    juce::Random random (seed);
    std::vector<T> values ((size_t)count);
    for (auto& v : values)
    {
        const double magnitude =
            std::pow (10.0, lowExponent + (highExponent - lowExponent) * random.nextDouble());
        v = (T)(signedValues && random.nextBool() ? -magnitude : magnitude);
    }
    for (size_t i = 0; i < edges.size() && i < values.size(); ++i)
        values[i * 5 % values.size()] = edges[i];
    return values;
}

template <typename T> bool sameBits (const std::vector<T>& a, const std::vector<T>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (T)) == 0;
}
} // namespace

// The wide forms give every value the very bits of the four-lane forms, whatever the length.
TEST (CompressorVectorMath, WideFormsGiveTheSameBits)
{
    if (!M::hasWideForms())
        GTEST_SKIP() << "the processor has no AVX2";

    const auto levels =
        spread<float> (517, -9.0, 1.0, {0.0f, infinity, notANumber, 1e-38f, 1e-45f}, false, 1);
    const auto peaks =
        spread<float> (517, -9.0, 1.0, {0.0f, 0.0f, 1.0f, infinity, 3e38f, notANumber}, false, 2);
    const auto envelopes = spread<double> (
        517, -12.0, 3.0, {0.0, -1.0, 1e-6, 1e-300, 1e300, (double)infinity, (double)notANumber}, false, 3);
    const auto exponents = spread<float> (
        517, -3.0, 3.0, {M::gainExponentOfZero, -1000.5f, 0.0f, -infinity, 88.5f, notANumber}, true, 4);

    const auto samples =
        spread<float> (517, -3.0, 0.5, {1.0f, -1.0f, infinity, -infinity, notANumber, -0.0f}, true, 5);

    for (const int n : lengths)
    {
        // A value beyond the limit at each position in turn, then none.
        for (const bool under : {false, true})
            for (int at = -1; at < n; ++at)
            {
                std::vector<double> values ((size_t)n, 0.5);
                if (at >= 0)
                    values[(size_t)at] = at % 2 == 0 ? (under ? 0.25 : 0.75) : (double)notANumber;
                EXPECT_EQ (M::noneBeyond (values.data(), n, 0.5, under, true),
                           M::noneBeyond (values.data(), n, 0.5, under, false))
                    << "noneBeyond, n = " << n << ", beyond at " << at << (under ? ", under" : ", over");
                EXPECT_EQ (M::noneBeyond (values.data(), n, 0.5, under, false), at < 0)
                    << "noneBeyond, n = " << n << ", beyond at " << at;
            }

        struct Pass
        {
            std::vector<float> floats;
            std::vector<double> doubles;
        };
        const auto run = [&] (bool wide, int which)
        {
            Pass p{std::vector<float> ((size_t)n), std::vector<double> ((size_t)n)};
            switch (which)
            {
            case 0:
                M::releasePowers (peaks.data(), levels.data(), 44100.0, p.floats.data(), p.doubles.data(), n,
                                  wide);
                break;
            case 1:
                M::releasePowers (peaks.data(), levels.data(), 96000.0, p.floats.data(), p.doubles.data(), n,
                                  wide);
                break;
            case 2:
                M::logarithmsOf (envelopes.data(), p.floats.data(), n, wide);
                break;
            case 3:
                M::gainsFromExponents (exponents.data(), p.floats.data(), n, wide);
                break;
            default:
                p.floats.assign (samples.begin(), samples.begin() + n);
                M::softClipInPlace (p.floats.data(), n, wide);
                break;
            }
            return p;
        };
        const char* names[] = {"releasePowers at 44.1 kHz", "releasePowers at 96 kHz", "logarithmsOf",
                               "gainsFromExponents", "softClipInPlace"};
        for (int which = 0; which < 5; ++which)
        {
            const auto narrow = run (false, which), wideResult = run (true, which);
            EXPECT_TRUE (sameBits (narrow.floats, wideResult.floats)) << names[which] << ", n = " << n;
            EXPECT_TRUE (sameBits (narrow.doubles, wideResult.doubles)) << names[which] << ", n = " << n;
        }
    }
}

// The fused last pass gives each sample the bits of the gain then the soft clipper, and reports
// a result that is not finite wherever it lies, in every combination and both widths.
TEST (CompressorVectorMath, FinishInPlaceIsTheGainThenTheClipper)
{
    const auto samples = spread<float> (517, -3.0, 0.5, {1.0f, -1.0f, -0.0f, 2.0f}, true, 6);
    const auto gains = spread<float> (517, -2.0, 0.5, {0.0f, 1.0f, 1e30f}, false, 7);
    const float misfits[] = {infinity, -infinity, notANumber};
    for (const int n : lengths)
        for (const bool withGains : {false, true})
            for (const bool clip : {false, true})
                for (int at = -1; at < n; at += (at < 9 ? 1 : 97))
                    for (const bool wide : {false, true})
                    {
                        if (wide && !M::hasWideForms())
                            continue;
                        std::vector<float> in (samples.begin(), samples.begin() + n);
                        if (at >= 0)
                            in[(size_t)at] = misfits[(size_t)at % 3];
                        auto expected = in;
                        bool finite = true;
                        for (int i = 0; i < n; ++i)
                        {
                            float x = withGains ? in[(size_t)i] * gains[(size_t)i] : in[(size_t)i];
                            x = clip ? CompressorProcessor::softClip (x) : x;
                            expected[(size_t)i] = x;
                            finite = finite && std::isfinite (x);
                        }
                        auto out = in;
                        const bool reported =
                            M::finishInPlace (out.data(), withGains ? gains.data() : nullptr, n, clip, wide);
                        const auto where = ::testing::Message()
                                           << "n = " << n << ", gains " << withGains << ", clip " << clip
                                           << ", misfit at " << at << ", wide " << wide;
                        EXPECT_TRUE (sameBits (out, expected)) << where;
                        EXPECT_EQ (reported, finite) << where;
                    }
}

// The gain computer's vector steps give each value the bits of the single-value form, in every
// mode and both widths.
TEST (CompressorVectorMath, GainExponentsEqualTheSingleValueComputer)
{
    constexpr double dbPerLog = 8.685889638065036553, logPerDb = 1.0 / dbPerLog;
    struct Case
    {
        int mode;
        double threshold, slope;
        const char* name;
    };
    const Case cases[] = {{CompressorProcessor::compressorMode, -15.0, 0.6, "compressor"},
                          {CompressorProcessor::compressorMode, -40.0, 1.0, "compressor at full slope"},
                          {CompressorProcessor::expanderMode, -15.0, 0.5, "expander"},
                          {CompressorProcessor::expanderMode, -60.0, 3.0, "expander at its floor"},
                          {CompressorProcessor::gateMode, -15.0, 0.5, "gate"},
                          {CompressorProcessor::gateMode, -30.0, 2.0, "gate beyond 100 dB"}};
    for (const auto& c : cases)
    {
        const double thresholdLevel = std::exp (c.threshold / dbPerLog);
        const auto envelopes = spread<double> (517, -7.0, 0.5,
                                               {0.0, thresholdLevel, std::nextafter (thresholdLevel, 0.0),
                                                std::nextafter (thresholdLevel, 1.0), 1e-300,
                                                (double)infinity, (double)notANumber},
                                               false, 6);
        const M::GainComputer computer{c.mode, c.threshold, c.slope, thresholdLevel, dbPerLog, logPerDb};
        const auto single = [&] (double e, float logarithm)
        {
            const bool unity =
                c.mode == CompressorProcessor::compressorMode ? e <= thresholdLevel : e >= thresholdLevel;
            const double reduction = CompressorProcessor::reductionDb (
                c.mode, juce::jmax (dbPerLog * (double)logarithm, -100.0), c.threshold, c.slope);
            const float y = reduction < 100.0 ? (float)(reduction * -logPerDb) : M::gainExponentOfZero;
            return unity ? 0.0f : y;
        };
        for (const int n : lengths)
            for (const bool wide : {false, true})
            {
                if (wide && !M::hasWideForms())
                    continue;
                std::vector<float> logs ((size_t)n);
                M::logarithmsOf (envelopes.data(), logs.data(), n, false);
                auto exponents = logs;
                const int done = M::gainExponents (exponents.data(), envelopes.data(), n, computer, wide);
                EXPECT_EQ (done, n - n % 2) << c.name << ", n = " << n;
                for (int i = 0; i < done; ++i)
                {
                    const float expected = single (envelopes[(size_t)i], logs[(size_t)i]);
                    EXPECT_EQ (std::memcmp (&exponents[(size_t)i], &expected, sizeof (float)), 0)
                        << c.name << (wide ? ", wide" : "") << ", n = " << n << ", value " << i << ": "
                        << exponents[(size_t)i] << " against " << expected;
                }
            }
    }
}
