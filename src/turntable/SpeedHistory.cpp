#include "turntable/SpeedHistory.h"

void SpeedHistory::append (float speed) noexcept
{
    const auto n = appended.load (std::memory_order_relaxed);
    started.store (n + 1, std::memory_order_relaxed);
    values[(size_t)(n % capacity)].store (speed, std::memory_order_release);
    appended.store (n + 1, std::memory_order_release);
}

int SpeedHistory::copyTo (float* out) const noexcept
{
    const auto end = appended.load (std::memory_order_acquire);
    const auto first = end > (juce::uint64)capacity ? end - capacity : 0;
    for (auto i = first; i < end; ++i)
        out[i - first] = values[(size_t)(i % capacity)].load (std::memory_order_acquire);

    // While copying, the writer may have reused the slots of the oldest values. A slot read
    // after its reuse makes that write's start visible here (release store, acquire load):
    // value number k is intact while no more than k + capacity writes have started.
    const auto writes = started.load (std::memory_order_acquire);
    const auto intact = writes > (juce::uint64)capacity ? writes - capacity : 0;
    if (intact <= first)
        return (int)(end - first);
    if (intact >= end)
        return 0;
    const int dropped = (int)(intact - first);
    const int kept = (int)(end - intact);
    for (int i = 0; i < kept; ++i)
        out[i] = out[i + dropped];
    return kept;
}
