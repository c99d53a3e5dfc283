#pragma once

#include "core/MidiLearners.h"

#include <functional>
#include <vector>

/** The learnt messages of an ordered set of learners (a processor's parameters, an effects
    chain's), looked up by kind (note or controller), channel and number, with each record's
    device as a small id. Matching a block then costs one lookup per event instead of a walk
    through every learner's records. The matches are applied in the order the learners'
    own scan gives: learner by learner in set order, each learner's events in block order,
    and per event only a learner's first matching record in learn order.

    Learners that are armed, hold a waiting record or have records the table cannot key
    scan the block themselves, at their place in the order.

    The table is built on the message thread and swapped in whole; a replaced table is
    released after the audio blocks that may read it end. The audio thread uses it only
    while no learnt map changed since it was built and it serves the same learners;
    otherwise the learners scan the block themselves and a rebuild is asked for. */
class MidiLearnIndex : private MessageThreadCarrier::Client
{
public:
    /** Fills the learners served, in matching order. Message thread. */
    using Collector = std::function<void (std::vector<MidiLearner*>&)>;

    explicit MidiLearnIndex (Collector collectLearners);
    ~MidiLearnIndex() override;

    //==============================================================================
    /** Audio thread: learns and matches block for the learners forEachLearner visits (it
        calls its argument with each learner, as MidiLearner&, in the collector's order).
        True when the table served the block; false when the learners scanned it themselves.
        Allocates nothing and takes no lock. */
    template <typename ForEachLearner>
    bool processMidi (const MidiEventBlock& block, const juce::String& deviceName,
                      ForEachLearner&& forEachLearner) noexcept
    {
        if (block.numEvents == 0)
            return false;

        const AudioBlockScope scope;
        if (const auto* t = table.load (std::memory_order_acquire);
            t != nullptr && t->generation == MidiLearner::getMapGeneration())
        {
            size_t k = 0;
            bool same = true;
            forEachLearner (
                [&] (MidiLearner& l)
                {
                    same = same && k < t->learners.size() && t->learners[k] == &l;
                    ++k;
                });
            if (same && k == t->learners.size())
            {
                match (*t, block, deviceName);
                lastBlockServed.store (true, std::memory_order_relaxed);
                return true;
            }
        }

        forEachLearner ([&] (MidiLearner& l) { l.processMidi (block, deviceName); });
        lastBlockServed.store (false, std::memory_order_relaxed);
        carryLater (carryRebuild);
        return false;
    }

    //==============================================================================
    /** Message thread: builds the table from the learners and their maps of now. */
    void rebuild();
    /** True when no learnt map changed since the table was built. Message thread. */
    bool isCurrent() const noexcept;
    /** True when the table served the last block with events. Any thread. */
    bool servedLastBlock() const noexcept { return lastBlockServed.load (std::memory_order_relaxed); }

private:
    static constexpr juce::uint32 carryRebuild = 1u;

    /** One keyed record: the learner's position in the set, its device id, the record. */
    struct Entry
    {
        int learner;
        int device;
        MidiMessageParsed* record;
    };

    /** Read by the audio thread, never changed once published. */
    struct Table
    {
        juce::uint32 generation = 0;
        std::vector<MidiLearner*> learners;
        /** Positions of the learners that scan for themselves, ascending. */
        std::vector<int> ownScan;
        /** Entries of key k: entries[keyStart[k]] up to entries[keyStart[k + 1]]; empty
            when no record is keyed. */
        std::vector<juce::uint32> keyStart;
        /** Sorted by key, then learner position, then learn order. */
        std::vector<Entry> entries;
        juce::StringArray devices;
    };

    /** Keys the records of t's learners (message thread, inside a block scope). */
    static void fill (Table& t);
    void match (const Table& t, const MidiEventBlock& block, const juce::String& deviceName) noexcept;
    void handleCarriedWork (juce::uint32 bits) override;

    Collector collect;
    std::atomic<Table*> table{nullptr};
    std::atomic<bool> lastBlockServed{false};

    JUCE_DECLARE_NON_COPYABLE (MidiLearnIndex)
};
