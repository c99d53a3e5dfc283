/*
 * Moves work from audio threads to the message thread in two ways, both served by one 10 ms timer.
 * Release functions handed in while audio blocks run wait in a locked list until the count of
 * running blocks is seen at zero. Clients collect work as bits and put a weak reference to
 * themselves in a bounded queue, which the timer drains to give the bits back to them.
 */
#include "core/RealtimeHandOff.h"

#include <mutex>
#include <thread>
#include <vector>

namespace
{
// Nested scopes on one thread count as a single block: only the outermost one changes
// activeBlocks.
thread_local int blockDepth = 0;
std::atomic<int> activeBlocks{0};

/** Releases waiting for the audio blocks under way when they were handed in. */
struct PendingReleases
{
    std::mutex lock;
    std::vector<std::function<void()>> waiting;
};

PendingReleases& pendingReleases()
{
    static PendingReleases p;
    return p;
}

//==============================================================================
/** Bounded multi-producer, single-consumer queue of weak client references
    (per-slot sequence numbers). */
class ClientQueue
{
public:
    using Ref = juce::WeakReference<MessageThreadCarrier::Client>;

    // A slot's sequence tells whose turn it is. With 8 slots, slot 0 starts at 0 (free for
    // position 0), becomes 1 when filled and 8 when emptied, which makes it free for position 8.
    ClientQueue() : slots (MessageThreadCarrier::queueCapacity)
    {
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
                // Claims the position against other producers. On failure pos receives the current
                // tail and the loop tries again.
                if (tail.compare_exchange_weak (pos, pos + 1, std::memory_order_relaxed))
                {
                    slot.ref = client; // the shared pointer exists already: a count increment
                    // Publishes the reference: the release store pairs with the acquire load in
                    // pop, so it must come after ref is written.
                    slot.sequence.store (pos + 1, std::memory_order_release);
                    return true;
                }
            }
            else if (diff < 0)
            {
                // The slot still holds an entry from one lap earlier, so the queue is full.
                return false;
            }
            else
            {
                // Another producer took this position in the meantime.
                pos = tail.load (std::memory_order_relaxed);
            }
        }
    }

    bool pop (Ref& out)
    {
        const size_t mask = slots.size() - 1;
        auto& slot = slots[head & mask];
        const size_t seq = slot.sequence.load (std::memory_order_acquire);
        // Either the queue is empty or a producer has claimed the slot but not yet published it; a
        // later drain will find it.
        if ((std::intptr_t)seq - (std::intptr_t) (head + 1) < 0)
            return false;
        out = slot.ref;
        // Emptied before the slot is handed back, so a producer overwrites a null reference and
        // never frees a shared pointer on its own thread.
        slot.ref = nullptr;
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
    // Not atomic, because only the single consumer reads and moves it.
    size_t head = 0;
};

// The index mask only works for a power of two.
static_assert ((MessageThreadCarrier::queueCapacity & (MessageThreadCarrier::queueCapacity - 1)) == 0);

ClientQueue& clientQueue()
{
    static ClientQueue q;
    return q;
}

/** Drains the carrier and collects releases on the message thread. */
class HandOffTimer : public juce::Timer, public juce::DeletedAtShutdown
{
public:
    HandOffTimer() { startTimer (10); }
    // One last pass for work still queued at shutdown. Releases are left alone if a block is
    // running at that moment.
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

/** Makes sure the timer runs; it is created on the message thread. */
void ensureTimer()
{
    // Without a message manager no timer is made, and queued work waits until a later call finds
    // one.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr)
        return;
    if (mm->isThisTheMessageThread())
        HandOffTimer::getInstance();
    else
        juce::MessageManager::callAsync ([] { HandOffTimer::getInstance(); });
}

bool onMessageThread() noexcept
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}
} // namespace

//==============================================================================
AudioBlockScope::AudioBlockScope() noexcept
{
    if (blockDepth++ == 0)
        activeBlocks.fetch_add (1, std::memory_order_seq_cst);
}

AudioBlockScope::~AudioBlockScope() noexcept
{
    if (--blockDepth == 0)
        activeBlocks.fetch_sub (1, std::memory_order_seq_cst);
}

bool AudioBlockScope::isInsideBlock() noexcept
{
    return blockDepth > 0;
}

// The caller must have put the replacement in place before calling. The release may run at once on
// the calling thread, or later on the message thread; called from inside a block it is deferred,
// since that block is counted itself.
void AudioBlockScope::releaseAfterBlock (std::function<void()> release)
{
    if (release == nullptr)
        return;

    // A block that starts after this load sees the replacement; none that saw the old
    // object runs any more when the count is zero.
    if (activeBlocks.load (std::memory_order_seq_cst) == 0)
    {
        release();
        return;
    }

    {
        auto& p = pendingReleases();
        const std::lock_guard<std::mutex> sl (p.lock);
        p.waiting.push_back (std::move (release));
    }
    ensureTimer();
}

void AudioBlockScope::collectReleases()
{
    auto& p = pendingReleases();
    std::vector<std::function<void()>> ready;
    {
        // The count is read under the lock, so a zero covers every release already in the list.
        const std::lock_guard<std::mutex> sl (p.lock);
        if (p.waiting.empty() || activeBlocks.load (std::memory_order_seq_cst) != 0)
            return;
        ready.swap (p.waiting);
    }
    // Run outside the lock, because a release may call releaseAfterBlock, which takes the same
    // non-recursive mutex.
    for (auto& r : ready)
        r();
}

void AudioBlockScope::waitForBlocks (int timeoutMs) noexcept
{
    // A block waiting here would wait for its own count to drop.
    if (isInsideBlock())
        return;
    const auto start = juce::Time::getMillisecondCounter();
    while (activeBlocks.load (std::memory_order_seq_cst) != 0)
    {
        // Gives up silently, so the caller cannot tell a timeout from success. The unsigned
        // difference stays right when the millisecond counter wraps.
        if (juce::Time::getMillisecondCounter() - start > (juce::uint32)timeoutMs)
            return;
        std::this_thread::yield();
    }
}

//==============================================================================
MessageThreadCarrier::Client::Client()
{
    // Create the shared weak-reference pointer now, so that queueing it later only
    // increments a count.
    masterReference.getSharedPointer (this);
    // Builds the queue and its slots here, so that the first carry on an audio thread does not
    // allocate them.
    clientQueue();
    ensureTimer();
}

MessageThreadCarrier::Client::~Client()
{
    // References still in the queue read null from now on, and drain skips them.
    masterReference.clear();
}

void MessageThreadCarrier::Client::carry (juce::uint32 bits) noexcept
{
    if (bits == 0)
        return;

    if (onMessageThread())
    {
        // Takes along bits left by other threads. A queue entry that may remain then finds no bits
        // and does nothing.
        const auto all = bits | pendingBits.exchange (0);
        handleCarriedWork (all);
        return;
    }

    pendingBits.fetch_or (bits, std::memory_order_acq_rel);
    // One entry serves any number of carries until drain clears the flag. When the queue is full
    // the flag is reset and the bits stay, so the next carry tries again.
    if (!queued.exchange (true, std::memory_order_acq_rel))
        if (!clientQueue().push (this))
            queued.store (false, std::memory_order_release);
}

void MessageThreadCarrier::drain()
{
    jassert (onMessageThread());
    ClientQueue::Ref ref;
    // The limit ends a pass even when other threads keep pushing.
    for (int n = 0; n < queueCapacity && clientQueue().pop (ref); ++n)
    {
        if (auto* client = ref.get())
        {
            // Cleared before the bits are taken. In the other order, bits added between the two
            // steps would find the flag still set and be left without an entry.
            client->queued.store (false, std::memory_order_release);
            if (const auto bits = client->pendingBits.exchange (0, std::memory_order_acq_rel); bits != 0)
                client->handleCarriedWork (bits);
        }
        ref = nullptr;
    }
}
