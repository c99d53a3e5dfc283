#pragma once

namespace gltest
{
/** While an AllocationGuard is alive, every heap allocation made on the thread that
    created it (operator new, and malloc, realloc and calloc from code linked statically
    into the test binary) is counted; the guard reports a test failure for them when it ends.
    Used to prove that audio-thread code allocates nothing. With GL_TRAP_ALLOC set in the
    environment the first counted allocation traps, so that a debugger shows where it is made. */
class AllocationGuard
{
public:
    AllocationGuard();
    ~AllocationGuard();

    AllocationGuard (const AllocationGuard&) = delete;
    AllocationGuard& operator= (const AllocationGuard&) = delete;

    /** Allocations counted on this thread since the guard began. */
    long allocations() const;

    /** Ends the guard early without reporting; returns the count. */
    long release();

private:
    long startCount;
    bool active = true;
};

/** Allocations counted inside guards on the calling thread since the process began. */
long allocationsOnThisThread();
} // namespace gltest
