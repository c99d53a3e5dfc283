/*
 * Computes a comb and all-pass reverb in short segments, using four-float vectors. processStereo
 * cuts the block into segments; processSegment builds the scaled mono input, fetches the smoothed
 * gains, runs the combs into the out arrays, passes those through the all-passes and mixes them
 * with the dry signal in place. The rings, their indexes and the damping states carry the history
 * from one segment to the next. Vector loops and their scalar remainders must keep the same
 * arithmetic in the same order, or the result would depend on how a block is cut.
 */
#include "effects/CombAllPassReverb.h"

#include <algorithm>
#include <cstring>

namespace
{
// Four floats whose arithmetic operators work lane by lane, an extension of GCC and Clang.
typedef float Lanes __attribute__ ((vector_size (16)));
constexpr int lanes = 4;

/** juce::Reverb's denormal guard on x86 (JUCE_UNDENORMALISE), lane by lane. */
inline Lanes undenormalised (Lanes x) noexcept
{
    // A tiny value such as 1e-39 is lost in rounding against 0.1, so the subtraction leaves
    // exactly 0. The pair also rounds other small values, so it must not be folded away or moved.
    x += 0.1f;
    x -= 0.1f;
    return x;
}

inline float undenormalised (float x) noexcept
{
    x += 0.1f;
    x -= 0.1f;
    return x;
}

inline Lanes load (const float* p) noexcept
{
    Lanes v;
    // memcpy allows an address of any alignment; ring positions and segment starts are rarely
    // multiples of 16 bytes.
    std::memcpy (&v, p, sizeof (v));
    return v;
}

inline void store (float* p, Lanes v) noexcept
{
    std::memcpy (p, &v, sizeof (v));
}

/** Rows a, b, c, d become columns. */
inline void transpose (Lanes& a, Lanes& b, Lanes& c, Lanes& d) noexcept
{
    // t0 is a0 b0 a1 b1 and t2 is c0 d0 c1 d1, so a ends as a0 b0 c0 d0. Applying the function
    // twice restores the rows.
    const Lanes t0 = __builtin_shufflevector (a, b, 0, 4, 1, 5),
                t1 = __builtin_shufflevector (a, b, 2, 6, 3, 7),
                t2 = __builtin_shufflevector (c, d, 0, 4, 1, 5),
                t3 = __builtin_shufflevector (c, d, 2, 6, 3, 7);
    a = __builtin_shufflevector (t0, t2, 0, 1, 4, 5);
    b = __builtin_shufflevector (t0, t2, 2, 3, 6, 7);
    c = __builtin_shufflevector (t1, t3, 0, 1, 4, 5);
    d = __builtin_shufflevector (t1, t3, 2, 3, 6, 7);
}

bool isFrozen (float freezeMode) noexcept
{
    return freezeMode >= 0.5f;
}
} // namespace

void CombAllPassReverb::Ring::setSize (int newSize)
{
    if (newSize != size())
    {
        index = 0;
        buffer.assign ((size_t)newSize, 0.0f);
    }
    std::fill (buffer.begin(), buffer.end(), 0.0f);
}

const float* CombAllPassReverb::SmoothedRun::next (int n) noexcept
{
    if (!value.isSmoothing())
    {
        const float target = value.getTargetValue();
        // The bits are compared, so 0 and -0 count as different. The test catches a target that
        // changed without a glide, as after a reset; the whole array is filled so that a longer
        // segment later finds valid values too.
        if (!holdsTarget || std::memcmp (&values[0], &target, sizeof (target)) != 0)
            std::fill (std::begin (values), std::end (values), target);
        holdsTarget = true;
    }
    else
    {
        // If the glide ends inside the segment, getNextValue goes on returning the target for the
        // remaining samples.
        for (int i = 0; i < n; ++i)
            values[i] = value.getNextValue();
        holdsTarget = false;
    }
    return values;
}

CombAllPassReverb::CombAllPassReverb()
{
    setParameters (Parameters());
    // Comes second because resetting the smoothers makes them jump to the targets just set, so a
    // new reverb starts without a glide.
    setSampleRate (44100.0);
}

void CombAllPassReverb::setParameters (const Parameters& newParameters) noexcept
{
    const float wetScaleFactor = 3.0f;
    const float dryScaleFactor = 2.0f;

    const float wet = newParameters.wetLevel * wetScaleFactor;
    dryGain.value.setTargetValue (newParameters.dryLevel * dryScaleFactor);
    // Width sets the cross-feed between channels. With wet at 0.99, width 1 gives gains of 0.99
    // and 0, while width 0 gives 0.495 for both and so an identical wet signal on each side.
    wetGain1.value.setTargetValue (0.5f * wet * (1.0f + newParameters.width));
    wetGain2.value.setTargetValue (0.5f * wet * (1.0f - newParameters.width));

    // Not smoothed: freezing cuts the combs' input at the next segment, while damping and feedback
    // still glide.
    gain = isFrozen (newParameters.freezeMode) ? 0.0f : 0.015f;
    parameters = newParameters;
    updateDamping();
}

void CombAllPassReverb::updateDamping() noexcept
{
    const float roomScaleFactor = 0.28f;
    const float roomOffset = 0.7f;
    const float dampScaleFactor = 0.4f;

    if (isFrozen (parameters.freezeMode))
    {
        // Full feedback without damping keeps the combs' content circulating without decay.
        damping.value.setTargetValue (0.0f);
        feedback.value.setTargetValue (1.0f);
    }
    else
    {
        damping.value.setTargetValue (parameters.damping * dampScaleFactor);
        // Room sizes from 0 to 1 map to 0.7 to 0.98, below 1 so that the tail dies away; 0.5 gives
        // 0.84.
        feedback.value.setTargetValue (parameters.roomSize * roomScaleFactor + roomOffset);
    }
}

void CombAllPassReverb::setSampleRate (double sampleRate)
{
    static const short combTunings[numCombs] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    static const short allPassTunings[numAllPasses] = {556, 441, 341, 225};
    const int stereoSpread = 23;
    const int intSampleRate = (int)sampleRate;
    // A ring of at least one sample: at rates so low that juce::Reverb's would be empty, it
    // would divide by zero.
    const auto sizeFor = [intSampleRate] (int tuning)
    { return juce::jmax (1, (intSampleRate * tuning) / 44100); };

    // Starting from maximumSegment also caps segments at the scratch arrays' length: 512 at 44.1
    // kHz, but 202 at 8 kHz, where the shortest comb is the limit.
    shortestComb = maximumSegment;
    for (int c = 0; c < numChannels; ++c)
    {
        for (int i = 0; i < numCombs; ++i)
        {
            auto& comb = combs[c * numCombs + i];
            comb.setSize (sizeFor (combTunings[i] + c * stereoSpread));
            combLast[c * numCombs + i] = 0.0f;
            shortestComb = juce::jmin (shortestComb, comb.size());
        }
        for (int i = 0; i < numAllPasses; ++i)
            allPasses[c][i].setSize (sizeFor (allPassTunings[i] + c * stereoSpread));
    }

    const double smoothTime = 0.01;
    // Sets the glide to 10 ms, 480 steps at 48 kHz, and jumps to the current target.
    damping.value.reset (sampleRate, smoothTime);
    feedback.value.reset (sampleRate, smoothTime);
    dryGain.value.reset (sampleRate, smoothTime);
    wetGain1.value.reset (sampleRate, smoothTime);
    wetGain2.value.reset (sampleRate, smoothTime);
}

// Ring indexes and running glides stay as they are; only the audio history is cleared.
void CombAllPassReverb::reset() noexcept
{
    for (auto& comb : combs)
        std::fill (comb.buffer.begin(), comb.buffer.end(), 0.0f);
    std::fill (std::begin (combLast), std::end (combLast), 0.0f);
    for (auto& channel : allPasses)
        for (auto& allPass : channel)
            std::fill (allPass.buffer.begin(), allPass.buffer.end(), 0.0f);
}

//==============================================================================
void CombAllPassReverb::processStereo (float* left, float* right, int numSamples) noexcept
{
    // A segment no longer than the shortest comb reads only values written before it began.
    for (int start = 0; start < numSamples;)
    {
        const int n = juce::jmin (numSamples - start, shortestComb);
        processSegment (left + start, right + start, n);
        start += n;
    }
}

void CombAllPassReverb::processSegment (float* left, float* right, int n) noexcept
{
    // The input is taken first because left and right are overwritten at the end, where they still
    // serve as the dry signal.
    int i = 0;
    for (; i + lanes <= n; i += lanes)
        store (input + i, (load (left + i) + load (right + i)) * gain);
    for (; i < n; ++i)
        input[i] = (left[i] + right[i]) * gain;

    // Each smoother advances exactly once per segment, by n, so the glides stay in step with the
    // samples.
    dampValues = damping.next (n);
    feedbackValues = feedback.next (n);
    const float* dryValues = dryGain.next (n);
    const float* wet1Values = wetGain1.next (n);
    const float* wet2Values = wetGain2.next (n);

    runCombs (n);

    // The all-passes in series, each over the whole segment in runs between its wraps.
    for (int c = 0; c < numChannels; ++c)
        for (auto& ring : allPasses[c])
            for (int done = 0; done < n;)
            {
                // An all-pass ring can be shorter than the segment. With 225 slots at index 200,
                // 512 samples run as 25, 225, 225 and 37.
                const int count = juce::jmin (n - done, ring.size() - ring.index);
                float* q = ring.buffer.data() + ring.index;
                float* x = out[c] + done;
                int k = 0;
                for (; k + lanes <= count; k += lanes)
                {
                    // Both values are read before either store, since the ring slot and the sample
                    // are replaced in place.
                    const Lanes buffered = load (q + k), in = load (x + k);
                    store (q + k, undenormalised (in + buffered * 0.5f));
                    store (x + k, buffered - in);
                }
                for (; k < count; ++k)
                {
                    const float buffered = q[k], in = x[k];
                    q[k] = undenormalised (in + buffered * 0.5f);
                    x[k] = buffered - in;
                }
                ring.index += count;
                if (ring.index == ring.size())
                    ring.index = 0;
                done += count;
            }

    const float* outL = out[0];
    const float* outR = out[1];
    for (i = 0; i + lanes <= n; i += lanes)
    {
        const Lanes l = load (outL + i), r = load (outR + i);
        const Lanes dry = load (dryValues + i), wet1 = load (wet1Values + i), wet2 = load (wet2Values + i);
        store (left + i, l * wet1 + r * wet2 + load (left + i) * dry);
        store (right + i, r * wet1 + l * wet2 + load (right + i) * dry);
    }
    for (; i < n; ++i)
    {
        left[i] = outL[i] * wet1Values[i] + outR[i] * wet2Values[i] + left[i] * dryValues[i];
        right[i] = outR[i] * wet1Values[i] + outL[i] * wet2Values[i] + right[i] * dryValues[i];
    }
}

void CombAllPassReverb::runCombs (int n) noexcept
{
    // Runs in which no comb wraps, so that every comb's place moves by one each sample.
    for (int done = 0; done < n;)
    {
        int count = n - done;
        // The nearest wrap among all combs ends the run. Indexes stay below their sizes, so count
        // is at least 1, and as n fits the shortest comb, each ring wraps at most once per call.
        for (const auto& comb : combs)
            count = juce::jmin (count, comb.size() - comb.index);
        float* rings[totalCombs];
        for (int j = 0; j < totalCombs; ++j)
            rings[j] = combs[j].buffer.data() + combs[j].index;
        runCombChunk (rings, done, count);
        for (auto& comb : combs)
        {
            comb.index += count;
            if (comb.index == comb.size())
                comb.index = 0;
        }
        done += count;
    }
}

void CombAllPassReverb::runCombChunk (float* const* rings, int start, int count) noexcept
{
    // Four groups of four combs: left 0-3, left 4-7, right 0-3, right 4-7.
    constexpr int groups = totalCombs / lanes;
    // The filter states are held one vector per group, in the order of combLast, so a plain copy
    // moves them in and out.
    Lanes last[groups];
    std::memcpy (last, combLast, sizeof (last));

    int k = 0;
    for (; k + lanes <= count; k += lanes)
    {
        const int i = start + k;
        // Each comb's next four outputs; summed in comb order they are the channels' outputs.
        Lanes rows[totalCombs];
#pragma GCC unroll 16
        // Four samples can be read ahead because their slots were filled before this segment
        // began; new values go into them only after this.
        for (int j = 0; j < totalCombs; ++j)
            rows[j] = load (rings[j] + k);
        for (int c = 0; c < numChannels; ++c)
        {
            // Float addition depends on order, so the sum starts at zero and adds comb by comb, as
            // the scalar loop below does.
            Lanes sum{};
#pragma GCC unroll 8
            for (int j = 0; j < numCombs; ++j)
                sum += rows[c * numCombs + j];
            store (out[c] + i, sum);
        }

        // Turned to sample by sample, the groups' damping and feedback, then turned back.
#pragma GCC unroll 4
        for (int g = 0; g < groups; ++g)
            transpose (rows[lanes * g], rows[lanes * g + 1], rows[lanes * g + 2], rows[lanes * g + 3]);
#pragma GCC unroll 4
        // Samples must be taken in order, because each damping step needs the state left by the
        // one before. After the turn, rows[5] holds sample 1 of left combs 4 to 7.
        for (int t = 0; t < lanes; ++t)
        {
            const float x = input[i + t], d = dampValues[i + t], f = feedbackValues[i + t];
            const float keep = 1.0f - d;
#pragma GCC unroll 4
            for (int g = 0; g < groups; ++g)
            {
                auto& value = rows[lanes * g + t];
                // A one-pole low-pass in the feedback path: with d at 0.2, the new state is 0.8 of
                // the comb's output plus 0.2 of the old state.
                last[g] = undenormalised (value * keep + last[g] * d);
                value = undenormalised (x + last[g] * f);
            }
        }
#pragma GCC unroll 4
        for (int g = 0; g < groups; ++g)
            transpose (rows[lanes * g], rows[lanes * g + 1], rows[lanes * g + 2], rows[lanes * g + 3]);
#pragma GCC unroll 16
        for (int j = 0; j < totalCombs; ++j)
            store (rings[j] + k, rows[j]);
    }

    // Wraps fall anywhere, so up to three samples of a run are left over and handled singly.
    for (; k < count; ++k)
    {
        const int i = start + k;
        const float x = input[i], d = dampValues[i], f = feedbackValues[i];
        const float keep = 1.0f - d;
        for (int c = 0; c < numChannels; ++c)
        {
            float sum = 0.0f;
            for (int j = 0; j < numCombs; ++j)
                sum += rings[c * numCombs + j][k];
            out[c][i] = sum;
        }
        for (int g = 0; g < groups; ++g)
        {
            float* const* r = rings + lanes * g;
            const Lanes value = {r[0][k], r[1][k], r[2][k], r[3][k]};
            last[g] = undenormalised (value * keep + last[g] * d);
            const Lanes written = undenormalised (x + last[g] * f);
            for (int lane = 0; lane < lanes; ++lane)
                r[lane][k] = written[lane];
        }
    }

    // Saved for the next run, which may follow within the same segment.
    std::memcpy (combLast, last, sizeof (last));
}
