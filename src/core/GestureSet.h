#pragma once

#include <array>
#include <atomic>

/** Host indices of the parameters whose host gesture is open: fixed storage, usable from
    the message thread and the audio thread at once; each index is held once. */
class GestureSet
{
public:
    static constexpr int capacity = 128;

    GestureSet() noexcept;
    /** Adds index unless it is held already (or the set is full). */
    void add (int index) noexcept;
    /** Removes index when held. */
    void remove (int index) noexcept;
    bool contains (int index) const noexcept;
    bool isEmpty() const noexcept { return count.load (std::memory_order_acquire) == 0; }
    int size() const noexcept { return count.load (std::memory_order_acquire); }

private:
    std::array<std::atomic<int>, capacity> slots; // index + 1, 0 for a free slot
    std::atomic<int> count{0};
};
