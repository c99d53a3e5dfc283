/*
 * Moves floats through a ring whose indices AbstractFifo keeps, copying in up to two stretches
 * because a run may cross the ring's end. Writing takes the producer lock and reading the consumer
 * lock, so the two sides don't wait for each other. Resizing takes both before it swaps the
 * storage.
 */
#include "realtime/LockFreeQueue.h"

#include <juce_audio_basics/juce_audio_basics.h>

LockFreeQueue::LockFreeQueue() : data ((size_t)512, true) {}

int LockFreeQueue::write (const float* source, int n) noexcept
{
    const juce::SpinLock::ScopedTryLockType producer (producerLock);
    if (!producer.isLocked() || source == nullptr || n <= 0)
        return 0;

    // The scope cuts n to the free room and moves the write index when it is destroyed, after the
    // copies. With size 512 and the index at 510, five values split into blocks of 2 and 3.
    const auto scope = fifo.write (n);
    if (scope.blockSize1 > 0)
        juce::FloatVectorOperations::copy (data + scope.startIndex1, source, scope.blockSize1);
    if (scope.blockSize2 > 0)
        juce::FloatVectorOperations::copy (data + scope.startIndex2, source + scope.blockSize1,
                                           scope.blockSize2);
    return scope.blockSize1 + scope.blockSize2;
}

bool LockFreeQueue::push (float value) noexcept
{
    return write (&value, 1) == 1;
}

void LockFreeQueue::readLocked (float* dest, int n) noexcept
{
    const auto scope = fifo.read (juce::jmin (n, fifo.getNumReady()));
    if (scope.blockSize1 > 0)
        juce::FloatVectorOperations::copy (dest, data + scope.startIndex1, scope.blockSize1);
    if (scope.blockSize2 > 0)
        juce::FloatVectorOperations::copy (dest + scope.blockSize1, data + scope.startIndex2,
                                           scope.blockSize2);
}

void LockFreeQueue::readFrom (float* dest, int n) noexcept
{
    if (dest == nullptr || n <= 0)
        return;

    const juce::SpinLock::ScopedLockType consumer (consumerLock);
    readLocked (dest, n);
}

int LockFreeQueue::writeToArray (juce::Array<float>* dest, int pos) noexcept
{
    if (dest == nullptr || pos < 0 || pos > dest->size())
        return 0;

    const juce::SpinLock::ScopedLockType consumer (consumerLock);
    const int size = dest->size();
    if (size == 0)
    {
        fifo.finishedRead (fifo.getNumReady());
        return 0;
    }

    // One snapshot of the count: the producer may add values at any moment, and every read
    // below is bounded by the room left in the ring, never by a fresh count.
    const int waiting = fifo.getNumReady();
    if (waiting > size)
        fifo.finishedRead (waiting - size);
    const int count = juce::jmin (waiting, size);

    auto* d = dest->getRawDataPointer();
    // With size 8, pos 6 and 11 waiting, 3 are dropped, 2 land at 6 and 7, and the other 6 at 0 to
    // 5.
    const int first = juce::jmin (count, size - pos);
    readLocked (d + pos, first);
    readLocked (d, count - first);
    return count;
}

void LockFreeQueue::setTotalSize (int n)
{
    n = juce::jmax (2, n);
    // Allocated before the locks are taken. Being declared before them, it also frees the old
    // block only after they are released.
    juce::HeapBlock<float> fresh ((size_t)n, true);

    const juce::SpinLock::ScopedLockType producer (producerLock);
    const juce::SpinLock::ScopedLockType consumer (consumerLock);
    fifo.setTotalSize (n);
    fifo.reset();
    std::swap (data, fresh);
}
