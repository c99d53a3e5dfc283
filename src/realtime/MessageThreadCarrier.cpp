/*
 * Hands work, flagged as bits, from the thread that raises it to the message thread. carryLater
 * merges the bits into the client's pending mask and queues the client once; a 10 ms timer drains
 * the queue and passes the merged bits to handleCarriedWork. On the message thread, carry skips
 * the queue and handles the bits at once. The queue holds weak references, so a client destroyed
 * before the drain is passed over.
 */
#include "realtime/MessageThreadCarrier.h"

#include "realtime/AudioBlockScope.h"

#include <vector>

namespace
{
/** Bounded multi-producer, single-consumer queue of weak client references
    (per-slot sequence numbers). */
class ClientQueue
{
public:
    using Ref = juce::WeakReference<MessageThreadCarrier::Client>;

    ClientQueue() : slots (MessageThreadCarrier::queueCapacity)
    {
        // A slot is free for position p when its sequence equals p, and filled when it equals p +
        // 1. With 8 slots, slot 3 holds 3, then 4 after the push and 11 after the pop, ready for
        // position 11.
        for (size_t i = 0; i < slots.size(); ++i)
            slots[i].sequence.store (i, std::memory_order_relaxed);
    }

    bool push (MessageThreadCarrier::Client* client) noexcept
    {
        const size_t mask = slots.size() - 1;
        size_t pos = tail.load (std::memory_order_relaxed);
        for (;;)
        {
            auto& slot = slots[pos & mask];
            const size_t seq = slot.sequence.load (std::memory_order_acquire);
            const auto diff = (std::intptr_t)seq - (std::intptr_t)pos;
            if (diff == 0)
            {
                // A failed exchange reloads pos, so the loop retries at the current tail.
                if (tail.compare_exchange_weak (pos, pos + 1, std::memory_order_relaxed))
                {
                    slot.ref = client; // the shared pointer exists already: a count increment
                    slot.sequence.store (pos + 1, std::memory_order_release);
                    return true;
                }
            }
            else if (diff < 0)
            {
                // The slot still belongs to the position one lap earlier, so the queue is full.
                return false;
            }
            else
            {
                pos = tail.load (std::memory_order_relaxed);
            }
        }
    }

    bool pop (Ref& out)
    {
        const size_t mask = slots.size() - 1;
        auto& slot = slots[head & mask];
        const size_t seq = slot.sequence.load (std::memory_order_acquire);
        if ((std::intptr_t)seq - (std::intptr_t) (head + 1) < 0)
            return false;
        out = slot.ref;
        slot.ref = nullptr;
        // Stored last, so a producer finds the slot emptied before it writes a new reference.
        slot.sequence.store (head + slots.size(), std::memory_order_release);
        ++head;
        return true;
    }

private:
    struct Slot
    {
        std::atomic<size_t> sequence{0};
        Ref ref;
    };

    std::vector<Slot> slots;
    std::atomic<size_t> tail{0};
    size_t head = 0;
};

static_assert ((MessageThreadCarrier::queueCapacity & (MessageThreadCarrier::queueCapacity - 1)) == 0);

/** Never destroyed, for the same reason as the releases AudioBlockScope holds: the timer
    drains it from its destructor, which may run after the statics are torn down. */
ClientQueue& clientQueue()
{
    static auto* q = new ClientQueue;
    return *q;
}

/** Drains the carrier and collects releases on the message thread. */
class HandOffTimer : public juce::Timer, public juce::DeletedAtShutdown
{
public:
    HandOffTimer() { startTimer (10); }
    ~HandOffTimer() override
    {
        stopTimer();
        MessageThreadCarrier::drain();
        AudioBlockScope::collectReleases();
        clearSingletonInstance();
    }

    void timerCallback() override
    {
        MessageThreadCarrier::drain();
        AudioBlockScope::collectReleases();
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED (HandOffTimer, true)
};

JUCE_IMPLEMENT_SINGLETON (HandOffTimer)

bool onMessageThread() noexcept
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}
} // namespace

//==============================================================================
void MessageThreadCarrier::ensureTimerRuns()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr)
        return;
    // The singleton has no locking of its own, so other threads post its creation to the message
    // thread.
    if (mm->isThisTheMessageThread())
        HandOffTimer::getInstance();
    else
        juce::MessageManager::callAsync ([] { HandOffTimer::getInstance(); });
}

MessageThreadCarrier::Client::Client()
{
    // Create the shared weak-reference pointer now, so that queueing it later only
    // increments a count.
    masterReference.getSharedPointer (this);
    // Builds the queue here so that the first carryLater doesn't have to allocate it.
    clientQueue();
    ensureTimerRuns();
}

MessageThreadCarrier::Client::~Client()
{
    masterReference.clear();
}

void MessageThreadCarrier::Client::carry (juce::uint32 bits) noexcept
{
    if (bits == 0)
        return;

    if (onMessageThread())
    {
        // Takes along bits still waiting from carryLater; the queue entry stays, and drain then
        // finds a mask of 0 and skips the call.
        const auto all = bits | pendingBits.exchange (0);
        handleCarriedWork (all);
        return;
    }

    carryLater (bits);
}

void MessageThreadCarrier::Client::carryLater (juce::uint32 bits) noexcept
{
    pendingBits.fetch_or (bits, std::memory_order_acq_rel);
    // Only the call that flips queued pushes. If the queue is full, the bits stay pending and the
    // cleared flag lets a later call try again.
    if (!queued.exchange (true, std::memory_order_acq_rel))
        if (!clientQueue().push (this))
            queued.store (false, std::memory_order_release);
}

void MessageThreadCarrier::drain()
{
    jassert (onMessageThread());
    ClientQueue::Ref ref;
    // The bound ends the loop even if handlers keep queueing clients.
    for (int n = 0; n < queueCapacity && clientQueue().pop (ref); ++n)
    {
        if (auto* client = ref.get())
        {
            // Cleared before the mask is taken, so bits set after the exchange queue the client
            // again. In the reverse order, bits set in between would be stranded.
            client->queued.store (false, std::memory_order_release);
            if (const auto bits = client->pendingBits.exchange (0, std::memory_order_acq_rel); bits != 0)
                client->handleCarriedWork (bits);
        }
        ref = nullptr;
    }
}
