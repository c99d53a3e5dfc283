/*
 * Passes parameter targets and finished designs between threads through atomics. A changed target
 * gets a new generation, and each design compares that with its own stamp to find what it has
 * missed. Installing swaps the published design and defers deletion of the old one.
 */
#include "effects/FilterDesignHandOver.h"

FilterDesignHandOver::~FilterDesignHandOver()
{
    delete published.exchange (nullptr);
}

void FilterDesignHandOver::setTarget (int slot, double value) noexcept
{
    if (slot < 0 || slot >= maxTargets)
        return;
    auto& t = targets[(size_t)slot];
    if (t.value.load (std::memory_order_acquire) == value)
        return;
    // The value goes first: applyChanged reads the generation before the value, so a new
    // generation never comes with an older value.
    t.value.store (value, std::memory_order_release);
    t.generation.fetch_add (1, std::memory_order_acq_rel);
}

double FilterDesignHandOver::getTarget (int slot) const noexcept
{
    return slot >= 0 && slot < maxTargets ? targets[(size_t)slot].value.load (std::memory_order_acquire)
                                          : 0.0;
}

FilterDesignHandOver::Stamp FilterDesignHandOver::stamp() const noexcept
{
    Stamp s{};
    for (int k = 0; k < maxTargets; ++k)
        s[(size_t)k] = targets[(size_t)k].generation.load (std::memory_order_acquire);
    return s;
}

void FilterDesignHandOver::install (FilterDesignTable::DesignPair pair, const Stamp& built)
{
    if (!pair)
        return;
    pair.installed->setParams (pair.shadow->getParams()); // the first values: no glide
    shadowDesign.filter = std::move (pair.shadow);
    shadowDesign.applied = built;

    auto fresh = std::make_unique<Design>();
    fresh->filter = std::move (pair.installed);
    fresh->applied = built;
    // Takes over the current count, so earlier reset requests are not repeated on the new design.
    fresh->resetsSeen = resetRequests.load (std::memory_order_acquire);
    auto* old = published.exchange (fresh.release(), std::memory_order_acq_rel);
    if (old != nullptr)
        AudioBlockScope::releaseAfterBlock ([old] { delete old; });
}
