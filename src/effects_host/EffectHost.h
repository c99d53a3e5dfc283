#pragma once

#include "effects_host/EffectHostReferencers.h"

/** An effects chain: an ordered list of slots (PluginReferencer), a master dry/wet "Mix"
    (its own parameter 0, 0 to 100 %), a label and a display name that views show, and the
    controls it offers to layout cells. Control id 2000 + 50 * s + k is parameter k of the
    effect in slot s (slots counted from 0).

    The chain is built, loaded, saved and prepared on the message thread; applyEffects and
    processMidi run on the audio thread, which try-locks the chain and each slot and passes
    the block through when it cannot have them; they allocate nothing and post nothing. */
class EffectsHost : public juce::ChangeBroadcaster,
                    public juce::ChangeListener,
                    public ObjectWithParamArray,
                    public ProcessorEffectsHost
{
public:
    /** A chain holds at most this many slots. */
    static constexpr int maxSlots = 64;
    /** First slot control id and ids per slot. */
    static constexpr int firstSlotControlId = 2000;
    static constexpr int controlIdsPerSlot = 50;
    /** Index of the master mix among the host's own parameters. */
    static constexpr int mixIndex = 0;

    EffectsHost();
    /** A chain without the master "Mix" (it runs fully wet), for hosts whose parameter array
        holds only parameters of their own (withMasterMix false). */
    explicit EffectsHost (bool withMasterMix);
    ~EffectsHost() override;

    //==============================================================================
    /** Loads the described plug-in into the first slot without one, else into a slot appended
        at the end (none past maxSlots). True when it is loaded. */
    bool loadEffect (std::unique_ptr<juce::PluginDescription> description) override;
    void setSlotsPlayHead (juce::AudioPlayHead* head) override;
    juce::ChangeBroadcaster& getChangeBroadcaster() noexcept override { return *this; }

    /** Prepares every slot's plug-in and sizes the work buffers for up to blockSize samples. */
    void prepareToPlay (double sampleRate, int blockSize);
    /** Audio thread: runs the chain on block in place, then the master dry/wet. A block larger
        than the prepared size passes through. */
    void applyEffects (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi) noexcept;
    /** Audio thread: MIDI learning of the host's and every slot's parameters on in. */
    void processMidi (juce::MidiBuffer& in, juce::MidiBuffer& out) noexcept;
    /** The lookup of the host's and the slots' learnt messages that processMidi matches
        through. */
    const MidiLearnIndex& getMidiLearnIndex() const noexcept { return learnIndex; }

    //==============================================================================
    int getNumSlots() const;
    /** Slot i, or null outside the chain. */
    PluginReferencer::Ptr getSlot (int i) const;
    /** Appends an empty slot; null when the chain is full. */
    PluginReferencer::Ptr addSlot();
    /** Removes slot i (its plug-in is released). */
    void removeSlot (int i);

    //==============================================================================
    /** Writes the chain into the child "effectsChain" of node. */
    void saveEffectsChain (juce::ValueTree node);
    /** Restores the chain from the child "effectsChain" of node. */
    void loadEffectsChain (juce::ValueTree node);
    /** Writes the chain's MIDI map into node ("numOfEffects", "plugRef" + slot children). */
    void saveMap (juce::ValueTree node);
    /** Reads the MIDI map back, adding slots up to "numOfEffects". */
    void loadMap (juce::ValueTree node);

    /** Sets the name value of the chain and of every slot. */
    void setName (juce::String newName);

    //==============================================================================
    /** For a slot id: parameter k of the effect in slot s (null when there is none); other
        ids: the host's own parameter. */
    MidiParam* getControlParameter (int id) override;
    /** For a slot id: the name of parameter k of the effect in slot s, "hmmm" when the slot
        holds no effect or has no such parameter; other ids as the parameter array. */
    juce::String getControlParameterName (int id) override;
    virtual juce::StringArray getListOfControls() { return {}; }
    /** A new panel owned by the caller; none here. */
    virtual juce::Component* createCustomControl (int) { return nullptr; }
    virtual void focus() {}
    virtual juce::Array<juce::Component*> buildUIArray() { return {}; }

    /** Forwards the slots' change messages. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    double getPreparedSampleRate() const noexcept { return preparedRate; }
    int getPreparedBlockSize() const noexcept { return preparedBlockSize; }

    //==============================================================================
    /** The label views show; the owner sets it (empty at first). */
    juce::Value label;
    /** The title shown for the chain. */
    juce::Value displayName;
    /** The chain's name (setName). */
    juce::Value name;
    juce::ValueTree uiState{"UIState"};
    juce::SharedResourcePointer<MySharedData> sharedData;

private:
    /** Held by the message thread while the slot list or the buffers change. */
    juce::CriticalSection chainLock;
    juce::ReferenceCountedArray<PluginReferencer> slots;
    juce::AudioBuffer<float> work, dry;
    double preparedRate = 0.0;
    int preparedBlockSize = 0;
    float masterWetCurrent = 1.0f;
    /** params[mixIndex] is the master "Mix". */
    bool hasMasterMix = true;
    /** The block's MIDI parsed once for the learners (audio thread). */
    MidiEventBlock learnBlock;
    /** Calls fn with the host's parameters, then, with withSlots, every slot's, in order. */
    template <typename Fn> void forEachMidiLearner (bool withSlots, Fn&& fn)
    {
        for (auto* p : params)
            fn (*p);
        if (withSlots)
            for (auto* s : slots)
                s->forEachParam (fn);
    }
    /** The learnt messages of the host's and the slots' parameters. */
    MidiLearnIndex learnIndex{[this] (std::vector<MidiLearner*>& learners)
                              {
                                  const juce::ScopedLock sl (chainLock);
                                  forEachMidiLearner (true,
                                                      [&] (MidiLearner& l) { learners.push_back (&l); });
                              }};

    JUCE_DECLARE_WEAK_REFERENCEABLE (EffectsHost)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectsHost)
};
