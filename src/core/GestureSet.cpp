/*
 * Keeps a set of indices in a fixed array of atomics without a lock. Slots are claimed and freed
 * by compare-and-exchange, and the count follows just after, so it can briefly lag behind them.
 */
#include "core/GestureSet.h"

GestureSet::GestureSet() noexcept
{
    for (auto& s : slots)
        s.store (0, std::memory_order_relaxed);
}

bool GestureSet::contains (int index) const noexcept
{
    for (const auto& s : slots)
        if (s.load (std::memory_order_acquire) == index + 1)
            return true;
    return false;
}

void GestureSet::add (int index) noexcept
{
    // An index of -1 would be stored as 0, the mark of a free slot.
    if (index < 0 || contains (index))
        return;
    for (auto& s : slots)
    {
        int expected = 0;
        if (s.compare_exchange_strong (expected, index + 1, std::memory_order_acq_rel))
        {
            count.fetch_add (1, std::memory_order_acq_rel);
            return;
        }
    }
}

void GestureSet::remove (int index) noexcept
{
    for (auto& s : slots)
    {
        int expected = index + 1;
        if (s.compare_exchange_strong (expected, 0, std::memory_order_acq_rel))
        {
            count.fetch_sub (1, std::memory_order_acq_rel);
            return;
        }
    }
}
