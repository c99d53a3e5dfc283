#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "shared/SharedData.h"
#include "core/MidiMessageParsed.h"
#include "realtime/AudioBlockScope.h"
#include "realtime/MessageThreadCarrier.h"

#include <array>
#include <atomic>
#include <vector>

/** Menu item ids of the learn menu. */
namespace MidiLearnMenu
{
inline constexpr int addTrigger = 221;
inline constexpr int clearShortcuts = 222;
/** Learnt entries: position in the learnt list + this. */
inline constexpr int firstMappedEntry = 3;
} // namespace MidiLearnMenu

/** The notes and controllers of one MIDI block, parsed once so that many learners can
    match it without walking the MidiBuffer each (audio thread; fixed size, no allocation). */
struct MidiEventBlock
{
    static constexpr int capacity = 512;

    struct Event
    {
        int time;
        juce::uint8 size;
        juce::uint8 data[3];
    };

    /** Takes the notes and controllers of buffer from position from onwards, until the block
        is full; returns where it stopped (buffer.cend() when everything was taken). */
    juce::MidiBufferIterator fill (juce::MidiBufferIterator from, juce::MidiBufferIterator end) noexcept;

    std::array<Event, capacity> events;
    int numEvents = 0;
};

/** The MIDI-learn state of one control: its id (the key in stored maps), display name,
    learnt messages and the settings tree that holds its "midiMap".

    processMidi runs on the audio thread: it learns and matches without allocating or
    locking. The learnt list is replaced as a whole by the message thread (learning is
    handed over through one waiting record); change messages, the "Mapped " notice and the
    tree writes are carried to the message thread. */
class MidiLearner : public juce::ChangeBroadcaster, public MessageThreadCarrier::Client
{
public:
    MidiLearner();
    ~MidiLearner() override;

    /** Called on the audio thread for every incoming message that matches a learnt one. */
    virtual void onMidiMatched (float value, double samplePosition);
    virtual int getMidiValue();
    virtual void incrementEncoder();
    virtual void decrementEncoder();

    //==============================================================================
    /** Display name; also the id (letters, digits, "_") while the id is still "none". */
    void setName (juce::String n);
    /** The id s kept to letters, digits and "_"; nothing when that is empty. */
    void setId (juce::String s);

    /** Message thread: arms learning, shows " Waiting for Midi ". */
    void mapNextMidi();
    /** Message thread: forgets every learnt message, disarms, and removes this learner's
        stored "midiMap" entries (so that learning again cannot duplicate one). */
    void clearMap();
    /** Message thread: re-arms while armed, or shows the learn menu on a popup click. */
    bool displayMenuIfAppropriate (juce::Component* c);
    /** 221 arms learning, 222 clears; anything else does nothing. */
    void midiMenuCallback (int result);
    /** The learn menu for embedding in other menus. */
    juce::PopupMenu getMidiLearnMenu();

    /** Learns record: on the message thread at once; elsewhere (audio thread) it waits in
        the hand-over slot until the message thread takes it (a record arriving while the
        slot is taken is dropped). */
    void mapMidiCommand (MidiMessageParsed& record);

    /** Value of an incoming message for matching. */
    static float getNormalizedValue (const juce::MidiMessage& m) noexcept;

    /** Audio thread: learns or matches one block. */
    void processMidi (juce::MidiBuffer& in, juce::MidiBuffer& out, const juce::String& deviceName);
    /** Audio thread: the same on a block parsed once for many learners. */
    void processMidi (const MidiEventBlock& block, const juce::String& deviceName);
    /** Audio thread: applies event, which matched record (one of this learner's): the
        record's lastValue, onMidiMatched and lastEventTime. */
    void applyMatch (MidiMessageParsed& record, const MidiEventBlock::Event& event);

    /** Message thread or settings worker: adopts settingsTree and appends the records
        stored in it. */
    void loadMap (juce::ValueTree settingsTree);

    //==============================================================================
    /** Learnt messages, waiting record included (any thread). */
    int getNumLearntMessages() const noexcept;
    /** Copies of the learnt records in learn order (not the audio thread). */
    std::vector<MidiMessageParsed> getLearntMessages() const;
    /** Audio thread: calls visit (MidiMessageParsed&) with every learnt record in learn
        order, the waiting record last, until it returns true; true when one did. Unlike
        processMidi it also serves a learner whose midiLearnDisabled is set, for owners that
        match its records themselves. Allocates nothing and takes no lock. */
    template <typename Visit> bool findLearntRecord (Visit&& visit) noexcept
    {
        const AudioBlockScope scope;
        // The slot state first, as processMidi reads it.
        const bool waiting = waitingState.load (std::memory_order_acquire) == 1;
        for (auto& r : *learnt.load (std::memory_order_acquire))
            if (visit (r))
                return true;
        return waiting && visit (waitingRecord);
    }
    /** Audio thread: true when any learnt record last matched at exactly 1. */
    bool anyLearntValueIsOne() const noexcept;
    /** Sends a change message: at once on the message thread, carried from elsewhere. */
    void announceChange() noexcept;

    /** Counts every change that can alter what any learner matches: a learnt list replaced,
        a learner armed or handed a waiting record, a learner destroyed. Any thread. */
    static juce::uint32 getMapGeneration() noexcept;

    bool isLearning() const noexcept { return learning.load (std::memory_order_acquire); }

    //==============================================================================
    std::atomic<bool> learning{false};
    std::atomic<double> lastEventTime{0.0};
    juce::SharedResourcePointer<MySharedData> sharedData;
    juce::StringArray devices;
    juce::String id{"none"};
    juce::ValueTree settings{"settings"};
    juce::String name{"none"};
    std::atomic<bool> inverted{false};
    std::atomic<bool> midiLearnDisabled{false};

protected:
    enum CarriedWork : juce::uint32
    {
        carryChange = 1u << 0,
        carryLearnt = 1u << 1,
        carryMappedNotice = 1u << 2,
        firstFreeCarryBit = 1u << 3
    };

    void handleCarriedWork (juce::uint32 bits) override;

    /** Advances the map generation; a learner about to go away calls it before its parts
        are destroyed. Any thread. */
    static void noteMapChange() noexcept;

private:
    friend class MidiLearnIndex;

    using LearntList = std::vector<MidiMessageParsed>;

    /** True when there is nothing to learn or match. */
    bool isIdle() const noexcept;

    void publish (LearntList* next);
    void takeWaitingRecord (bool showNotice);
    void retireWaitingRecord();
    void appendRecord (LearntList& list, const MidiMessageParsed& record);
    void writeMapEntry (const MidiMessageParsed& record);

    std::atomic<LearntList*> learnt{nullptr};
    // Hand-over slot: the audio thread fills it while the state is 0 and sets 1; the
    // message thread moves it into the list (state 2) and frees it after a block boundary.
    MidiMessageParsed waitingRecord;
    std::atomic<int> waitingState{0};
    juce::CriticalSection writeLock; // message thread and workers only

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiLearner)
};

/** Forwards the learn menu's modal result to learner. */
void myMenuCallback (int result, MidiLearner* learner);
