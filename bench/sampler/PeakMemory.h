#pragma once

#include <cstddef>

/** Bytes the process holds on the heap, counted by the program's own allocation functions
    (operator new and the malloc family, see PeakMemory.cpp). Any thread. */
namespace peakmemory
{
/** Bytes allocated and not yet freed. */
long long live() noexcept;
/** Starts a new high-water mark at the current level. */
void resetPeak() noexcept;
/** The highest level since the last resetPeak. */
long long peak() noexcept;
} // namespace peakmemory
