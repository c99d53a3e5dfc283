/*
 * Learns MIDI messages and matches incoming ones against them, keeping each learner's records in a
 * list that is replaced whole and never changed in length while it is published. The message
 * thread copies the list under `writeLock`, adds to the copy and swaps it in; a block reads the
 * list inside an AudioBlockScope, which delays the deletion of a replaced one. A record learnt on
 * the audio thread goes into a single waiting slot, is matched from there, and is moved to the
 * list and the settings tree once the carried work reaches the message thread. Each change to a
 * map also raises a shared generation count, by which tables built from the lists can tell that
 * they are out of date.
 */
#include "core/MidiLearners.h"

#include "globals/UserMessage.h"

namespace
{
juce::String keepIdCharacters (const juce::String& s)
{
    return s.retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_");
}

bool onMessageThread() noexcept
{
    // Asks without creating a MessageManager, since the audio thread comes through here too; with
    // no manager the answer is false and mapMidiCommand uses the waiting slot.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}

bool isNoteOrController (juce::uint8 status) noexcept
{
    return (status >= 0x80 && status <= 0x9f) || (status >= 0xb0 && status <= 0xbf);
}

// One count for all learners: a change in any of them makes every table built earlier out of date.
// It is only compared for equality, so wrapping round does no harm in itself.
std::atomic<juce::uint32> mapGeneration{0};

// The type name that writeMapEntry stores and loadMap turns back into a status byte. Note offs
// share the note-on name, so a learnt 0x83 is saved as "NoteOn" and comes back as 0x93. The names
// are part of the saved settings: a changed one no longer matches maps already stored.
juce::String mapEntryType (juce::uint8 status)
{
    if (status >= 0x80 && status <= 0x9f)
        return "NoteOn";
    if (status >= 0xb0 && status <= 0xbf)
        return "Control";
    if (status >= 0xc0 && status <= 0xcf)
        return "Program";
    if (status >= 0xe0 && status <= 0xef)
        return "PitchWheel";
    return {};
}
} // namespace

MidiLearner::MidiLearner()
{
    // The list pointer is set from here until the destructor, so readers dereference it without a
    // null check. An empty map is an empty list.
    learnt.store (new LearntList(), std::memory_order_release);
}

MidiLearner::~MidiLearner()
{
    // The order matters: raising the generation first stops new blocks from following a table's
    // pointers to this learner, the wait lets the running blocks finish, and only then can the
    // list go.
    noteMapChange();
    AudioBlockScope::waitForBlocks();
    delete learnt.exchange (nullptr);
}

void MidiLearner::onMidiMatched (float, double) {}
int MidiLearner::getMidiValue()
{
    return 0;
}
void MidiLearner::incrementEncoder() {}
void MidiLearner::decrementEncoder() {}

//==============================================================================
void MidiLearner::setName (juce::String n)
{
    name = n;
    const auto filtered = keepIdCharacters (n);
    // The id is derived from the name only while it is still "none", so a later rename does not
    // detach the learner from its saved map. "Cutoff 1" keeps its space as a name and gives the id
    // "Cutoff1".
    if (filtered.isNotEmpty() && id == "none")
        id = juce::StringPool::getGlobalPool().getPooledString (filtered);
}

void MidiLearner::setId (juce::String s)
{
    const auto filtered = keepIdCharacters (s);
    if (filtered.isEmpty())
        return;
    id = juce::StringPool::getGlobalPool().getPooledString (filtered);
    // The id is assigned before this call, so setName finds it taken and fills in only the name,
    // with the unfiltered text.
    if (name.isEmpty() || name == "none")
        setName (s);
}

void MidiLearner::mapNextMidi()
{
    learning.store (true, std::memory_order_release);
    // Arming counts as a map change although no record changed: a table built before it would
    // match this learner's keyed records and never offer it an event to learn. A table rebuilt
    // while it is armed leaves the scan to the learner.
    noteMapChange();
    gl::showMessage (" Waiting for Midi ");
    announceChange();
}

// Disarms the learner, drops a record still in the waiting slot and publishes an empty list. The
// saved entries are removed as well, or the next loadMap would bring them back.
void MidiLearner::clearMap()
{
    const juce::ScopedLock sl (writeLock);
    learning.store (false, std::memory_order_release);
    if (waitingState.load (std::memory_order_acquire) == 1)
        retireWaitingRecord();
    publish (new LearntList());

    auto map = settings.getChildWithName (id).getChildWithName ("midiMap");
    if (map.isValid())
        map.removeAllChildren (nullptr);
}

// Returns true when the click was used for MIDI learning, so that the caller can leave it alone. A
// learner that is already armed is armed again whatever the modifiers; otherwise only a control or
// right click opens the menu.
bool MidiLearner::displayMenuIfAppropriate (juce::Component* c)
{
    if (isLearning())
    {
        mapNextMidi();
        return true;
    }

    const auto mods = juce::ModifierKeys::getCurrentModifiersRealtime();
    if (!mods.isCtrlDown() && !mods.isRightButtonDown())
        return false;

    juce::PopupMenu menu;
    menu.addItem (MidiLearnMenu::addTrigger, "Add Midi Trigger");
    menu.addItem (MidiLearnMenu::clearShortcuts, "Clear Shortcuts");
    const auto records = getLearntMessages();
    if (!records.empty())
    {
        menu.addSectionHeader ("Mapped:");
        // Runs backwards to show the newest record first, while the item id still carries the
        // record's own index: record 2 has the id firstMappedEntry + 2.
        for (int i = (int)records.size(); --i >= 0;)
            menu.addColouredItem (i + MidiLearnMenu::firstMappedEntry,
                                  records[(size_t)i].message.getDescription(), juce::Colours::green);
    }

    // The menu answers later, when the learner may already be deleted; the weak reference then
    // gives null and myMenuCallback does nothing.
    juce::WeakReference<MessageThreadCarrier::Client> weak (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (c),
                        [weak] (int result)
                        {
                            if (auto* self = dynamic_cast<MidiLearner*> (weak.get()))
                                myMenuCallback (result, self);
                        });
    return true;
}

void MidiLearner::midiMenuCallback (int result)
{
    if (result == MidiLearnMenu::addTrigger)
        mapNextMidi();
    else if (result == MidiLearnMenu::clearShortcuts)
        clearMap();
}

void myMenuCallback (int result, MidiLearner* learner)
{
    if (learner != nullptr)
        learner->midiMenuCallback (result);
}

juce::PopupMenu MidiLearner::getMidiLearnMenu()
{
    juce::PopupMenu menu;
    menu.addItem (MidiLearnMenu::addTrigger, "Add Midi Trigger");
    menu.addItem (MidiLearnMenu::clearShortcuts, "Clear Shortcuts");
    const auto records = getLearntMessages();
    if (!records.empty())
    {
        menu.addSectionHeader ("Mapped:");
        for (int i = (int)records.size(); --i >= 0;)
            menu.addItem (i + MidiLearnMenu::firstMappedEntry, records[(size_t)i].message.getDescription());
    }
    return menu;
}

//==============================================================================
float MidiLearner::getNormalizedValue (const juce::MidiMessage& m) noexcept
{
    const auto* d = m.getRawData();
    // In JUCE a note on with velocity 0 does not count as a note on here, so it ends at the final
    // 0 like a note off. Notes and controllers give 0 to 1, velocity 64 for example about 0.504.
    if (m.isNoteOn())
        return (float)m.getVelocity() / 127.0f;
    if (m.isController())
        return (float)m.getControllerValue() / 127.0f;
    if (m.isPitchWheel())
        return (float)(d[2] * 128 + d[1]) / 16129.0f;
    if (m.isProgramChange())
        return (float)m.getProgramChangeNumber();
    return 0.0f;
}

// Stores a newly learnt record by one of two routes. The message thread can allocate and lock, so
// it publishes a new list and writes the settings at once. Any other thread only fills the waiting
// slot and leaves the rest to takeWaitingRecord.
void MidiLearner::mapMidiCommand (MidiMessageParsed& record)
{
    if (onMessageThread())
    {
        const juce::ScopedLock sl (writeLock);
        learning.store (false, std::memory_order_release);
        auto* next = new LearntList (*learnt.load (std::memory_order_acquire));
        appendRecord (*next, record);
        publish (next);
        writeMapEntry (record);
        announceChange();
        return;
    }

    learning.store (false, std::memory_order_release);
    // Only state 0 means the slot is free. In state 1 it holds a record not yet moved to the list,
    // and in state 2 a block may still be reading the old one, so neither may be overwritten.
    if (waitingState.load (std::memory_order_acquire) != 0)
        return;
    waitingRecord = record;
    // Stored after the record is complete: the release here pairs with the acquire loads of the
    // state, so a thread that sees 1 also sees the whole record.
    waitingState.store (1, std::memory_order_release);
    noteMapChange();
    carry (carryLearnt | carryChange);
}

// Copies note and controller events until the block is full or the buffer ends, and returns where
// it stopped so that the caller can go on from there. Other events are skipped without using up
// capacity, so a block can come back empty even though the buffer was not.
juce::MidiBufferIterator MidiEventBlock::fill (juce::MidiBufferIterator from,
                                               juce::MidiBufferIterator end) noexcept
{
    numEvents = 0;
    for (; from != end && numEvents < capacity; ++from)
    {
        const auto meta = *from;
        if (meta.numBytes <= 0 || meta.numBytes > 3 || !isNoteOrController (meta.data[0]))
            continue;
        auto& e = events[(size_t)numEvents++];
        e.time = meta.samplePosition;
        e.size = (juce::uint8)meta.numBytes;
        // Missing bytes become 0 while `size` keeps the true length: a two-byte message has size 2
        // and a third byte of 0. Matching goes by the size, reading the value by all three bytes.
        for (int i = 0; i < 3; ++i)
            e.data[i] = i < meta.numBytes ? meta.data[i] : 0;
    }
    return from;
}

bool MidiLearner::isIdle() const noexcept
{
    // State 2 also counts as not idle, as the slot is still being emptied.
    return midiLearnDisabled.load (std::memory_order_relaxed) ||
           (!learning.load (std::memory_order_acquire) && learnt.load (std::memory_order_acquire)->empty() &&
            waitingState.load (std::memory_order_acquire) == 0);
}

void MidiLearner::processMidi (juce::MidiBuffer& in, juce::MidiBuffer&, const juce::String& deviceName)
{
    if (in.isEmpty() || isIdle())
        return;

    MidiEventBlock block;
    for (auto it = in.cbegin(); it != in.cend();)
    {
        it = block.fill (it, in.cend());
        // A buffer with more events than one block holds is handled in several passes, each
        // loading the list and the learning state afresh.
        processMidi (block, deviceName);
    }
}

void MidiLearner::processMidi (const MidiEventBlock& block, const juce::String& deviceName)
{
    if (block.numEvents == 0 || isIdle())
        return;

    const AudioBlockScope scope;
    bool armed = learning.load (std::memory_order_acquire);

    // The slot state first: when it reads free, the list read after it already holds the
    // record. A record moved into the list meanwhile stays readable until the block ends.
    bool waiting = waitingState.load (std::memory_order_acquire) == 1;
    auto* list = learnt.load (std::memory_order_acquire);
    const bool anyDevice = deviceName.isEmpty();

    for (int i = 0; i < block.numEvents; ++i)
    {
        const auto& e = block.events[(size_t)i];
        const double t = e.time;

        // An armed learner takes the first event that finds the slot free. While the slot is in
        // use, events go on to normal matching and the learner stays armed.
        if (armed && waitingState.load (std::memory_order_acquire) == 0)
        {
            armed = false;
            MidiMessageParsed record (juce::MidiMessage (e.data, e.size, t), deviceName);
            mapMidiCommand (record);
            carry (carryMappedNotice);
            lastEventTime.store (t, std::memory_order_relaxed);
            // Read again because the record just learnt may now be in the slot; later events of
            // this same block can then match it, although `list` was loaded before it existed. The
            // learnt event itself is not applied, because of the `continue`.
            waiting = waitingState.load (std::memory_order_acquire) == 1;
            continue;
        }

        auto tryRecord = [&] (MidiMessageParsed& r)
        {
            // An empty device name on the incoming side accepts records of any device; otherwise
            // the names must be equal.
            if (!r.isEqualTo (e.data, e.size, false) || !(anyDevice || deviceName == r.device))
                return false;
            applyMatch (r, e);
            return true;
        };

        bool matched = false;
        for (auto& r : *list)
            if ((matched = tryRecord (r)))
                break;

        // The waiting record is the newest, so it is tried last, the place it will have once
        // appended to the list. At most one record is applied for each event.
        if (!matched && waiting)
            tryRecord (waitingRecord);
    }
}

void MidiLearner::applyMatch (MidiMessageParsed& record, const MidiEventBlock::Event& e)
{
    const double t = e.time;
    // The value is read from the three bytes the event keeps (a short message's missing
    // bytes are 0), never past a shorter message.
    const float v = getNormalizedValue (juce::MidiMessage (e.data, 3, t));
    // Stored before the hook runs, so code called from onMidiMatched already reads the new value
    // through anyLearntValueIsOne.
    record.lastValue.store (v, std::memory_order_relaxed);
    onMidiMatched (v, t);
    lastEventTime.store (t, std::memory_order_relaxed);
}

//==============================================================================
void MidiLearner::loadMap (juce::ValueTree settingsTree)
{
    const juce::ScopedLock sl (writeLock);
    // The id becomes the name of a child tree, so an empty id or one with other characters loads
    // nothing and leaves `settings` as it was.
    if (id.isEmpty() ||
        !id.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-:#@$%"))
        return;

    // A ValueTree shares its data with its copies, so entries written later through `settings`
    // appear in the caller's tree too.
    settings = settingsTree;
    auto child = settings.getOrCreateChildWithName (id, nullptr);
    auto map = child.getOrCreateChildWithName ("midiMap", nullptr);

    // Starts from the present list, so loading adds to the records already learnt and does not
    // replace them.
    auto* next = new LearntList (*learnt.load (std::memory_order_acquire));
    for (const auto entry : map)
    {
        MidiMessageParsed record;
        record.device = entry.getProperty ("device").toString();
        record.value = (float)entry.getProperty ("midiValueNormalized", 0.0);
        record.deviceMode = (int)entry.getProperty ("deviceMode", 0);

        const int c = (int)entry.getProperty ("channel");
        const int n = (int)entry.getProperty ("number") & 0x7f;
        // Channels are saved from 1 and status bytes count from 0: channel 4 gives 3, and a note
        // on becomes 0x93. The limit keeps a missing or stray channel from spilling into another
        // kind of message.
        const int status = juce::jlimit (0, 15, c - 1);
        const int v = juce::jlimit (0, 127, juce::roundToInt (record.value * 127.0f));
        const auto type = entry.getProperty ("type").toString();

        if (type == "NoteOn")
            record.message = juce::MidiMessage (0x90 + status, n, v);
        else if (type == "Control")
            record.message =
                juce::MidiMessage (0xb0 + status, n, (int)entry.getProperty ("controllerValue", 0) & 0x7f);
        else if (type == "Program")
            record.message = juce::MidiMessage (0xc0 + status, n);
        else if (type == "PitchWheel")
            record.message = juce::MidiMessage (0xe0 + status, n, v);
        else
            record.message = juce::MidiMessage(); // an empty system-exclusive message

        bool duplicate = false;
        // A listed record without a device name covers the same message from any device; with a
        // name it covers only its own.
        for (const auto& r : *next)
            if (r.isEqualTo (record.message, false) && (r.device.isEmpty() || r.device == record.device))
                duplicate = true;
        if (duplicate)
            break;

        appendRecord (*next, record);
    }
    publish (next);
}

//==============================================================================
int MidiLearner::getNumLearntMessages() const noexcept
{
    const AudioBlockScope scope;
    // Only state 1 adds to the count. In state 2 the record has either been moved to the list or
    // been cleared.
    return (int)learnt.load (std::memory_order_acquire)->size() +
           (waitingState.load (std::memory_order_acquire) == 1 ? 1 : 0);
}

std::vector<MidiMessageParsed> MidiLearner::getLearntMessages() const
{
    // The lock is enough without a block scope: each call to publish is made with it held, so the
    // list cannot be replaced during the copy.
    const juce::ScopedLock sl (writeLock);
    auto copy = *learnt.load (std::memory_order_acquire);
    if (waitingState.load (std::memory_order_acquire) == 1)
        copy.push_back (waitingRecord);
    return copy;
}

bool MidiLearner::anyLearntValueIsOne() const noexcept
{
    const AudioBlockScope scope;
    // An exact comparison works because 127 / 127 is exactly 1; a controller at 126 gives about
    // 0.992 and does not count.
    for (const auto& r : *learnt.load (std::memory_order_acquire))
        if (r.lastValue.load (std::memory_order_relaxed) == 1.0f)
            return true;
    return waitingState.load (std::memory_order_acquire) == 1 &&
           waitingRecord.lastValue.load (std::memory_order_relaxed) == 1.0f;
}

void MidiLearner::announceChange() noexcept
{
    carry (carryChange);
}

juce::uint32 MidiLearner::getMapGeneration() noexcept
{
    return mapGeneration.load (std::memory_order_seq_cst);
}

void MidiLearner::noteMapChange() noexcept
{
    mapGeneration.fetch_add (1, std::memory_order_seq_cst);
}

void MidiLearner::handleCarriedWork (juce::uint32 bits)
{
    // The record is moved to the list before the change is announced, so that listeners find it
    // there. The notice is shown only along with a moved record.
    if ((bits & carryLearnt) != 0)
        takeWaitingRecord ((bits & carryMappedNotice) != 0);
    if ((bits & carryChange) != 0)
        sendChangeMessage();
}

//==============================================================================
void MidiLearner::publish (LearntList* next)
{
    auto* old = learnt.exchange (next, std::memory_order_seq_cst);
    // Blocks that still see the old generation began before this point, so the release
    // below waits for them.
    noteMapChange();
    AudioBlockScope::releaseAfterBlock ([old] { delete old; });
}

void MidiLearner::retireWaitingRecord()
{
    // A block may still be reading the record; it is emptied (so that the audio thread
    // never releases a string when it fills the slot again) after the block boundary.
    waitingState.store (2, std::memory_order_seq_cst);
    juce::WeakReference<MessageThreadCarrier::Client> weak (this);
    AudioBlockScope::releaseAfterBlock (
        [weak]
        {
            // The learner may be gone by the time this runs. The slot is emptied before it is
            // marked free, as the audio thread may fill it as soon as it reads 0.
            if (auto* self = dynamic_cast<MidiLearner*> (weak.get()))
            {
                self->waitingRecord = MidiMessageParsed();
                self->waitingState.store (0, std::memory_order_release);
            }
        });
}

void MidiLearner::appendRecord (LearntList& list, const MidiMessageParsed& record)
{
    list.push_back (record);
    if (!devices.contains (record.device))
        devices.add (record.device);
}

void MidiLearner::takeWaitingRecord (bool showNotice)
{
    const juce::ScopedLock sl (writeLock);
    // A clearMap that ran after the record was learnt has already retired it; going on would bring
    // back a mapping the user removed.
    if (waitingState.load (std::memory_order_acquire) != 1)
        return;

    const MidiMessageParsed record (waitingRecord);
    auto* next = new LearntList (*learnt.load (std::memory_order_acquire));
    appendRecord (*next, record);
    publish (next); // published before the slot is retired, so no block misses the record
    retireWaitingRecord();
    writeMapEntry (record);

    if (showNotice)
        gl::showMessage ("Mapped " + record.device + record.message.getDescription());
}

void MidiLearner::writeMapEntry (const MidiMessageParsed& record)
{
    auto child = settings.getOrCreateChildWithName (id, nullptr);
    auto map = child.getOrCreateChildWithName ("midiMap", nullptr);

    const auto* d = record.message.getRawData();
    const int size = record.message.getRawDataSize();
    const juce::uint8 status = size > 0 ? d[0] : 0;

    juce::ValueTree entry ("mapEntry");
    entry.setProperty ("device", record.device, nullptr);
    entry.setProperty ("type", mapEntryType (status), nullptr);
    // The reverse of loadMap's channel step: 0x93 is saved as channel 4. System messages have no
    // channel and get 0.
    entry.setProperty ("channel", status >= 0xf0 ? 0 : (status & 0x0f) + 1, nullptr);
    entry.setProperty ("number", size > 1 ? (int)d[1] : 0, nullptr);
    entry.setProperty ("midiValueNormalized", (double)record.value, nullptr);
    entry.setProperty ("deviceMode", record.deviceMode, nullptr);
    if (status >= 0xb0 && status <= 0xbf)
        entry.setProperty ("controllerValue", size > 2 ? (int)d[2] : 0, nullptr);
    // Inserted at the front, so the tree holds the newest entry first, while the learnt list has
    // it last.
    map.addChild (entry, 0, nullptr);
}
