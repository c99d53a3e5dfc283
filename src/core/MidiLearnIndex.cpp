#include "core/MidiLearnIndex.h"

#include <algorithm>
#include <array>
#include <limits>

namespace
{
/** Keys: note (off or on) or controller, channel, number. */
constexpr int numKeys = 2 * 16 * 128;

/** The key a three-byte note or controller message matches by (a note on and a note off
    of one key and channel share it); -1 for anything else, which matches only through a
    learner's own scan. */
int keyOf (const juce::uint8* d, int size) noexcept
{
    if (size != 3 || d[1] >= 0x80)
        return -1;
    int kind = -1;
    if (MidiMessageParsed::isNoteStatus (d[0]))
        kind = 0;
    else if (d[0] >= 0xb0 && d[0] <= 0xbf)
        kind = 1;
    if (kind < 0)
        return -1;
    return (kind * 16 + (d[0] & 0x0f)) * 128 + d[1];
}

/** Records with note or controller status that keyOf cannot key (a short or malformed
    message): only the learner's own scan matches them exactly. Records of any other status
    never match a note or controller event. */
bool needsOwnScan (const MidiMessageParsed& r) noexcept
{
    const auto* d = r.message.getRawData();
    const int size = r.message.getRawDataSize();
    if (size <= 0)
        return true;
    const bool noteOrController = MidiMessageParsed::isNoteStatus (d[0]) || (d[0] >= 0xb0 && d[0] <= 0xbf);
    return noteOrController && keyOf (d, size) < 0;
}

constexpr int anyDevice = -1;
constexpr int unknownDevice = -2;
} // namespace

MidiLearnIndex::MidiLearnIndex (Collector collectLearners) : collect (std::move (collectLearners)) {}

MidiLearnIndex::~MidiLearnIndex()
{
    AudioBlockScope::waitForBlocks();
    delete table.exchange (nullptr);
}

bool MidiLearnIndex::isCurrent() const noexcept
{
    const auto* t = table.load (std::memory_order_acquire);
    return t != nullptr && t->generation == MidiLearner::getMapGeneration();
}

void MidiLearnIndex::handleCarriedWork (juce::uint32 bits)
{
    if ((bits & carryRebuild) != 0 && !isCurrent())
        rebuild();
}

//==============================================================================
void MidiLearnIndex::rebuild()
{
    auto next = std::make_unique<Table>();
    {
        // Learnt lists replaced while they are read here stay alive until the scope ends; a
        // change after the generation is read leaves the new table out of date at once, so
        // no block follows its pointers into a released list.
        const AudioBlockScope scope;
        next->generation = MidiLearner::getMapGeneration();
        collect (next->learners);
        fill (*next);
    }

    auto* old = table.exchange (next.release(), std::memory_order_acq_rel);
    AudioBlockScope::releaseAfterBlock ([old] { delete old; });
}

void MidiLearnIndex::fill (Table& t)
{
    struct Keyed
    {
        int key;
        Entry entry;
    };
    std::vector<Keyed> keyed;

    for (int pos = 0; pos < (int)t.learners.size(); ++pos)
    {
        auto& l = *t.learners[(size_t)pos];
        auto& records = *l.learnt.load (std::memory_order_acquire);
        const bool busy = l.learning.load (std::memory_order_acquire) ||
                          l.waitingState.load (std::memory_order_acquire) == 1;
        if (busy || std::any_of (records.begin(), records.end(), needsOwnScan))
        {
            t.ownScan.push_back (pos);
            continue;
        }

        for (auto& r : records)
        {
            const int key = keyOf (r.message.getRawData(), r.message.getRawDataSize());
            if (key < 0)
                continue;
            int device = t.devices.indexOf (r.device);
            if (device < 0)
            {
                device = t.devices.size();
                t.devices.add (r.device);
            }
            keyed.push_back ({key, {pos, device, &r}});
        }
    }

    if (keyed.empty())
        return;

    // Gathered by learner, then learn order: a stable sort by key keeps that order.
    std::stable_sort (keyed.begin(), keyed.end(),
                      [] (const Keyed& a, const Keyed& b) { return a.key < b.key; });
    t.keyStart.assign ((size_t)numKeys + 1, 0);
    for (const auto& k : keyed)
        ++t.keyStart[(size_t)k.key + 1];
    for (size_t k = 1; k < t.keyStart.size(); ++k)
        t.keyStart[k] += t.keyStart[k - 1];
    t.entries.reserve (keyed.size());
    for (const auto& k : keyed)
        t.entries.push_back (k.entry);
}

//==============================================================================
void MidiLearnIndex::match (const Table& t, const MidiEventBlock& block,
                            const juce::String& deviceName) noexcept
{
    int wanted = anyDevice;
    if (deviceName.isNotEmpty())
        if (wanted = t.devices.indexOf (deviceName); wanted < 0)
            wanted = unknownDevice;

    // One cursor per event with keyed records, merged so that the learner positions come
    // out in order and, for one learner, its events in block order.
    struct Cursor
    {
        juce::uint32 next, end;
        int event;
    };
    std::array<Cursor, MidiEventBlock::capacity> heap;
    int numCursors = 0;

    if (!t.keyStart.empty())
        for (int i = 0; i < block.numEvents; ++i)
        {
            const auto& e = block.events[(size_t)i];
            const int key = keyOf (e.data, e.size);
            if (key < 0)
                continue;
            const auto begin = t.keyStart[(size_t)key], end = t.keyStart[(size_t)key + 1];
            if (begin < end)
                heap[(size_t)numCursors++] = {begin, end, i};
        }

    const auto later = [&t] (const Cursor& a, const Cursor& b)
    {
        const int la = t.entries[a.next].learner, lb = t.entries[b.next].learner;
        return la != lb ? la > lb : a.event > b.event;
    };
    std::make_heap (heap.begin(), heap.begin() + numCursors, later);

    size_t nextOwn = 0;
    const auto scanOwnBefore = [&] (int position)
    {
        for (; nextOwn < t.ownScan.size() && t.ownScan[nextOwn] < position; ++nextOwn)
            t.learners[(size_t)t.ownScan[nextOwn]]->processMidi (block, deviceName);
    };

    while (numCursors > 0)
    {
        std::pop_heap (heap.begin(), heap.begin() + numCursors, later);
        auto& c = heap[(size_t)numCursors - 1];
        const int position = t.entries[c.next].learner;
        scanOwnBefore (position);

        auto& learner = *t.learners[(size_t)position];
        bool done = learner.midiLearnDisabled.load (std::memory_order_relaxed);
        for (; c.next < c.end && t.entries[c.next].learner == position; ++c.next)
        {
            const auto& entry = t.entries[c.next];
            if (!done && (wanted == anyDevice || entry.device == wanted))
            {
                learner.applyMatch (*entry.record, block.events[(size_t)c.event]);
                done = true;
            }
        }

        if (c.next < c.end)
            std::push_heap (heap.begin(), heap.begin() + numCursors, later);
        else
            --numCursors;
    }

    scanOwnBefore (std::numeric_limits<int>::max());
}
