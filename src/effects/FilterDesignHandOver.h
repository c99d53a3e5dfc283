#pragma once

#include "effects/FilterDesignTable.h"
#include "realtime/AudioBlockScope.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

/** The filter design an effect processes with, and the parameter targets that reach it.

    A design is built off the audio thread (a FilterDesignTable::DesignPair) and installed here:
    its shadow stays with the message thread, for carrying settings over to the next design and
    for display; its installed form is published and the audio thread takes it at its next block
    start, the one it replaces being released after the blocks that may still use it. Parameter
    changes from any thread become targets (one atomic value per slot, its meaning the owner's);
    the audio thread applies the changed ones to its design before processing, and the message
    thread applies them to the shadow when it reads it. A design is thus only ever touched by one
    thread. */
class FilterDesignHandOver
{
public:
    static constexpr int maxTargets = 4;
    /** The target generations a design was built with; later changes reach it. */
    using Stamp = std::array<std::uint32_t, maxTargets>;

    FilterDesignHandOver() = default;
    ~FilterDesignHandOver();

    /** Sets parameter index of design to value unless it holds it already (a gliding design would
        restart its glide); an index outside the design is ignored. The thread that uses design. */
    static void setParam (Dsp::Filter& design, int index, double value) noexcept
    {
        if (index >= 0 && index < design.getNumParams() && design.getParams()[index] != value)
            design.setParam (index, value);
    }

    //==============================================================================
    // Any thread

    /** Sets target slot to value (nothing when it holds value already). */
    void setTarget (int slot, double value) noexcept;
    double getTarget (int slot) const noexcept;
    /** The current generations of the targets; take it before reading the values a new design is
        built from. */
    Stamp stamp() const noexcept;
    /** The audio thread's design clears its filter state at its next block start. */
    void requestReset() noexcept { resetRequests.fetch_add (1, std::memory_order_acq_rel); }

    //==============================================================================
    // Audio thread

    /** The design for this block (null before the first install): the newest installed one, with
        a pending reset done and every target changed since it last saw it given to apply
        (apply (Dsp::Filter&, int slot, double value), noexcept). Call inside a processor block. */
    template <typename Apply> Dsp::Filter* beginBlock (Apply&& apply) noexcept
    {
        auto* d = published.load (std::memory_order_acquire);
        if (d == nullptr)
            return nullptr;
        const auto resets = resetRequests.load (std::memory_order_acquire);
        if (resets != d->resetsSeen)
        {
            d->resetsSeen = resets;
            d->filter->reset();
        }
        applyChanged (*d, apply);
        return d->filter.get();
    }

    //==============================================================================
    // Message thread

    /** Installs pair, its shadow's values set from target values read after taking built: the
        installed form takes the shadow's values and is published, the shadow is kept here. Targets changed
       since built reach both. An empty pair changes nothing. */
    void install (FilterDesignTable::DesignPair pair, const Stamp& built);

    /** The shadow of the installed design with the changed targets applied (null before the
        first install). Its parameter values follow the targets; its filter state is unused. */
    template <typename Apply> Dsp::Filter* shadow (Apply&& apply)
    {
        if (shadowDesign.filter == nullptr)
            return nullptr;
        applyChanged (shadowDesign, apply);
        return shadowDesign.filter.get();
    }

    /** The shadow as it is, without applying targets (null before the first install). */
    const Dsp::Filter* shadowAsBuilt() const noexcept { return shadowDesign.filter.get(); }

private:
    struct Design
    {
        std::unique_ptr<Dsp::Filter> filter;
        /** Generations applied; written only by the thread that uses the design. */
        Stamp applied{};
        std::uint32_t resetsSeen = 0;
    };

    template <typename Apply> void applyChanged (Design& d, Apply& apply) noexcept
    {
        for (int k = 0; k < maxTargets; ++k)
        {
            const auto g = targets[(size_t)k].generation.load (std::memory_order_acquire);
            if (g == d.applied[(size_t)k])
                continue;
            d.applied[(size_t)k] = g;
            apply (*d.filter, k, targets[(size_t)k].value.load (std::memory_order_acquire));
        }
    }

    struct Target
    {
        std::atomic<double> value{0.0};
        std::atomic<std::uint32_t> generation{0};
    };

    std::array<Target, maxTargets> targets;
    std::atomic<std::uint32_t> resetRequests{0};
    std::atomic<Design*> published{nullptr};
    Design shadowDesign;

    JUCE_DECLARE_NON_COPYABLE (FilterDesignHandOver)
};
