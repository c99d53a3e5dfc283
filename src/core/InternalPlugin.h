#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "app/shared/SharedData.h"
#include "core/AudioNode.h"
#include "core/CustomPlayHead.h"
#include "core/MidiLearners.h"
#include "core/ObjectWithParamArray.h"
#include "core/ParameterReferencer.h"
#include "core/RealtimeHandOff.h"
#include "online/API_Adaptor.h"
#include "online/SearchParameters.h"

#include <array>
#include <atomic>
#include <memory>

/** Set once the user's profile has been asked for; never cleared, so the request of
    InternalPlugin::initParams happens at most once per process. Any thread. */
extern std::atomic<bool> refreshingUserData;

/** The name of the preset last requested from the web service. Message thread. */
extern juce::String lastDownloadAttempt;

/** The base of every audio processor: a plug-in instance with a fixed block frame around the
    subclass's processBlock_internal, the built-in "Enabled", "Mix" and "Live" parameters, a
    channel strip, the parameter array registered with the host, the processor's trees for
    presets, state and settings, two background threads and its own web-service client.

    A subclass supplies getName, prepareToPlay_internal, processBlock_internal and
    createNativeUI, appends its parameters in its constructor and ends it with initParams().

    Construction, destruction, the program slots, the tree and change callbacks run on the
    message thread. The frame (processBlock, processMidiAndAutomation, mixToBuffer) runs on the
    audio thread of whoever drives the processor; it allocates nothing, takes no lock (device
    MIDI is taken with a try-lock) and posts no message: notices reach the message thread
    through the MessageThreadCarrier. */
class InternalPlugin : public juce::AudioPluginInstance,
                       public juce::Value::Listener,
                       public juce::ChangeBroadcaster,
                       public ObjectWithParamArray,
                       public juce::ChangeListener,
                       public juce::MidiInputCallback,
                       public juce::ValueTree::Listener,
                       public juce::AudioProcessorParameter::Listener
{
public:
    /** The background load and save worker ("Plug Load-Save Thread"). Its mode says what a
        run does: 0 load the settings, 1 idle, 2 restore `tree`, 3 save the current preset. It
        is created idle and started on request from the message thread. */
    class PlugLoadSave : public juce::Thread
    {
    public:
        explicit PlugLoadSave (InternalPlugin& owner);
        ~PlugLoadSave() override;

        void run() override;

        enum Mode
        {
            loadSettingsMode = 0,
            idleMode = 1,
            loadStateMode = 2,
            saveMode = 3
        };

        InternalPlugin& owner;
        /** Read by the audio thread through isLoading and isSaving. */
        std::atomic<int> mode{idleMode};
        /** The state to restore (message thread sets it before starting). */
        juce::ValueTree tree;

    private:
        JUCE_DECLARE_NON_COPYABLE (PlugLoadSave)
    };

    /** The preset search thread ("Preset Searching") with its own search settings, shared
        state and a weak reference to its processor. Created idle. */
    class PresetSearcher : public juce::Thread
    {
    public:
        explicit PresetSearcher (InternalPlugin& processor);
        ~PresetSearcher() override;

        void run() override;

        SearchParameters searchParameters;
        juce::SharedResourcePointer<MySharedData> sharedData;
        juce::WeakReference<InternalPlugin> processor;

    private:
        JUCE_DECLARE_NON_COPYABLE (PresetSearcher)
    };

    /** MIDI received from devices, stamped as JUCE's MidiMessageCollector does. The MIDI thread
        adds under the collector's lock; the audio thread takes the block's events only when it
        gets the lock at once (otherwise they wait for the next block). */
    class DeviceMidiCollector
    {
    public:
        DeviceMidiCollector();

        /** Not the audio thread: new rate, pending events dropped, block time now. */
        void reset (double sampleRate);
        /** MIDI thread. */
        void addMessageToQueue (const juce::MidiMessage& message);
        /** Audio thread: moves the pending events into dest, fitted into numSamples. */
        void removeNextBlockOfMessages (juce::MidiBuffer& dest, int numSamples) noexcept;

    private:
        juce::CriticalSection lock;
        juce::MidiBuffer incoming;
        double sampleRate = 44100.0;
        double lastBlockTime = 0.0;
    };

    /** Host indices of the parameters whose host gesture is open: fixed storage, usable from
        the message thread and the audio thread at once; each index is held once. */
    class GestureSet
    {
    public:
        static constexpr int capacity = 128;

        GestureSet() noexcept;
        /** Adds index unless it is held already (or the set is full). */
        void add (int index) noexcept;
        /** Removes index when held. */
        void remove (int index) noexcept;
        bool contains (int index) const noexcept;
        bool isEmpty() const noexcept { return count.load (std::memory_order_acquire) == 0; }
        int size() const noexcept { return count.load (std::memory_order_acquire); }

    private:
        std::array<std::atomic<int>, capacity> slots; // index + 1, 0 for a free slot
        std::atomic<int> count{0};
    };

    //==============================================================================
    /** Builds the base for the buses the subclass asks for. */
    explicit InternalPlugin (const juce::AudioProcessor::BusesProperties& buses);
    ~InternalPlugin() override;

    //==============================================================================
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    /** The block frame; subclasses override processBlock_internal instead. */
    void processBlock (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi) override;
    using juce::AudioPluginInstance::processBlock;
    /** The block passes unchanged. */
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioPluginInstance::processBlockBypassed;
    double getTailLengthSeconds() const override { return 1.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    /** An editor around the component of createNativeUI. */
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    /** Programs are presets: the number of preset names, at least 1. */
    int getNumPrograms() override;
    /** The index of the current preset's name in programNames (ignoring case), or -1. */
    int getCurrentProgram() override;
    /** Selects program index (-1: none); see the program slots. */
    void setCurrentProgram (int index) override;
    /** The program's name, between stars while it is the current, modified preset. */
    const juce::String getProgramName (int index) override;
    /** Saves the current preset; the arguments are not used. */
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** Stores the play head (atomically); a processor without one outputs silence. */
    void setPlayHead (juce::AudioPlayHead* newPlayHead) override;
    /** Identical main input and output sets of 1 or 2 channels. */
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    using juce::AudioPluginInstance::getParameterName;
    /** The display name of parameter index of the array ("none" without one). */
    const juce::String getParameterName (int index) override;
    /** Channel i is named i + 1. */
    const juce::String getInputChannelName (int channelIndex) const override;
    const juce::String getOutputChannelName (int channelIndex) const override;
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE

    /** The description that identifies an internal effect by its type number. */
    void fillInPluginDescription (juce::PluginDescription& description) const override;

    //==============================================================================
    /** Hands the description to the processor's effects chain; false without one. */
    virtual bool loadEffect (std::unique_ptr<juce::PluginDescription> description);
    /** MIDI thread: device MIDI into midiCollector. */
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;
    void handlePartialSysexMessage (juce::MidiInput*, const juce::uint8*, int, double) override {}
    /** A state or preset load is under way (the frame then outputs silence). Any thread. */
    virtual bool isLoading();
    /** A preset save is under way (the frame then outputs silence). Any thread. */
    virtual bool isSaving();
    /** The subclass's preparation. */
    virtual void prepareToPlay_internal (double sampleRate, int blockSize) = 0;
    /** The subclass's own processing, called by the frame. Audio thread. */
    virtual void processBlock_internal (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi) = 0;
    /** A free preset, or one the user owns. */
    virtual bool isPresetOwned();
    virtual void setPresetOwned (bool owned);
    virtual void uploadAssets (juce::String, bool) {}
    void valueChanged (juce::Value&) override {}
    void parameterValueChanged (int, float) override {}
    /** Tracks open host gestures; with Live on, Enabled is on while any is open. */
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;
    /** The subclass's editor content (owned by the caller). */
    virtual juce::Component* createNativeUI() = 0;
    /** Sets the shared debug flag; no component. */
    virtual juce::Component* getDebugView();
    virtual void loadAudio (juce::File) {}
    /** The processor settings file. */
    virtual void loadSettings();
    virtual void saveSettings();
    /** Subclasses add their own scene data. */
    virtual void loadScene (juce::ValueTree) {}
    virtual void saveScene (juce::ValueTree) {}
    /** The processor's change-message dispatch. Message thread. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    /** A change under "meta" or "state" on a parameter's scene tree marks the preset dirty. */
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeParentChanged (juce::ValueTree&) override;
    void valueTreeRedirected (juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override {}
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override {}

    /** The grouped link menu: a header per parameter group, grouped items coloured by section. */
    void addLinkMenuItem (juce::PopupMenu& menu, int index, bool ticked, LinkMenuSection& section) override;

    //==============================================================================
    /** Registers the parameters of the array not registered yet, then asks once per process
        for the user's profile. Every processor's constructor ends with it. */
    void initParams();
    /** Sets "dirty" on metaTree (a message only when it changes); nothing while it is invalid. */
    void setDirty (bool dirty);

    /** Audio thread, once per block (the frame calls it): input MIDI activity, MIDI learn of
        the registered parameters and their LFO automation. */
    void processMidiAndAutomation (int numSamples, const juce::MidiBuffer& midi);
    /** Audio thread: the enable and dry/wet ramp against dryBuffer, then the channel strip. */
    void mixToBuffer (juce::AudioBuffer<float>& block);
    /** Message thread: attaches the processor to the enabled MIDI inputs of the shared device
        manager (nothing in the standalone application, whose player delivers device MIDI). */
    void addMidiCallbacks();

    /** Selects the program called name (ignoring case); nothing when there is none. */
    void setCurrentProgramByName (juce::String name, bool fetch);
    /** New empty "meta" and "state" trees. */
    void clearMetaAndState();

    //==============================================================================
    /** The activity value of one MIDI event (0 to 1.0157), or -1 for events that give none. */
    static float getMidiEventValue (const juce::uint8* data, int size) noexcept;
    /** One block's step of a MIDI activity level. */
    static float updateMidiActivity (float level, const juce::MidiBuffer& midi) noexcept;
    /** True when the process runs as the standalone application (its application object exists). */
    static bool isStandaloneApplication() noexcept;

    /** Message thread: Enabled follows Live. Live on: Enabled rests off, momentary, light blue;
        Live off: Enabled on, a toggle, gold. A Live value other than 0 or 1 becomes 1. */
    void applyLiveCoupling();

    //==============================================================================
    AudioNode audioNode;
    juce::SharedResourcePointer<MySharedData> sharedData;
    /** MIDI activity of the block's input [0] and output [1], 0 to 1. */
    std::array<std::atomic<float>, 2> midiLevels;
    int currentProgram = -1;
    /** A change message asks for the background load of stateTree. */
    juce::ChangeBroadcaster loadBroadcaster;
    /** A change message asks for the background save of the current preset. */
    juce::ChangeBroadcaster saveBroadcaster;
    std::unique_ptr<PresetSearcher> presetSearcher;
    bool presetListBuilt = false;
    /** Processing time of the last measured block over that block's duration. */
    std::atomic<float> cpuLoad{0.0f};
    bool settingsLoaded = false;
    /** The application's top-level processor. */
    std::atomic<bool> isMainProcessor{false};
    bool assetsCopied = false;
    GestureSet openGestures;
    bool armToRec = false;
    std::unique_ptr<PlugLoadSave> loadSave;
    juce::File lastPresetFile;
    juce::ValueTree packsTree{"packs"};
    juce::ValueTree presetsTree{"presets"};
    juce::ValueTree metaTree{"meta"};
    juce::ValueTree stateTree{"state"};
    juce::ValueTree settingsTree{"settings"};
    juce::StringArray programNames;
    juce::StringArray favorites;
    std::atomic<bool> loading{false};
    std::atomic<bool> saving{false};
    /** The main processor loads defaultProgramName on its first block. */
    bool autoLoadDefaultProgram = true;
    juce::String defaultProgramName{"Default"};
    /** The default-program load has been requested, or a state restored. */
    std::atomic<bool> defaultProgramRequested{false};
    /** The internal effect's type number; -1 for processors that are not effects. */
    int pluginType = -1;
    API_Adaptor apiAdaptor;
    bool usesPresetPacks = false;
    bool usesClips = false;
    MidiParam enabledParam;
    MidiParam mixParam;
    /** Copy of the block's input, made by the frame. */
    juce::AudioBuffer<float> dryBuffer;
    float mixCurrent = 0.0f;
    float mixTarget = 0.0f;
    MidiParam liveParam;
    DeviceMidiCollector midiCollector;

protected:
    /** Replaces metaTree (or stateTree); the processor keeps listening and sends its change
        message. setMetaTree also refreshes what the frame knows of the current program. */
    void setMetaTree (juce::ValueTree tree);
    void setStateTree (juce::ValueTree tree);

private:
    /** Work the audio thread hands to the message thread. */
    class Notices : public MessageThreadCarrier::Client
    {
    public:
        explicit Notices (InternalPlugin& p) : owner (p) {}
        void handleCarriedWork (juce::uint32 bits) override;

        enum : juce::uint32
        {
            loadDefaultProgram = 1u << 0
        };

    private:
        InternalPlugin& owner;
    };

    /** Audio thread: raises the one default-program request of this processor. */
    void requestDefaultProgram() noexcept;
    /** Message thread: loads the default program when still due, else re-arms the request. */
    void handleDefaultProgramRequest();
    void removeMidiCallbacks();

    Notices notices{*this};
    /** getCurrentProgram() was -1 when last computed on the message thread; the audio
        thread reads this instead of the trees. */
    std::atomic<bool> noCurrentProgram{true};
    /** One MIDI block parsed for the learners (audio thread). */
    MidiEventBlock learnBlock;
    /** Device identifiers this processor is a MIDI callback of. */
    juce::StringArray midiCallbackDevices;

    JUCE_DECLARE_WEAK_REFERENCEABLE (InternalPlugin)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InternalPlugin)
};
