/*
 * Counts the heap bytes in use and their highest total, so that a caller can measure the peak
 * memory of a stretch of work. The wrapped malloc family and the replaced operator new and delete
 * pass their blocks through counted and uncount, which share two atomics and need no lock. Call
 * resetPeak before the work and peak after it.
 */
#include "PeakMemory.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
std::atomic<long long> liveBytes{0};
std::atomic<long long> peakBytes{0};

// Sizes come from malloc_usable_size, here and in uncount, so a block subtracts what it added and
// no size has to be stored beside it.
void* counted (void* p) noexcept
{
    if (p != nullptr)
    {
        // fetch_add returns the total before the addition, so the size is added again: 1000 live
        // plus a 200-byte block gives 1200.
        const auto now =
            liveBytes.fetch_add ((long long)malloc_usable_size (p)) + (long long)malloc_usable_size (p);
        auto previous = peakBytes.load();
        // A failed exchange reloads previous, so the loop ends once another thread has stored a
        // higher peak.
        while (now > previous && !peakBytes.compare_exchange_weak (previous, now))
        {
        }
    }
    return p;
}

void uncount (void* p) noexcept
{
    if (p != nullptr)
        liveBytes.fetch_sub ((long long)malloc_usable_size (p));
}
} // namespace

// The program links with --wrap for the malloc family (JUCE's buffers use malloc); operator
// new is replaced below, which also serves the shared libraries (SoundTouch's buffers).
extern "C"
{
    void* __real_malloc (std::size_t);
    void* __real_calloc (std::size_t, std::size_t);
    void* __real_realloc (void*, std::size_t);
    void __real_free (void*);

    void* __wrap_malloc (std::size_t n)
    {
        return counted (__real_malloc (n));
    }

    void* __wrap_calloc (std::size_t count, std::size_t n)
    {
        return counted (__real_calloc (count, n));
    }

    void* __wrap_realloc (void* p, std::size_t n)
    {
        // The old size is read first, as realloc may free p.
        uncount (p);
        return counted (__real_realloc (p, n));
    }

    void __wrap_free (void* p)
    {
        uncount (p);
        __real_free (p);
    }
}

namespace
{
void* allocate (std::size_t n)
{
    // __real_malloc keeps the block from being counted twice; malloc (0) may return null, which
    // would pass for a failure here.
    if (auto* p = counted (__real_malloc (n == 0 ? 1 : n)))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t n, std::align_val_t alignment)
{
    void* p = nullptr;
    if (posix_memalign (&p, (std::size_t)alignment, n == 0 ? 1 : n) != 0)
        throw std::bad_alloc();
    return counted (p);
}

void release (void* p) noexcept
{
    uncount (p);
    __real_free (p);
}
} // namespace

void* operator new (std::size_t n)
{
    return allocate (n);
}
void* operator new[] (std::size_t n)
{
    return allocate (n);
}
void* operator new (std::size_t n, std::align_val_t a)
{
    return allocateAligned (n, a);
}
void* operator new[] (std::size_t n, std::align_val_t a)
{
    return allocateAligned (n, a);
}
void operator delete (void* p) noexcept
{
    release (p);
}
void operator delete[] (void* p) noexcept
{
    release (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    release (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    release (p);
}
void operator delete (void* p, std::align_val_t) noexcept
{
    release (p);
}
void operator delete[] (void* p, std::align_val_t) noexcept
{
    release (p);
}
void operator delete (void* p, std::size_t, std::align_val_t) noexcept
{
    release (p);
}
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept
{
    release (p);
}

namespace peakmemory
{
long long live() noexcept
{
    return liveBytes.load();
}

void resetPeak() noexcept
{
    // The peak restarts from the live total, not zero.
    peakBytes.store (liveBytes.load());
}

long long peak() noexcept
{
    return peakBytes.load();
}
} // namespace peakmemory
