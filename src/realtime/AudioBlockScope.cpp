#include "realtime/AudioBlockScope.h"

#include "realtime/MessageThreadCarrier.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
thread_local int blockDepth = 0;
std::atomic<int> activeBlocks{0};

/** Releases waiting for the audio blocks under way when they were handed in. */
struct PendingReleases
{
    std::mutex lock;
    std::vector<std::function<void()>> waiting;
};

/** Never destroyed: the message-thread timer collects releases from its destructor, which
    may run while the statics are torn down at exit. */
PendingReleases& pendingReleases()
{
    static auto* p = new PendingReleases;
    return *p;
}
} // namespace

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
    MessageThreadCarrier::ensureTimerRuns();
}

void AudioBlockScope::collectReleases()
{
    auto& p = pendingReleases();
    std::vector<std::function<void()>> ready;
    {
        const std::lock_guard<std::mutex> sl (p.lock);
        if (p.waiting.empty() || activeBlocks.load (std::memory_order_seq_cst) != 0)
            return;
        ready.swap (p.waiting);
    }
    for (auto& r : ready)
        r();
}

void AudioBlockScope::waitForBlocks (int timeoutMs) noexcept
{
    if (isInsideBlock())
        return;
    const auto start = juce::Time::getMillisecondCounter();
    while (activeBlocks.load (std::memory_order_seq_cst) != 0)
    {
        if (juce::Time::getMillisecondCounter() - start > (juce::uint32)timeoutMs)
            return;
        std::this_thread::yield();
    }
}
