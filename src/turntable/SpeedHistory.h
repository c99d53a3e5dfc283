#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

/** A deck's recent speeds, oldest first, at most capacity values: the audio thread appends,
    a display copies a snapshot. The storage never changes size; a snapshot is always one
    consecutive run of appended values (values overwritten while it was copied are left out).

    append: audio thread, one writer, allocation-free. copyTo: any other thread, lock-free. */
class SpeedHistory
{
public:
    static constexpr int capacity = 400;

    /** Audio thread. */
    void append (float speed) noexcept;
    /** Copies up to the newest capacity values into out (room for capacity), oldest first;
        returns their number. */
    int copyTo (float* out) const noexcept;
    /** Values appended since construction. */
    juce::uint64 getNumAppended() const noexcept { return appended.load (std::memory_order_acquire); }

private:
    std::array<std::atomic<float>, capacity> values{};
    /** Values whose write has finished, and whose write has begun. */
    std::atomic<juce::uint64> appended{0}, started{0};
};
