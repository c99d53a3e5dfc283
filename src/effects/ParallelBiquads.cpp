/*
 * Filters one input through many biquads in groups of four vector lanes and adds their scaled
 * outputs to a running sum. New coefficients are written to a flat array under a sequence count,
 * copied out by takeCoefficients and, if the copy is consistent, dealt into the lanes. A block
 * calls takeCoefficients first and then addTo for each channel, which splits the groups into
 * passes. Filter state carries over between blocks and is touched without a lock, so reset belongs
 * to the audio thread and other threads use requestReset.
 */
#include "effects/ParallelBiquads.h"

#include <cstring>

namespace
{
constexpr int numCoefficients = 5;
} // namespace

ParallelBiquads::ParallelBiquads (int filters, int channels)
    : numFilters (juce::jmax (0, filters)), numGroups ((numFilters + lanes - 1) / lanes),
      numChannels (juce::jmax (0, channels)), c0 ((size_t)numGroups, Lanes{1.0f, 1.0f, 1.0f, 1.0f}),
      c1 ((size_t)numGroups, Lanes{}), c2 ((size_t)numGroups, Lanes{}), c3 ((size_t)numGroups, Lanes{}),
      c4 ((size_t)numGroups, Lanes{}), v1 ((size_t)(numGroups * numChannels), Lanes{}),
      v2 ((size_t)(numGroups * numChannels), Lanes{}), pending ((size_t)(numCoefficients * numFilters)),
      taking ((size_t)(numCoefficients * numFilters), 0.0f)
{
    for (auto& c : pending)
        c.store (0.0f, std::memory_order_relaxed);
    // Matches the initial b0 of 1 in the lanes. A take copies the whole bank, so setting one
    // filter would otherwise silence those not yet set.
    for (int f = 0; f < numFilters; ++f)
        pending[(size_t)(numCoefficients * f)].store (1.0f, std::memory_order_relaxed);
}

void ParallelBiquads::setCoefficients (int filter, const juce::IIRCoefficients& coefficients) noexcept
{
    if (filter < 0 || filter >= numFilters)
        return;
    const juce::SpinLock::ScopedLockType writing (writeLock);
    // A relaxed load is enough because writeLock keeps other writers out.
    const auto s = sequence.load (std::memory_order_relaxed);
    sequence.store (s + 1, std::memory_order_relaxed);
    // Orders the odd count before the coefficient stores, so a reader that picks up a new value
    // also sees the count change when it checks again.
    std::atomic_thread_fence (std::memory_order_release);
    for (int k = 0; k < numCoefficients; ++k)
        pending[(size_t)(numCoefficients * filter + k)].store (coefficients.coefficients[k],
                                                               std::memory_order_relaxed);
    // Even again, and published with release: a write takes the count from 4 through 5 to 6.
    sequence.store (s + 2, std::memory_order_release);
}

void ParallelBiquads::takeCoefficients() noexcept
{
    // Done before the early returns below, so a reset takes effect even when no new coefficients
    // are ready.
    if (resetRequested.exchange (false, std::memory_order_acq_rel))
        reset();
    const auto s = sequence.load (std::memory_order_acquire);
    // An unchanged count means nothing new and an odd one means a write is in progress. Either way
    // the block runs on the previous coefficients instead of waiting.
    if (s == takenSequence || (s & 1u) != 0)
        return;
    for (size_t k = 0; k < taking.size(); ++k)
        taking[k] = pending[k].load (std::memory_order_relaxed);
    // Keeps the copies above ahead of the second read of the count, without which a torn copy
    // could pass the check.
    std::atomic_thread_fence (std::memory_order_acquire);
    if (sequence.load (std::memory_order_relaxed) != s)
        return; // a writer interfered: the next block takes them
    takenSequence = s;
    // Filter 6, for example, goes from taking[30] to taking[34] into lane 2 of group 1.
    for (int f = 0; f < numFilters; ++f)
    {
        const auto* c = taking.data() + numCoefficients * f;
        const auto g = (size_t)(f / lanes);
        const int lane = f % lanes;
        c0[g][lane] = c[0];
        c1[g][lane] = c[1];
        c2[g][lane] = c[2];
        c3[g][lane] = c[3];
        c4[g][lane] = c[4];
    }
}

void ParallelBiquads::reset() noexcept
{
    for (auto* v : {&v1, &v2})
        for (auto& s : *v)
            s = Lanes{};
}

// Works on local copies of the coefficients and state and writes the state back at the end, so one
// call must cover the whole block for its groups.
template <int groups>
void ParallelBiquads::addGroups (float* sum, int channel, int firstGroup, const float* input,
                                 const float* gains, int n) noexcept
{
    constexpr auto size = (std::size_t)groups;
    Lanes b0[size], b1[size], b2[size], a1[size], a2[size], lv1[size], lv2[size];
    // State is stored channel by channel: with 3 groups, channel 1 and group 2 use entry 5.
    const auto state = (size_t)(channel * numGroups + firstGroup);
#pragma GCC unroll 4
    for (int j = 0; j < groups; ++j)
    {
        const auto g = (size_t)(firstGroup + j);
        b0[j] = c0[g];
        b1[j] = c1[g];
        b2[j] = c2[g];
        a1[j] = c3[g];
        a2[j] = c4[g];
        lv1[j] = v1[state + (size_t)j];
        lv2[j] = v2[state + (size_t)j];
    }
    const int first = firstGroup * lanes;
    // Leaves out the spare lanes of a partly filled last group: with 10 filters, the group
    // starting at 8 counts 2, so gains is not read past its end.
    const int filters = juce::jmin (groups * lanes, numFilters - first);
    const auto filterGroup = [&] (int j, const Lanes& in) noexcept
    {
        // The order matters: the output needs the old lv1, and the new lv1 needs the old lv2, so
        // lv2 is updated last.
        const Lanes out = b0[j] * in + lv1[j];
        lv1[j] = b1[j] * in - a1[j] * out + lv2[j];
        lv2[j] = b2[j] * in - a2[j] * out;
        return out;
    };

    // Four samples at a time: each group's outputs turned from sample by sample to filter by
    // filter, then added in filter order.
    int i = 0;
    for (; i + lanes <= n; i += lanes)
    {
        Lanes rows[lanes][size];
        for (int k = 0; k < lanes; ++k)
        {
            const float x = input[i + k];
            const Lanes in = {x, x, x, x};
#pragma GCC unroll 4
            for (int j = 0; j < groups; ++j)
                rows[k][j] = filterGroup (j, in);
        }
        Lanes total;
        // Copied with memcpy because sum + i need not have the 16-byte alignment a Lanes load
        // expects.
        std::memcpy (&total, sum + i, sizeof (Lanes));
        for (int j = 0; j < groups; ++j)
        {
            // A 4 by 4 transpose: t0 and t2 pair up lanes 0 and 1 of the four samples, so
            // columns[0] holds lane 0 at samples 0 to 3.
            const Lanes t0 = __builtin_shufflevector (rows[0][j], rows[1][j], 0, 4, 1, 5),
                        t1 = __builtin_shufflevector (rows[0][j], rows[1][j], 2, 6, 3, 7),
                        t2 = __builtin_shufflevector (rows[2][j], rows[3][j], 0, 4, 1, 5),
                        t3 = __builtin_shufflevector (rows[2][j], rows[3][j], 2, 6, 3, 7);
            const Lanes columns[lanes] = {
                __builtin_shufflevector (t0, t2, 0, 1, 4, 5), __builtin_shufflevector (t0, t2, 2, 3, 6, 7),
                __builtin_shufflevector (t1, t3, 0, 1, 4, 5), __builtin_shufflevector (t1, t3, 2, 3, 6, 7)};
            for (int lane = 0; lane < lanes && j * lanes + lane < filters; ++lane)
            {
                const float g = gains[first + j * lanes + lane];
                // Skips the addition alone; the filter has already run, so its state is current
                // when the gain rises again.
                if (g != 0.0f)
                    total = total + columns[lane] * Lanes{g, g, g, g};
            }
        }
        std::memcpy (sum + i, &total, sizeof (Lanes));
    }
    // Handles the last n % 4 samples with the same filter order: 10 samples make two blocks of
    // four and two single steps.
    for (; i < n; ++i)
    {
        const float x = input[i];
        const Lanes in = {x, x, x, x};
        float total = sum[i];
        for (int j = 0; j < groups; ++j)
        {
            const Lanes out = filterGroup (j, in);
            for (int lane = 0; lane < lanes && j * lanes + lane < filters; ++lane)
            {
                const float g = gains[first + j * lanes + lane];
                if (g != 0.0f)
                    total = total + out[lane] * g;
            }
        }
        sum[i] = total;
    }

    for (int j = 0; j < groups; ++j)
    {
        for (int lane = 0; lane < lanes; ++lane)
        {
            // Decaying state is cut to zero here so that it does not linger as slow denormal
            // numbers.
            float a = lv1[j][lane], b = lv2[j][lane];
            JUCE_SNAP_TO_ZERO (a);
            JUCE_SNAP_TO_ZERO (b);
            lv1[j][lane] = a;
            lv2[j][lane] = b;
        }
        v1[state + (size_t)j] = lv1[j];
        v2[state + (size_t)j] = lv2[j];
    }
}

void ParallelBiquads::addTo (float* sum, int channel, const float* input, const float* gains, int n) noexcept
{
    if (channel < 0 || channel >= numChannels || n <= 0)
        return;
    int g = 0;
    // With 22 filters there are 6 groups: one pass of four, then two single ones. Going upwards
    // keeps the additions in filter order, on which the rounding of the sum depends.
    for (; g + groupsPerPass <= numGroups; g += groupsPerPass)
        addGroups<groupsPerPass> (sum, channel, g, input, gains, n);
    for (; g < numGroups; ++g)
        addGroups<1> (sum, channel, g, input, gains, n);
}
