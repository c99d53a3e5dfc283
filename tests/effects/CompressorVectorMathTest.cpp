/*
 * Holds the compressor's vector passes to exact results, on three kinds of evidence: the wide
 * forms against the narrow ones, the fused passes against the separate scalar steps, and the
 * window passes against a detector written out here sample by sample. Seeded inputs mix
 * log-uniform values with edge values, and several lengths leave remainders after the last full
 * vector. Results are compared by their bits, except for envelopes, where the wide form may differ
 * by rounding. Wide runs are left out on processors that lack support for them.
 */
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
    // A fixed seed repeats the same values on every run, so a failure can be reproduced from its
    // message alone.
    juce::Random random (seed);
    std::vector<T> values ((size_t)count);
    for (auto& v : values)
    {
        // Drawing the exponent evenly gives small magnitudes as much weight as large ones: between
        // -9 and 1, a draw of 0.5 gives 10^-4.
        const double magnitude =
            std::pow (10.0, lowExponent + (highExponent - lowExponent) * random.nextDouble());
        // The sign is drawn only when signedValues is true, so an unsigned sequence uses one
        // random number per value.
        v = (T)(signedValues && random.nextBool() ? -magnitude : magnitude);
    }
    // A stride of 5 shares no factor with 4 or 8, so successive edges fall in different vector
    // lanes: indices 0, 5, 10, 15 are lanes 0, 1, 2, 3 of four. Short lengths see just the first
    // edges; a length of 13 reaches those at 0, 5 and 10.
    for (size_t i = 0; i < edges.size() && i < values.size(); ++i)
        values[i * 5 % values.size()] = edges[i];
    return values;
}

// Comparing memory tells 0 from -0 and lets a NaN equal itself when the payload matches, neither
// of which == would do. The sizes are compared first, so memcmp stays within both buffers.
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

    // Both 1e-38f and 1e-45f are subnormal floats, which a wide form that flushed them to zero
    // would get wrong.
    const auto levels =
        spread<float> (517, -9.0, 1.0, {0.0f, infinity, notANumber, 1e-38f, 1e-45f}, false, 1);
    // Edges at the same index meet as a pair in releasePowers: a peak of 0 with a level of 0, then
    // 0 with infinity, 1 with NaN, infinity with 1e-38 and 3e38 with 1e-45.
    const auto peaks =
        spread<float> (517, -9.0, 1.0, {0.0f, 0.0f, 1.0f, infinity, 3e38f, notANumber}, false, 2);
    // 1e-300 and 1e300 lie outside the range of float, so the logarithm has to be taken before
    // narrowing. Zero and -1 have no finite real logarithm.
    const auto envelopes = spread<double> (
        517, -12.0, 3.0, {0.0, -1.0, 1e-6, 1e-300, 1e300, (double)infinity, (double)notANumber}, false, 3);
    // e^88.5 is about 2.7e38, just under the largest float of about 3.4e38, so this edge sits
    // close to overflow without passing it.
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
                // The filler equals the limit exactly, so the run with at = -1 also shows that a
                // value on the limit does not count as beyond it.
                std::vector<double> values ((size_t)n, 0.5);
                // Even positions take a value past the limit on the side being tested, odd
                // positions a NaN, which counts as beyond in both directions. With under set,
                // position 2 holds 0.25 and position 3 a NaN.
                if (at >= 0)
                    values[(size_t)at] = at % 2 == 0 ? (under ? 0.25 : 0.75) : (double)notANumber;
                EXPECT_EQ (M::noneBeyond (values.data(), n, 0.5, under, true),
                           M::noneBeyond (values.data(), n, 0.5, under, false))
                    << "noneBeyond, n = " << n << ", beyond at " << at << (under ? ", under" : ", over");
                // The narrow form is also held to the known answer, since the comparison above
                // would accept two forms that were wrong in the same way.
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
            // Both buffers start at zero. A pass that fills just the floats leaves the doubles at
            // zero in both runs, so the one comparison below serves all the passes.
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
                // This pass overwrites its input, so it works on a fresh copy and the shared
                // samples stay intact for the next run.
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
    // A gain of 1e30 times a sample of at most about 3.2 stays finite, so large products alone do
    // not trip the report. The zero gain at index 0 meets an infinite sample when at is 0, and
    // their product is NaN.
    const auto gains = spread<float> (517, -2.0, 0.5, {0.0f, 1.0f, 1e30f}, false, 7);
    const float misfits[] = {infinity, -infinity, notANumber};
    // Positions -1 to 9 are tried one by one, then 106, 203, 300 and so on, which keeps the long
    // lengths affordable. At -1 no misfit is placed.
    for (const int n : lengths)
        for (const bool withGains : {false, true})
            for (const bool clip : {false, true})
                for (int at = -1; at < n; at += (at < 9 ? 1 : 97))
                    for (const bool wide : {false, true})
                    {
                        if (wide && !M::hasWideForms())
                            continue;
                        std::vector<float> in (samples.begin(), samples.begin() + n);
                        // Because 97 leaves 1 when divided by 3, the three kinds of misfit keep
                        // rotating in the long steps too: position 106 gets -infinity and position
                        // 203 a NaN.
                        if (at >= 0)
                            in[(size_t)at] = misfits[(size_t)at % 3];
                        auto expected = in;
                        bool finite = true;
                        for (int i = 0; i < n; ++i)
                        {
                            float x = withGains ? in[(size_t)i] * gains[(size_t)i] : in[(size_t)i];
                            x = clip ? CompressorProcessor::softClip (x) : x;
                            expected[(size_t)i] = x;
                            // Finiteness is judged on the finished sample, after gain and clipper,
                            // and not on the input, so the expected report follows whatever those
                            // steps make of a misfit.
                            finite = finite && std::isfinite (x);
                        }
                        auto out = in;
                        // Null gains select the form without a gain. The clip flag is independent
                        // of it, so four variants run per width.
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
    // Dividing decibels by dbPerLog gives a natural logarithm: -15 / 8.6859 is about -1.727, and e
    // to that power is a level of about 0.178.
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
        // The threshold and the doubles directly below and above it test the unity decision at its
        // finest step. Comparing in float, or using < for <=, would change one of these three
        // results.
        const auto envelopes = spread<double> (517, -7.0, 0.5,
                                               {0.0, thresholdLevel, std::nextafter (thresholdLevel, 0.0),
                                                std::nextafter (thresholdLevel, 1.0), 1e-300,
                                                (double)infinity, (double)notANumber},
                                               false, 6);
        const M::GainComputer computer{c.mode, c.threshold, c.slope, thresholdLevel, dbPerLog, logPerDb};
        // Restates the computation for one value. Its order of operations and its casts matter,
        // because the results are compared by their bits.
        const auto single = [&] (double e, float logarithm)
        {
            // The threshold itself gives unity in every mode; the compressor leaves what lies at
            // or below it alone, the other modes what lies at or above it. A NaN envelope fails
            // both comparisons and so does not count as unity.
            const bool unity =
                c.mode == CompressorProcessor::compressorMode ? e <= thresholdLevel : e >= thresholdLevel;
            // The floor of -100 dB keeps the logarithm of a zero envelope from carrying an
            // infinity into the reduction.
            const double reduction = CompressorProcessor::reductionDb (
                c.mode, juce::jmax (dbPerLog * (double)logarithm, -100.0), c.threshold, c.slope);
            // A reduction of 6 dB becomes -6 / 8.6859, about -0.691, whose exponential is a gain
            // of about 0.501. At 100 dB or more, or for a NaN, the comparison fails and the marker
            // for a gain of zero is used.
            const float y = reduction < 100.0 ? (float)(reduction * -logPerDb) : M::gainExponentOfZero;
            return unity ? 0.0f : y;
        };
        for (const int n : lengths)
            for (const bool wide : {false, true})
            {
                if (wide && !M::hasWideForms())
                    continue;
                std::vector<float> logs ((size_t)n);
                // The narrow logarithms feed both widths, so a difference found below belongs to
                // the gain step. A copy goes on to be overwritten, since the reference needs the
                // logarithms as well.
                M::logarithmsOf (envelopes.data(), logs.data(), n, false);
                auto exponents = logs;
                const int done = M::gainExponents (exponents.data(), envelopes.data(), n, computer, wide);
                // Values are handled in pairs and an odd last one is left to the caller: 13 gives
                // 12, and 1 gives 0, so the loop below compares nothing for a length of 1.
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

// A full window's passes give the running sum, the levels and the held peaks the bits of the
// detector's sample-by-sample steps, and the envelope those of c envelope + (1 - c) level in
// the plain form (within rounding where the wide form fuses), wherever the ring wraps.
TEST (CompressorVectorMath, FullWindowPassesEqualTheSampleBySampleDetector)
{
    constexpr int ringLength = CompressorProcessor::maxWindow;
    enum Signal
    {
        noise,
        silence,
        notFinite
    };
    struct Case
    {
        // write is the slot for the next square. The window's oldest square lies windowLength
        // slots behind it, modulo the ring.
        int windowLength, write, n;
        Signal signal;
        /** The running sum at the start as a share of the window's squares (below 1 it falls
            below 0 in silence, as rounding can leave it). */
        double sumShare;
        double decay;
        // usePeak picks the peak rather than the level as the envelope's input, follows runs the
        // envelope within the detector pass, and above says whether rising or falling input counts
        // as attack.
        bool usePeak, follows, above;
        const char* name;
    };
    // With a block of 512 and a window of 256, squares stored in the first half leave again in the
    // second, so the leaving values cannot all come from the old ring. Where write is ringLength -
    // 1, the wrap follows the first sample. Unlike 255 / 256 and 0.75, the decay 1 - 1 / 300 has
    // no exact float.
    const Case cases[] = {
        {256, 700, 512, noise, 1.0, 1.0 - 1.0 / 256.0, false, true, true, "full window of 256"},
        {256, ringLength - 100, 517, noise, 1.0, 1.0 - 1.0 / 256.0, true, true, false,
         "the ring wraps within the block, peaks followed"},
        {ringLength, 5, 512, noise, 1.0, 1.0 - 1.0 / 2000.0, false, true, true,
         "window of the ring's length"},
        {4, ringLength - 1, 13, noise, 1.0, 0.75, false, false, true, "shortest window, peaks stored"},
        {300, 0, 3, noise, 1.0, 1.0 - 1.0 / 300.0, true, false, true, "decay not a float"},
        {256, 1000, 512, silence, 1.0, 1.0 - 1.0 / 256.0, false, true, true, "silence empties the window"},
        {256, 1000, 512, silence, 1.0 - 1e-12, 1.0 - 1.0 / 256.0, false, true, false,
         "a sum rounding would push below 0"},
        {256, 1900, 517, notFinite, 1.0, 1.0 - 1.0 / 256.0, true, true, true, "not a number stays"},
    };
    // Even entries become the first channel and odd ones the second, hence twice the longest
    // block.
    const auto samples = spread<float> (2 * 517, -4.0, 0.0, {1.0f, -1.0f, 0.0f}, true, 8);
    const auto history = spread<double> (ringLength, -8.0, 0.0, {0.0, 1.0}, false, 9);
    const M::EnvelopeFollower follower{0.97, 0.999, true};
    for (const auto& c : cases)
        for (const bool wide : {false, true})
        {
            if (wide && !M::hasWideForms())
                continue;
            const auto where = ::testing::Message() << c.name << (wide ? ", wide" : "");
            std::vector<float> y0 ((size_t)c.n), y1 ((size_t)c.n);
            for (int i = 0; i < c.n; ++i)
            {
                y0[(size_t)i] = c.signal == silence ? 0.0f : samples[(size_t)(2 * i)];
                y1[(size_t)i] = c.signal == silence ? 0.0f : samples[(size_t)(2 * i + 1)];
            }
            // One channel gets a single NaN a third of the way in, so valid results come before it
            // within the same block.
            if (c.signal == notFinite)
                y1[(size_t)(c.n / 3)] = notANumber;
            // Adding ringLength before the modulo keeps the index from going negative. When the
            // window is as long as the ring, start equals write and the slot to be overwritten
            // holds the leaving square.
            const int start = (c.write - c.windowLength + ringLength) % ringLength;
            double windowSum = 0.0;
            for (int k = 0; k < c.windowLength; ++k)
                windowSum += history[(size_t)((start + k) % ringLength)];
            const double startSum = windowSum * c.sumShare, inverse = 1.0 / c.windowLength;
            const float startPeak = 0.5f;
            const double startEnvelope = 0.25;

            // The detector's steps one sample at a time.
            auto expectedRing = history;
            std::vector<float> expectedLevels ((size_t)c.n), expectedPeaks ((size_t)c.n);
            std::vector<double> expectedEnvelopes ((size_t)c.n);
            double sum = startSum, env = startEnvelope;
            float peak = startPeak;
            for (int i = 0, write = c.write; i < c.n; ++i, write = (write + 1) % ringLength)
            {
                // The channels are averaged by magnitude, so opposite signs do not cancel: 0.6 and
                // -0.2 give a mean of 0.4 and a square of 0.16.
                const double mean = 0.5 * std::abs (y0[(size_t)i]) + 0.5 * std::abs (y1[(size_t)i]);
                const double square = mean * mean;
                // The leaving square must be read before the new one is stored, because with a
                // window of the ring's length both use the same slot. Adding first and subtracting
                // second fixes the rounding that the passes have to reproduce.
                sum =
                    sum + square - expectedRing[(size_t)((write - c.windowLength + ringLength) % ringLength)];
                expectedRing[(size_t)write] = square;
                // Without this a sum slightly below 0 would give the square root a negative
                // argument. A NaN sum fails the comparison and is kept, and it stays NaN even
                // after the offending square has left the window.
                if (sum < 0.0)
                    sum = 0.0;
                expectedLevels[(size_t)i] = (float)std::sqrt (sum * inverse);
                const float q = juce::jmax (std::abs (y0[(size_t)i]), std::abs (y1[(size_t)i]));
                // The peak jumps up at once and otherwise decays. The product is formed in double
                // and then rounded to float, so a decay rounded to float beforehand could change
                // the bits.
                peak = q > peak ? q : (float)(peak * c.decay);
                expectedPeaks[(size_t)i] = peak;
                const double level = c.usePeak ? (double)peak : (double)expectedLevels[(size_t)i];
                // A level equal to the envelope counts as release in both directions.
                const bool attacks = c.above ? level > env : level < env;
                const double coefficient = attacks ? follower.attack : follower.release;
                // From 0.25 towards a level of 0.5 with the attack coefficient 0.97, this gives
                // 0.2425 + 0.015 = 0.2575.
                env = coefficient * env + (1.0 - coefficient) * level;
                expectedEnvelopes[(size_t)i] = env;
            }

            auto ring = history;
            std::vector<float> magnitudes ((size_t)c.n), levels ((size_t)c.n), peaks ((size_t)c.n);
            std::vector<double> leaving ((size_t)c.n), envelopes ((size_t)c.n);
            // This runs first: it stores the new squares in the ring and hands over the magnitudes
            // and the leaving squares that detectFullWindow needs, as the overwritten squares can
            // no longer be read from the ring.
            M::windowChanges (y0.data(), y1.data(), c.n, ring.data(), ringLength, c.write, c.windowLength,
                              magnitudes.data(), leaving.data(), wide);
            EXPECT_TRUE (sameBits (ring, expectedRing)) << where << ": the ring";
            // The state starts from the original write position although the ring already holds
            // the new squares. The detector pass advances the position and updates the sum and the
            // peak in place, and the checks below read them back.
            M::WindowState state{ring.data(), ringLength, c.write, startSum, inverse, startPeak};
            const M::EnvelopeFollower shaped{follower.attack, follower.release, c.above};
            // A null follower turns the envelope off.
            const double last = M::detectFullWindow (state, magnitudes.data(), leaving.data(), c.n, c.decay,
                                                     c.usePeak, c.follows ? &shaped : nullptr, startEnvelope,
                                                     levels.data(), peaks.data(), envelopes.data(), wide);
            EXPECT_TRUE (sameBits (levels, expectedLevels)) << where << ": the levels";
            EXPECT_EQ (std::memcmp (&state.sum, &sum, sizeof (sum)), 0)
                << where << ": " << state.sum << " against " << sum;
            EXPECT_EQ (std::memcmp (&state.peak, &peak, sizeof (peak)), 0) << where;
            EXPECT_EQ (state.write, (c.write + c.n) % ringLength) << where;
            // Silence outlasts the window here, so its old squares have all left by the end.
            // Starting from a share just below 1, the sum would finish below 0, and the last level
            // must therefore be exactly 0.
            if (c.signal == silence)
                EXPECT_EQ (levels.back(), c.sumShare < 1.0 ? 0.0f : levels.back())
                    << where << ": raised to 0";
            // The stored peaks are compared in the cases without a follower, which have no
            // envelope to check and end here.
            if (!c.follows)
            {
                EXPECT_TRUE (sameBits (peaks, expectedPeaks)) << where << ": the peaks";
                continue;
            }
            // The envelope from the levels alone takes the same steps.
            std::vector<double> fromLevels ((size_t)c.n), releases ((size_t)c.n, follower.release);
            // followEnvelope takes a release coefficient per sample; filled with one constant, it
            // must match the fixed coefficient. Its input is the reference's levels or peaks, so
            // an error in the detector pass cannot spread into this check.
            const double lastFromLevels =
                M::followEnvelope (c.usePeak ? expectedPeaks.data() : expectedLevels.data(), releases.data(),
                                   c.n, shaped, startEnvelope, fromLevels.data(), wide);
            for (int i = 0; i < c.n; ++i)
            {
                const double e = expectedEnvelopes[(size_t)i];
                // A fused multiply-add rounds once where the plain form rounds twice, so the wide
                // form gets a small relative tolerance. The plain form gets none and must match
                // exactly.
                const double tolerance = wide ? 1e-12 * std::abs (e) : 0.0;
                // A NaN is handled apart because EXPECT_NEAR fails when either value is NaN.
                if (std::isnan (e))
                {
                    EXPECT_TRUE (std::isnan (envelopes[(size_t)i])) << where << ", sample " << i;
                    continue;
                }
                EXPECT_NEAR (envelopes[(size_t)i], e, tolerance) << where << ", sample " << i;
                EXPECT_NEAR (fromLevels[(size_t)i], e, tolerance)
                    << where << ", from the levels, sample " << i;
            }
            // The returned envelope must be the last stored one bit for bit, in both widths, so
            // that a caller can carry it into the next block.
            EXPECT_EQ (std::memcmp (&last, &envelopes.back(), sizeof (last)), 0) << where;
            EXPECT_EQ (std::memcmp (&lastFromLevels, &fromLevels.back(), sizeof (last)), 0) << where;
        }
}
