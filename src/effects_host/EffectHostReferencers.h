#pragma once

#include "effects_host/PluginEffects.h"

/** The dry/wet and on/off parameters that slots and hosts own. */
namespace EffectParams
{
/** A "Mix" parameter, 0 to 100 %, at 100. */
MidiParam* createMixParam();
/** An "Enabled" toggle, on. */
MidiParam* createEnabledParam();
} // namespace EffectParams

/** One slot of an effects chain: its own "Enabled" (index 0) and "Mix" (index 1, 0 to 100 %)
    parameters, the wanted plug-in description and the wrapper of the loaded plug-in (none
    while the slot is empty). Reference counted; a change broadcaster.

    Loading runs on the message thread: the new instance is created and prepared first, then
    put in place under the slot's lock, and the old one is released after the lock. The audio
    thread only try-locks the slot (process) and passes the block through when it cannot. */
class PluginReferencer : public juce::ReferenceCountedObject,
                         public juce::ChangeBroadcaster,
                         public ObjectWithParamArray
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<PluginReferencer>;

    /** Indexes of the slot's own parameters. */
    enum ParamIndex
    {
        enabledIndex = 0,
        mixIndex = 1
    };

    explicit PluginReferencer (EffectsHost* host);
    ~PluginReferencer() override;

    /** Loads the description at index of the shared known-plug-in list, or of the effects or
        the instruments list (each read anew); false for an index outside the list. */
    bool loadPlugin (int index, bool fromEffectsList, bool fromInstrumentsList, bool);
    /** Makes description the wanted one and loads it. A "Native" description with unique id 0
        refreshes the internal entries of the shared known-plug-in list instead. */
    bool loadPlugin (juce::PluginDescription& description, bool);
    /** Puts the wanted plug-in in place unless the loaded one has the same unique id; a plug-in
        that cannot be created leaves the slot as it was. True when the wanted one is loaded. */
    bool refreshLoadedPlugin();
    /** Empties the slot. */
    void unloadPlugin();

    /** Prepares the loaded plug-in (under the slot's lock) and remembers the set-up for
        plug-ins loaded later. */
    void prepareToPlay (double sampleRate, int blockSize);
    /** Gives the loaded plug-in the play head. */
    void setPlayHead (juce::AudioPlayHead* head);

    /** Audio thread: when the slot's lock is free and it holds a plug-in, the plug-in processes
        a copy of block in work and the slot mixes it with block by its Enabled and Mix (a
        linear dry/wet ramped over the block). work must hold the block. No allocation. */
    void process (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi,
                  juce::AudioBuffer<float>& work) noexcept;

    bool hasPlugin() const noexcept { return effect != nullptr && effect->getPlugin() != nullptr; }
    /** The wrapper (null while empty). Message thread. */
    PluginEffect* getEffect() const noexcept { return effect.get(); }
    /** The loaded plug-in (null while empty). Message thread. */
    juce::AudioPluginInstance* getPlugin() const noexcept
    {
        return effect != nullptr ? effect->getPlugin() : nullptr;
    }

    MidiParam& getEnabledParam() { return *params.getUnchecked (enabledIndex); }
    MidiParam& getMixParam() { return *params.getUnchecked (mixIndex); }

    /** The creating host is gone: the slot no longer refers to it. */
    void detachFromHost() noexcept { host = nullptr; }

    /** The slot's lock: held while the plug-in is replaced, prepared or processed. */
    juce::CriticalSection lock;
    /** The chain's name (EffectsHost::setName). */
    juce::Value name;
    /** The description of the plug-in the slot should hold. */
    juce::PluginDescription wantedDescription;
    juce::SharedResourcePointer<MySharedData> sharedData;

private:
    std::unique_ptr<juce::AudioPluginInstance> createInstance (const juce::PluginDescription& d, double rate,
                                                               int block);

    EffectsHost* host;
    std::unique_ptr<PluginEffect> effect;
    double preparedRate = 0.0;
    int preparedBlockSize = 0;
    /** The wet part applied at the end of the last block (audio thread). */
    float wetCurrent = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginReferencer)
};

/** A re-targetable, reference-counted handle on an effects host ("focused item", "focused
    turntable"): it refers weakly to its host, forwards the host's change messages to its own
    listeners and links its parameter array to the host's. While locked it ignores re-aiming.
    Message thread. */
class EffectsReferencer : public juce::ReferenceCountedObject,
                          public juce::ChangeBroadcaster,
                          public juce::ChangeListener,
                          public ObjectWithParamArray
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<EffectsReferencer>;

    /** A handle named "dynamic item" without a host. */
    EffectsReferencer();
    explicit EffectsReferencer (juce::String name);
    /** A handle named name on host (none when null) that listens to it without linking its
        parameter array to the host's. Message thread. */
    EffectsReferencer (juce::String name, EffectsHost* host);
    ~EffectsReferencer() override;

    /** Re-aims the handle at host and tells the listeners; nothing while locked or when host
        is the current one. */
    void setEffectsHost (EffectsHost* host);
    /** The current host; null without one or once it is deleted. */
    EffectsHost* getEffectsHost() const;

    void setLocked (bool shouldBeLocked) noexcept { locked = shouldBeLocked; }
    bool isLocked() const noexcept { return locked; }

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    juce::String name;

private:
    juce::WeakReference<EffectsHost> host;
    bool locked = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectsReferencer)
};
