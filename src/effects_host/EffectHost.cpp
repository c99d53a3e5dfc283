/*
 * Runs a chain of plugin slots in series over an audio block, offers incoming MIDI to the
 * learners, and stores the chain and its MIDI maps in value trees. chainLock guards the slot
 * array: edits hold it only for the array change itself, and the audio side merely tries it,
 * passing the block unchanged when it fails. Slots are therefore prepared before they enter the
 * array and released after they have left it. Loading first brings the slot count in line, then
 * fills the slots by index.
 */
#include "effects_host/EffectHost.h"

#include "globals/HexText.h"
#include "globals/NumberText.h"
#include "globals/XmlReader.h"
#include "realtime/AudioBlockScope.h"
#include "realtime/GainRamp.h"

namespace
{
/** Channels the work buffers hold (a wider block passes through). */
constexpr int workChannels = 8;

// These names are the stored format shared by the save and load methods; changing one makes
// existing trees unreadable under it.
const juce::Identifier chainId{"effectsChain"};
const juce::Identifier numOfEffectsId{"numOfEffects"};
const juce::Identifier pluginNameId{"pluginName"};
const juce::Identifier identStringId{"identString"};
const juce::Identifier stateId{"state"};
const juce::Identifier plugRefNodeId{"plugRefNode"};
const juce::Identifier plugEffectNodeId{"plugEffectNode"};
constexpr const char* noEffectName = "hmmm";

/** A slot count read from a file, kept to 0 .. maxSlots. */
int slotCountFrom (const juce::var& v)
{
    const double n =
        v.isDouble() || v.isInt() || v.isInt64() ? (double)v : gl::readDoubleValue (v.toString());
    // The limit is applied before the cast, so a huge value cannot overflow the int: 3.7 gives 3,
    // -2 gives 0, and infinity or NaN gives 0.
    return (int)juce::jlimit (0.0, (double)EffectsHost::maxSlots, std::isfinite (n) ? n : 0.0);
}

/** The slot and parameter of a slot control id, or false for other ids. */
bool slotControl (int id, int& slot, int& param)
{
    if (id < EffectsHost::firstSlotControlId)
        return false;
    // Ids are laid out slot by slot: firstSlotControlId + 2 * controlIdsPerSlot + 3 is parameter 3
    // of slot 2. The slot has no upper check here, so the caller must cope with one beyond the
    // chain.
    slot = (id - EffectsHost::firstSlotControlId) / EffectsHost::controlIdsPerSlot;
    param = (id - EffectsHost::firstSlotControlId) % EffectsHost::controlIdsPerSlot;
    return true;
}

/** Each parameter's settings child in dest, with the MIDI map it learnt: a learner keeps its
    map in the settings tree it adopted last, which need not be dest. */
void saveParamMaps (ObjectWithParamArray& owner, juce::ValueTree dest)
{
    owner.saveMidiMap (dest);
    for (int i = 0; i < owner.getNumParams(); ++i)
    {
        auto* p = owner.getControlParameter (i);
        // An empty id cannot name a child, and a parameter whose settings are dest itself already
        // has its map in place.
        if (p == nullptr || p->id.isEmpty() || p->settings == dest)
            continue;
        const auto map = p->settings.getChildWithName (p->id).getChildWithName ("midiMap");
        if (!map.isValid())
            continue;
        auto child = dest.getOrCreateChildWithName (p->id, nullptr);
        // The old map goes first so that one "midiMap" remains, and a copy is added because a
        // value tree node can have only one parent.
        child.removeChild (child.getChildWithName ("midiMap"), nullptr);
        child.appendChild (map.createCopy(), nullptr);
    }
}
} // namespace

//==============================================================================
EffectsHost::EffectsHost() : EffectsHost (true) {}

EffectsHost::EffectsHost (bool withMasterMix) : hasMasterMix (withMasterMix)
{
    if (hasMasterMix)
        addParam (EffectParams::createMixParam());
    // Room for the full chain is reserved now, so that adding a slot under chainLock does not
    // reallocate the array while the audio thread is shut out.
    slots.ensureStorageAllocated (maxSlots);
}

EffectsHost::~EffectsHost()
{
    // Weak references to the host are cleared before the teardown starts, so none can lead back to
    // a half-destroyed object.
    masterReference.clear();
    juce::ReferenceCountedArray<PluginReferencer> old;
    {
        const juce::ScopedLock sl (chainLock);
        // The swap empties the chain in one short locked step; the slots are then detached and
        // released without the lock. A slot someone else still holds outlives the host, hence the
        // detaching.
        old.swapWith (slots);
    }
    for (auto* s : old)
    {
        s->removeChangeListener (this);
        s->detachFromHost();
    }
}

//==============================================================================
int EffectsHost::getNumSlots() const
{
    return slots.size();
}

PluginReferencer::Ptr EffectsHost::getSlot (int i) const
{
    return slots[i];
}

PluginReferencer::Ptr EffectsHost::addSlot()
{
    if (slots.size() >= maxSlots)
        return nullptr;

    PluginReferencer::Ptr slot = new PluginReferencer (this);
    slot->name = name.getValue();
    // A rate of 0 means the host is not prepared yet; prepareToPlay will then reach the slot
    // through the array. Otherwise it is prepared here, before the audio thread can see it.
    if (preparedRate > 0.0)
        slot->prepareToPlay (preparedRate, preparedBlockSize);
    slot->addChangeListener (this);
    {
        const juce::ScopedLock sl (chainLock);
        slots.add (slot);
    }
    sendChangeMessage();
    return slot;
}

void EffectsHost::removeSlot (int i)
{
    // This reference keeps the slot alive past its removal, so that its destruction cannot happen
    // inside the lock. Slots behind it move down by one, and their control ids with them.
    PluginReferencer::Ptr old = slots[i];
    if (old == nullptr)
        return;
    {
        const juce::ScopedLock sl (chainLock);
        slots.remove (i);
    }
    old->removeChangeListener (this);
    old->detachFromHost();
    old = nullptr;
    sendChangeMessage();
}

//==============================================================================
bool EffectsHost::loadEffect (std::unique_ptr<juce::PluginDescription> description)
{
    if (description == nullptr)
        return false;

    // The first slot without a plugin is used, and a new one is appended when all are taken. A
    // full chain gives no slot and the load fails.
    PluginReferencer::Ptr slot;
    for (auto* s : slots)
        if (!s->hasPlugin())
        {
            slot = s;
            break;
        }

    const bool appended = slot == nullptr;
    if (appended)
        slot = addSlot();
    if (slot == nullptr)
        return false;

    const bool loaded = slot->loadPlugin (*description, false);
    // Only a slot added for this load is taken away again on failure; one that was already there
    // stays, empty.
    if (!loaded && appended)
        removeSlot (slots.indexOf (slot.get()));
    sendChangeMessage();
    return loaded;
}

void EffectsHost::setSlotsPlayHead (juce::AudioPlayHead* head)
{
    for (auto* s : slots)
        s->setPlayHead (head);
}

void EffectsHost::prepareToPlay (double sampleRate, int blockSize)
{
    blockSize = juce::jmax (1, blockSize);
    // Held during the whole preparation, since the buffers and slots are changed in place; blocks
    // arriving meanwhile pass through unprocessed.
    const juce::ScopedLock sl (chainLock);
    preparedRate = sampleRate;
    preparedBlockSize = blockSize;
    work.setSize (workChannels, blockSize, false, true, false);
    dry.setSize (workChannels, blockSize, false, true, false);
    for (auto* s : slots)
        s->prepareToPlay (sampleRate, blockSize);
}

void EffectsHost::applyEffects (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi) noexcept
{
    const AudioBlockScope blockScope;
    const int n = block.getNumSamples();
    const int channels = block.getNumChannels();
    if (n <= 0 || channels <= 0)
        return;

    const juce::ScopedTryLock sl (chainLock);
    // Returning here leaves masterWetCurrent alone, so the next processed block ramps on from the
    // last mix that was really applied.
    if (!sl.isLocked() || n > preparedBlockSize || channels > work.getNumChannels())
        return;

    const float start = masterWetCurrent;
    const float end = hasMasterMix
                          ? juce::jlimit (0.0f, 1.0f, params.getUnchecked (mixIndex)->getPlainValue() * 0.01f)
                          : 1.0f;
    masterWetCurrent = end;
    // The dry copy can be skipped only if the whole ramp is fully wet. A move from 50 % to 100 %
    // has start = 0.5 and end = 1 and still needs it.
    const bool mixDry = !(start == 1.0f && end == 1.0f);

    if (mixDry)
        for (int c = 0; c < channels; ++c)
        {
            if (block.hasBeenCleared())
                dry.clear (c, 0, n);
            else
                dry.copyFrom (c, 0, block, c, 0, n);
        }

    // Each slot works in place on what the one before it left in block. They share one work
    // buffer, which is possible because they run one after another.
    for (auto* s : slots)
        s->process (block, midi, work);

    if (mixDry)
        for (int c = 0; c < channels; ++c)
            gl::mixDryWetRamp (block.getWritePointer (c), block.getReadPointer (c), dry.getReadPointer (c), n,
                               start, end);
}

void EffectsHost::processMidi (juce::MidiBuffer& in, juce::MidiBuffer&) noexcept
{
    if (in.isEmpty())
        return;

    const AudioBlockScope blockScope;
    const juce::ScopedTryLock sl (chainLock);
    static const juce::String anyDevice;
    // Without the lock the slot array must not be walked, so the flag tells forEachMidiLearner
    // whether the slots may be included.
    const bool withSlots = sl.isLocked();
    for (auto it = in.cbegin(); it != in.cend();)
    {
        // fill returns where it stopped, so a buffer too long for one learnBlock is handled in
        // several rounds, in order.
        it = learnBlock.fill (it, in.cend());
        learnIndex.processMidi (learnBlock, anyDevice,
                                [this, withSlots] (auto&& fn) { forEachMidiLearner (withSlots, fn); });
    }
}

//==============================================================================
void EffectsHost::saveEffectsChain (juce::ValueTree node)
{
    if (!node.isValid())
        return;

    auto chain = node.getOrCreateChildWithName (chainId, nullptr);
    // Children of an earlier save are dropped, so a shorter chain leaves no stale slots behind.
    chain.removeAllChildren (nullptr);
    chain.setProperty (numOfEffectsId, slots.size(), nullptr);

    for (int i = 0; i < slots.size(); ++i)
    {
        auto* slot = slots.getObjectPointerUnchecked (i);
        juce::ValueTree child ("effect" + juce::String (i));
        // A value tree is a shared handle: properties set on child after this line still land in
        // the chain.
        chain.appendChild (child, nullptr);

        for (int k = 0; k < slot->getNumParams(); ++k)
            slot->getControlParameter (k)->saveScene (child);

        auto* plugin = slot->getPlugin();
        // An empty name marks a slot without a plugin, and loadEffectsChain unloads the slot when
        // it reads one.
        child.setProperty (pluginNameId, plugin != nullptr ? plugin->getName() : juce::String(), nullptr);
        if (plugin == nullptr)
            continue;

        juce::PluginDescription d;
        plugin->fillInPluginDescription (d);
        child.setProperty (identStringId, d.createIdentifierString(), nullptr);

        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        if (state.getSize() > 0)
            child.setProperty (stateId, state.toBase64Encoding(), nullptr);
    }
}

void EffectsHost::loadEffectsChain (juce::ValueTree node)
{
    auto chain = node.getChildWithName (chainId);
    if (!chain.isValid())
        return;

    const int count = slotCountFrom (chain.getProperty (numOfEffectsId));
    // After these two loops the chain has exactly count slots, so slots[i] below is not null.
    // Surplus slots go from the end, which keeps the indexes of the others.
    while (slots.size() < count)
        if (addSlot() == nullptr)
            break;
    while (slots.size() > count)
        removeSlot (slots.size() - 1);

    // Held as a local copy because found points into it until the description has been copied.
    const auto known = sharedData->knownPluginList.getTypes();
    for (int i = 0; i < count; ++i)
    {
        PluginReferencer::Ptr slot = slots[i];
        const auto child = chain.getChildWithName ("effect" + juce::String (i));
        const auto pluginName = child.getProperty (pluginNameId).toString();

        if (pluginName.isEmpty())
        {
            slot->unloadPlugin();
        }
        else
        {
            const auto ident = child.getProperty (identStringId).toString();
            const juce::PluginDescription* found = nullptr;
            for (const auto& d : known)
                if (ident.isNotEmpty() && d.createIdentifierString() == ident)
                    found = &d;
            // Without a match by identifier, the first known plugin of the same name is taken.
            if (found == nullptr)
                for (const auto& d : known)
                    if (found == nullptr && d.name == pluginName)
                        found = &d;

            auto description = found != nullptr ? *found : juce::PluginDescription();
            // A plugin that is unknown or fails to load leaves the slot empty, so the stored state
            // below cannot reach the slot's previous plugin.
            if (found == nullptr || !slot->loadPlugin (description, false))
                slot->unloadPlugin();
        }

        if (auto* plugin = slot->getPlugin())
        {
            juce::MemoryBlock state;
            if (gl::decodeBase64Block (child.getProperty (stateId).toString(), state,
                                       gl::XmlReader::listOrState.maxBytes) &&
                state.getSize() > 0)
                plugin->setStateInformation (state.getData(), (int)state.getSize());
        }

        // A missing child has unloaded the slot above, but the slot's own parameters keep their
        // values.
        if (child.isValid())
            for (int k = 0; k < slot->getNumParams(); ++k)
                slot->getControlParameter (k)->loadScene (child);
    }
    sendChangeMessage();
}

void EffectsHost::saveMap (juce::ValueTree node)
{
    if (!node.isValid())
        return;

    node.setProperty (numOfEffectsId, slots.size(), nullptr);
    for (int i = 0; i < slots.size(); ++i)
    {
        auto* slot = slots.getObjectPointerUnchecked (i);
        auto ref = node.getOrCreateChildWithName ("plugRef" + juce::String (i), nullptr);
        saveParamMaps (*slot, ref.getOrCreateChildWithName (plugRefNodeId, nullptr));
        auto effectNode = ref.getOrCreateChildWithName (plugEffectNodeId, nullptr);
        // Only internal plugins have parameters that learn MIDI here; for others the effect node
        // is made but gets no maps from this call.
        if (auto* effect = slot->getEffect())
            if (auto* internal = effect->getInternalPlugin())
                saveParamMaps (*internal, effectNode);
    }
}

void EffectsHost::loadMap (juce::ValueTree node)
{
    if (!node.isValid())
        return;

    const int count = slotCountFrom (node.getProperty (numOfEffectsId));
    // The chain only grows here: a map saved with 2 slots leaves a chain of 5 at 5, and slots
    // without a "plugRef" child keep their maps.
    while (slots.size() < count)
        if (addSlot() == nullptr)
            break;

    for (int i = 0; i < slots.size(); ++i)
    {
        auto ref = node.getChildWithName ("plugRef" + juce::String (i));
        if (!ref.isValid())
            continue;
        auto* slot = slots.getObjectPointerUnchecked (i);
        // A missing node is created inside the caller's tree, so the learner gets a valid tree
        // that is part of it.
        slot->loadMidiMap (ref.getOrCreateChildWithName (plugRefNodeId, nullptr));
        if (auto* effect = slot->getEffect())
            if (auto* internal = effect->getInternalPlugin())
                internal->loadMidiMap (ref.getOrCreateChildWithName (plugEffectNodeId, nullptr));
    }
}

void EffectsHost::setName (juce::String newName)
{
    name = newName;
    for (auto* s : slots)
        s->name = newName;
}

//==============================================================================
MidiParam* EffectsHost::getControlParameter (int id)
{
    int s = 0, k = 0;
    if (!slotControl (id, s, k))
        return ObjectWithParamArray::getControlParameter (id);

    PluginReferencer::Ptr slot = slots[s];
    // A null result is normal for slot ids: the slot may be absent or empty, its plugin may not be
    // internal, or it may have fewer parameters.
    if (slot == nullptr || slot->getEffect() == nullptr)
        return nullptr;
    auto* internal = slot->getEffect()->getInternalPlugin();
    if (internal == nullptr || k >= internal->getNumParams())
        return nullptr;
    return internal->getControlParameter (k);
}

juce::String EffectsHost::getControlParameterName (int id)
{
    int s = 0, k = 0;
    if (!slotControl (id, s, k))
        return ObjectWithParamArray::getControlParameterName (id);

    if (auto* p = getControlParameter (id))
        return p->getName (100);
    return noEffectName;
}

void EffectsHost::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Slots report to the host, which passes the news on as its own, so its listeners need not
    // register with each slot.
    sendChangeMessage();
}
