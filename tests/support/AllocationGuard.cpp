/*
 * Counts heap allocations made on a thread while at least one guard is alive there, and turns a
 * non-zero count into a test failure. The replaced operator new forms and the wrapped malloc
 * family check the thread's guard depth and pass counted calls to one function. Guards raise and
 * lower that depth and compare the running total with its value at their start. Both counters are
 * thread-local, so threads don't affect each other and need no locking.
 */
#include "AllocationGuard.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace
{
thread_local long threadAllocations = 0;
thread_local int guardDepth = 0;
void noteAllocation()
{
    ++threadAllocations;
    // The environment is read once per process, at the first counted allocation, so changing the
    // variable later has no effect.
    static const bool trap = std::getenv ("GL_TRAP_ALLOC") != nullptr;
    if (trap)
        __builtin_trap();
}
} // namespace

// Test binaries link with --wrap for the malloc family (see tests/support/CMakeLists.txt):
// JUCE's containers allocate with malloc and realloc, not operator new.
extern "C"
{
    void* __real_malloc (std::size_t);
    void* __real_realloc (void*, std::size_t);
    void* __real_calloc (std::size_t, std::size_t);

    void* __wrap_malloc (std::size_t n)
    {
        if (guardDepth > 0)
            noteAllocation();
        return __real_malloc (n);
    }

    void* __wrap_realloc (void* p, std::size_t n)
    {
        if (guardDepth > 0)
            noteAllocation();
        return __real_realloc (p, n);
    }

    void* __wrap_calloc (std::size_t count, std::size_t n)
    {
        if (guardDepth > 0)
            noteAllocation();
        return __real_calloc (count, n);
    }
}

namespace
{
// Calls the real malloc directly, since going through the wrapper would count one operator new
// twice.
void* countedAlloc (std::size_t size, std::size_t alignment)
{
    if (guardDepth > 0)
        noteAllocation();
    // A zero-byte request must still yield a non-null pointer, while malloc (0) may return null,
    // which would be taken for failure below.
    if (size == 0)
        size = 1;
    void* p = nullptr;
    // The plain forms pass 0 and so take the malloc branch. Memory from either branch can go to
    // free, which is why all the delete forms are alike.
    if (alignment > alignof (std::max_align_t))
    {
        if (posix_memalign (&p, alignment, size) != 0)
            p = nullptr;
    }
    else
        p = __real_malloc (size);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}
} // namespace

// Global replacements: every allocation of a test binary passes here.
void* operator new (std::size_t n)
{
    return countedAlloc (n, 0);
}
void* operator new[] (std::size_t n)
{
    return countedAlloc (n, 0);
}
void* operator new (std::size_t n, std::align_val_t a)
{
    return countedAlloc (n, (std::size_t)a);
}
void* operator new[] (std::size_t n, std::align_val_t a)
{
    return countedAlloc (n, (std::size_t)a);
}
void* operator new (std::size_t n, const std::nothrow_t&) noexcept
{
    try
    {
        return countedAlloc (n, 0);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t n, const std::nothrow_t&) noexcept
{
    try
    {
        return countedAlloc (n, 0);
    }
    catch (...)
    {
        return nullptr;
    }
}
void operator delete (void* p) noexcept
{
    std::free (p);
}
void operator delete[] (void* p) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept
{
    std::free (p);
}

namespace gltest
{
long allocationsOnThisThread()
{
    return threadAllocations;
}

AllocationGuard::AllocationGuard() : startCount (threadAllocations)
{
    ++guardDepth;
}

// The total is never reset, so guards can nest: if the outer starts at 5, the inner at 7 and the
// total reaches 9, they report 4 and 2.
long AllocationGuard::allocations() const
{
    return threadAllocations - startCount;
}

long AllocationGuard::release()
{
    const auto n = allocations();
    // Lowers the depth once only, however often release is called.
    if (active)
    {
        active = false;
        --guardDepth;
    }
    return n;
}

AllocationGuard::~AllocationGuard()
{
    if (!active)
        return;
    // Releasing first ends this guard's counting before the failure message is built, which may
    // itself allocate.
    const auto n = release();
    if (n != 0)
        ADD_FAILURE() << n << " heap allocation(s) inside an AllocationGuard";
}
} // namespace gltest
