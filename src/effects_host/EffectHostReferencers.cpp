/*
 * Hosts one plug-in per chain slot and keeps handles that follow a chain. A load request stores
 * the wanted description, builds, prepares and links the new plug-in outside the slot's lock, then
 * swaps it in under the lock and broadcasts a change. The audio side only tries that lock, so a
 * block arriving during a swap or a prepare stays dry. It blends plug-in output with the input
 * from the wet level reached last time to the one now set. The handles watch a host through a weak
 * reference and pass its change messages on.
 */
#include "effects_host/EffectHostReferencers.h"

#include "effects_host/EffectHost.h"
#include "realtime/GainRamp.h"

namespace
{
/** Rate and block size of plug-ins loaded before the slot was prepared: the shared set-up's
    (at least 44100 Hz). */
constexpr double minimumSharedRate = 44100.0;
constexpr int fallbackBlockSize = 512;
// Descriptions in this category are built by the internal factory; the others go through the
// shared format manager.
constexpr const char* nativeCategory = "Native";
} // namespace

//==============================================================================
MidiParam* EffectParams::createMixParam()
{
    return new MidiParam (InternalPlugin::mixSpec);
}

MidiParam* EffectParams::createEnabledParam()
{
    return new MidiParam (InternalPlugin::enabledSpec);
}

//==============================================================================
PluginReferencer::PluginReferencer (EffectsHost* h) : host (h)
{
    // The order must match ParamIndex, because process and the getters fetch these two by
    // position.
    addParam (EffectParams::createEnabledParam());
    addParam (EffectParams::createMixParam());
}

PluginReferencer::~PluginReferencer()
{
    // Declared outside the inner scope, so the plug-in is destroyed only after the lock is
    // released.
    std::unique_ptr<PluginEffect> old;
    {
        const juce::ScopedLock sl (lock);
        std::swap (old, effect);
    }
}

// The index counts within the list chosen by the flags, and the effects list wins when both flags
// are set.
bool PluginReferencer::loadPlugin (int index, bool fromEffectsList, bool fromInstrumentsList, bool)
{
    juce::Array<juce::PluginDescription> list;
    if (fromEffectsList)
        list = sharedData->getEffectsList();
    else if (fromInstrumentsList)
        list = sharedData->getInstrumentsList();
    else
        list = sharedData->knownPluginList.getTypes();

    if (!juce::isPositiveAndBelow (index, list.size()))
        return false;
    // The reference points into the local list, which is enough because the overload copies the
    // description before loading.
    return loadPlugin (list.getReference (index), false);
}

bool PluginReferencer::loadPlugin (juce::PluginDescription& description, bool)
{
    if (description.category == nativeCategory && description.uniqueId == 0)
    {
        // Re-adds the internal entries in place; scanned external entries stay as they are.
        AddNativePlugs (&sharedData->knownPluginList);
        // Nothing was loaded, and both the slot and its wanted description are unchanged.
        return false;
    }

    // Stored before the load, so after a failed creation it still names the requested plug-in
    // while the old one keeps running.
    wantedDescription = description;
    return refreshLoadedPlugin();
}

std::unique_ptr<juce::AudioPluginInstance> PluginReferencer::createInstance (const juce::PluginDescription& d,
                                                                             double rate, int blockSize)
{
    if (d.category == nativeCategory)
        return std::unique_ptr<juce::AudioPluginInstance> (
            InternalPlugin::CreatePluginInstance ((INTERNAL_PLUGIN_TYPE)d.uniqueId));

    juce::String error;
    return sharedData->formatManager.createPluginInstance (d, rate, blockSize, error);
}

bool PluginReferencer::refreshLoadedPlugin()
{
    if (auto* current = getPlugin())
    {
        juce::PluginDescription d;
        current->fillInPluginDescription (d);
        // Both id and format must match; the same id in another format counts as a different
        // plug-in and is loaded.
        if (d.uniqueId == wantedDescription.uniqueId &&
            d.pluginFormatName == wantedDescription.pluginFormatName)
            return true;
    }

    double rate = preparedRate;
    int blockSize = preparedBlockSize;
    if (rate <= 0.0 || blockSize <= 0)
    {
        // Either value missing replaces both: a shared rate of 0 and block size of 0 give 44100 Hz
        // and 512 samples.
        rate = juce::jmax (minimumSharedRate, sharedData->getSampleRate());
        blockSize = sharedData->getBlockSize() > 0 ? sharedData->getBlockSize() : fallbackBlockSize;
    }

    auto instance = createInstance (wantedDescription, rate, blockSize);
    if (instance == nullptr)
        return false;

    // Created and prepared before the lock; the old instance goes after it.
    instance->setPlayHead (sharedData->playHead);
    instance->prepareToPlay (rate, blockSize);
    auto next = std::make_unique<PluginEffect> (host, *this, std::move (instance));
    next->linkParameters();

    {
        const juce::ScopedLock sl (lock);
        std::swap (next, effect);
    }
    // After the swap this holds the previous wrapper, or null if the slot was empty.
    next.reset();

    sendChangeMessage();
    return true;
}

void PluginReferencer::unloadPlugin()
{
    std::unique_ptr<PluginEffect> old;
    {
        const juce::ScopedLock sl (lock);
        std::swap (old, effect);
    }
    // Cleared so that a later refresh does not bring the unloaded plug-in back.
    wantedDescription = {};
    if (old != nullptr)
    {
        old.reset();
        sendChangeMessage();
    }
}

void PluginReferencer::prepareToPlay (double sampleRate, int blockSize)
{
    const juce::ScopedLock sl (lock);
    // Remembered even for an empty slot, since refreshLoadedPlugin prepares the next plug-in with
    // these values.
    preparedRate = sampleRate;
    preparedBlockSize = blockSize;
    if (auto* p = getPlugin())
        p->prepareToPlay (sampleRate, blockSize);
}

void PluginReferencer::setPlayHead (juce::AudioPlayHead* head)
{
    if (auto* p = getPlugin())
        p->setPlayHead (head);
}

void PluginReferencer::process (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi,
                                juce::AudioBuffer<float>& work) noexcept
{
    const juce::ScopedTryLock sl (lock);
    if (!sl.isLocked() || effect == nullptr)
        return;
    auto* plugin = effect->getPlugin();
    if (plugin == nullptr)
        return;

    const bool on = params.getUnchecked (enabledIndex)->getPlainValue() >= 0.5f;
    const float mix = juce::jlimit (0.0f, 1.0f, params.getUnchecked (mixIndex)->getPlainValue() * 0.01f);
    const float start = wetCurrent;
    // Switching off counts as a wet level of 0. With Mix at 50, the next block fades from 0.5 to
    // 0, and the blocks after it return early without running the plug-in.
    const float end = on ? mix : 0.0f;
    wetCurrent = end;
    if (start == 0.0f && end == 0.0f)
        return;

    const int n = block.getNumSamples();
    const int channels = block.getNumChannels();
    // The plug-in needs room for its wider side: a stereo block with a plug-in of 4 inputs and 2
    // outputs gives 4 channels, of which the last two start silent.
    const int wetChannels =
        juce::jmax (channels, plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels());
    if (n <= 0 || work.getNumSamples() < n || work.getNumChannels() < wetChannels)
        return;

    // Fully wet and steady: the plug-in works on the block itself.
    if (start == 1.0f && end == 1.0f && wetChannels == channels)
    {
        // Skips both copy and mix. A mono plug-in on a stereo block also qualifies, as the larger
        // count is still 2.
        plugin->processBlock (block, midi);
        return;
    }

    // Refers to the memory of work, so no sample storage is allocated here.
    juce::AudioBuffer<float> wet (work.getArrayOfWritePointers(), wetChannels, n);
    for (int c = 0; c < wetChannels; ++c)
    {
        if (c < channels && !block.hasBeenCleared())
            wet.copyFrom (c, 0, block, c, 0, n);
        else
            wet.clear (c, 0, n);
    }

    plugin->processBlock (wet, midi);

    // Read before the loop, because getWritePointer resets the buffer's cleared flag.
    const bool dryClear = block.hasBeenCleared();
    for (int c = 0; c < channels; ++c)
    {
        auto* d = block.getWritePointer (c);
        gl::mixDryWetRamp (d, wet.getReadPointer (c), dryClear ? nullptr : d, n, start, end);
    }
}

//==============================================================================
EffectsReferencer::EffectsReferencer() : EffectsReferencer ("dynamic item") {}

EffectsReferencer::EffectsReferencer (juce::String n) : name (std::move (n)) {}

EffectsReferencer::EffectsReferencer (juce::String n, EffectsHost* h) : name (std::move (n)), host (h)
{
    if (h != nullptr)
        h->addChangeListener (this);
}

EffectsReferencer::~EffectsReferencer()
{
    // The weak reference is null once the host is deleted, so a dead broadcaster is never touched.
    if (auto* h = host.get())
        h->removeChangeListener (this);
}

void EffectsReferencer::setEffectsHost (EffectsHost* newHost)
{
    if (locked || newHost == host.get())
        return;

    // Must come before host is overwritten, or the old host would keep this listener.
    if (auto* old = host.get())
        old->removeChangeListener (this);
    host = newHost;
    if (newHost != nullptr)
    {
        newHost->addChangeListener (this);
        linkToOtherParamArray (newHost);
    }
    else
    {
        linkToOtherParamArray (nullptr);
    }
    sendChangeMessage();
}

EffectsHost* EffectsReferencer::getEffectsHost() const
{
    return host.get();
}

void EffectsReferencer::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Only the current host's messages are forwarded; without a host nothing is sent.
    if (auto* h = host.get(); h != nullptr && source == static_cast<juce::ChangeBroadcaster*> (h))
        sendChangeMessage();
}
