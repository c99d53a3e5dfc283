#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "shared/SharedData.h"
#include "core/AudioNode.h"
#include "core/CustomPlayHead.h"
#include "core/DeviceMidiCollector.h"
#include "core/GestureSet.h"
#include "core/MidiLearnIndex.h"
#include "core/MidiLearners.h"
#include "core/ObjectWithParamArray.h"
#include "core/ParameterReferencer.h"
#include "core/ParameterRow.h"
#include "realtime/AudioBlockScope.h"
#include "realtime/MessageThreadCarrier.h"
#include "online/API_Adaptor.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>

/** Set once the user's profile has been asked for; never cleared, so the request of
    InternalPlugin::initParams happens at most once per process. Any thread. */
extern std::atomic<bool> refreshingUserData;

/** The name of the preset last requested from the web service. Message thread. */
extern juce::String lastDownloadAttempt;

/** The type numbers of the internal effects; scenes and the plug-in list identify an internal
    effect by its number (its description's unique id). */
enum INTERNAL_PLUGIN_TYPE : int
{
    envelopeFollowerType = 1,
    autoFilterType = 2,
    multibandCompressorType = 3,
    delayType = 4,
    multiBandEQType = 5,
    parametricEQType = 6,
    flangerType = 8,
    lfoType = 9,
    reverbType = 10,
    glitchType = 11,
    fftType = 12,
    dynamicFilterType = 14,
    chorusType = 15,
    limiterType = 16,
    bitCrusherType = 17,
    overdriveType = 18,
    rodUdiType = 20,
    mainProcessorType = 23,
    samplePlayerType = 27,
    vocoderType = 28,
    chanceGateType = 29,
    ringModType = 32,
    tremoloType = 34,
    vibratoType = 35,
    vaultsongType = 36,
    compressorType = 37,
    radevivType = 38,
    graphicEQType = 39,
    gainType = 40,
    stutterType = 47
};

/** The effects chain a processor may own, as the processor base drives it (the effects host
    implements it). Message thread. */
class ProcessorEffectsHost
{
public:
    virtual ~ProcessorEffectsHost() = default;
    /** Loads the described plug-in into the chain; true when it is loaded. */
    virtual bool loadEffect (std::unique_ptr<juce::PluginDescription> description) = 0;
    /** Gives the plug-in of every slot that holds one the play head. */
    virtual void setSlotsPlayHead (juce::AudioPlayHead* head) = 0;
    /** The broadcaster whose change messages announce a change of the chain. */
    virtual juce::ChangeBroadcaster& getChangeBroadcaster() noexcept = 0;
};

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
    through the MessageThreadCarrier. The workers' definitions are in InternalPluginWorkers.h. */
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
    //==============================================================================
    // Construction and the effects chain (message thread)

    /** Builds the base for the buses the subclass asks for. */
    explicit InternalPlugin (const juce::AudioProcessor::BusesProperties& buses);
    ~InternalPlugin() override;

    /** Hands the description to the processor's effects chain; false without one. */
    virtual bool loadEffect (std::unique_ptr<juce::PluginDescription> description);
    /** Replaces (deleting) the processor's effects chain and listens to the new one (may be
        null). Message thread. */
    void setEffectsHost (std::unique_ptr<ProcessorEffectsHost> host);
    /** A new, unprepared internal effect of the type number, owned by the caller; null for a
        number without one. Message thread. Defined by the effects library. */
    static InternalPlugin* CreatePluginInstance (INTERNAL_PLUGIN_TYPE type);

    //==============================================================================
    // Audio-thread frame

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    /** The block frame; subclasses override processBlock_internal instead. */
    void processBlock (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi) noexcept override;
    using juce::AudioPluginInstance::processBlock;
    /** The block passes unchanged. */
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioPluginInstance::processBlockBypassed;
    /** A state or preset load is under way (the frame then outputs silence). Any thread. */
    virtual bool isLoading();
    /** A preset save is under way (the frame then outputs silence). Any thread. */
    virtual bool isSaving();
    /** The subclass's preparation. */
    virtual void prepareToPlay_internal (double sampleRate, int blockSize) = 0;
    /** The subclass's own processing, called by the frame. Audio thread. */
    virtual void processBlock_internal (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi) noexcept = 0;

    /** Audio thread, once per block (the frame calls it): input MIDI activity, MIDI learn of
        the registered parameters and their LFO automation. */
    void processMidiAndAutomation (int numSamples, const juce::MidiBuffer& midi) noexcept;
    /** Audio thread: the frame of a processor that runs inside another's block: silence (and
        the restore's count) while it loads or saves or has no play head, else MIDI learn,
        automation and the hook; no meters, dry copy, CPU figure or MIDI history, which nothing
        reads for an embedded processor. */
    void processEmbeddedBlock (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi) noexcept;
    /** Audio thread: the enable and dry/wet ramp against dryBuffer, then the channel strip. */
    void mixToBuffer (juce::AudioBuffer<float>& block) noexcept;
    /** Audio thread: the enable and dry/wet ramp against dryBuffer alone. */
    void mixDryWet (juce::AudioBuffer<float>& block) noexcept;
    /** Audio thread: the main processor's last stage of the frame, after its hook; mixToBuffer
        unless a subclass finishes its output otherwise. */
    virtual void finishMainBlock (juce::AudioBuffer<float>& block) noexcept { mixToBuffer (block); }
    /** The lookup of the registered parameters' learnt messages that MIDI learn matches
        through. */
    const MidiLearnIndex& getMidiLearnIndex() const noexcept { return learnIndex; }

    /** Stores the play head (atomically); a processor without one outputs silence. */
    void setPlayHead (juce::AudioPlayHead* newPlayHead) override;
    /** MIDI thread: device MIDI into midiCollector. */
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;
    void handlePartialSysexMessage (juce::MidiInput*, const juce::uint8*, int, double) override {}
    void parameterValueChanged (int, float) override {}
    /** Tracks open host gestures; with Live on, Enabled is on while any is open. */
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    /** The activity value of one MIDI event (0 to 1.0157), or -1 for events that give none. */
    static float getMidiEventValue (const juce::uint8* data, int size) noexcept;
    /** One block's step of a MIDI activity level. */
    static float updateMidiActivity (float level, const juce::MidiBuffer& midi) noexcept;
    /** True when the process runs as the standalone application (its application object exists). */
    static bool isStandaloneApplication() noexcept;

    //==============================================================================
    // Message thread: programs and presets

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

    /** A free preset, or one the user owns. */
    virtual bool isPresetOwned();
    virtual void setPresetOwned (bool owned);
    virtual void uploadAssets (juce::String, bool) {}

    /** Selects the preset called name (ignoring case): from the program list, else from its
        ".fx" file below the preset folder (true), else it is requested from the web service
        in the background and false returned; with fetch it is selected when it arrives (a
        refused file leaves the program selected before). Never waits on the network.
        Message thread. */
    bool setCurrentProgramByName (juce::String name, bool fetch);
    /** True while a preset asked for with fetch is being downloaded, to be selected when it
        arrives. Message thread. */
    bool isFetchingProgram() const;
    /** Gives up the preset being fetched: the transfer stops, its partial file goes and the
        current program stays. Message thread. */
    void cancelProgramFetch();
    /** New empty "meta" and "state" trees. */
    void clearMetaAndState();
    /** Sets "dirty" on metaTree (a message only when it changes); nothing while it is invalid. */
    void setDirty (bool dirty);

    /** The processor's plug id, the root name of its state: getName reduced to A-Z, a-z,
        0-9 and underscore ("Processor" when nothing is left), with "_" before a leading
        digit so that it is an XML name. */
    juce::String getPlugID() const;
    /** presetDir / the processor's name. */
    juce::File getPresetFolder() const;
    /** factoryPresetDir / the processor's name: the common folder copyAssets copies from, so
        exported presets reach every user of the machine. */
    juce::File getExportFolder() const;
    /** The processor state XML: root named by the plug id, the meta properties, a child per
        parameter and the subclass's scene; while a load is under way the pending state.
        Message thread. */
    std::unique_ptr<juce::XmlElement> SaveXml();
    /** Takes xml as the pending state, refills metaTree from it and asks for the background
        load; `loading` stays set until the worker has restored it. Message thread. */
    void LoadXml (juce::XmlElement* xml);
    /** Inserts the processor's state tree as the first child of parent (when valid). */
    void saveToTree (juce::ValueTree parent);
    /** Loads the state from the first child of parent typed by the plug id (none: nothing). */
    void loadFromTree (juce::ValueTree parent);
    /** Restores Enabled, the parameters and the scene from the first child of parent typed by
        the plug id at once, on the calling thread; false when there is no such child. For
        members held by a composite processor, called inside the owner's loadScene (the
        owner's load worker, while the owner's frame is silent). */
    bool restoreFromTree (juce::ValueTree parent);
    /** Merges a tree's properties into metaTree ("state" skipped; "name" and "preset_name"
        only when not empty; an "id" only when positive; "owned" only to true; a "download_link"
        ending in "fx" kept as "preset_link"); an "asset" tree or child goes to the asset. */
    void addMetaData (juce::ValueTree tree);
    /** Copies a store item's properties (not "owned") into metaTree's "asset" child. */
    void addAssetMetaData (juce::ValueTree item);
    /** The local file of the current preset's store asset in the downloads folder. */
    juce::File getAssetFile();
    /** Where the current preset is saved: preset folder / pack ("Core" for staff, else
        "User") / group / name.fx; an empty file when the name is empty or not legal. */
    juce::File getSaveFileForCurrentPreset();
    /** Writes the current preset (meta, "product_name", "product_version", "state") and
        adds it to the program list. False when nothing could be written. Message thread. */
    bool saveCurrentPreset();
    /** The first file named name + ".fx" (ignoring case) below the preset folder, or an
        empty file. Never a pattern match. */
    juce::File getFileForPreset (juce::String name);
    /** Reads one ".fx" file and adds or updates its "Preset" entry and its program name. */
    void addPreset (juce::File file);
    /** Rebuilds programNames from the preset files and starts the background rescan. */
    void refreshPresetsTree();
    /** The processor's pack tree, filled with one child per pack folder. */
    juce::ValueTree getPackTree();
    /** The pack names found in the preset folder; empty unless usesPresetPacks. */
    juce::StringArray getPresetPacks();
    /** Asks the web service for the current preset's metadata (by "id", else by name). */
    void refreshPresetMeta (bool blocking);
    /** Handles the finished answers of apiAdaptor (account data, downloads, metadata). */
    void APIAdaptorFinished();
    /** Copies newer factory presets and application downloads into the user's folders. */
    void copyAssets();
    /** The favourite name at index (program index's name when that entry is empty). */
    juce::String getFavorite (int index);
    /** Stores the current program's name as favourite index (appended when past the end). */
    void setCurrentAsFavorite (int index);

    //==============================================================================
    // Message thread: editor, host, parameters and listeners

    /** Builds an editor around a processor's own component (owned by the editor). */
    using EditorFactory =
        std::function<juce::AudioProcessorEditor*(juce::Component* nativeUI, InternalPlugin& processor)>;
    /** Installs the factory every createEditor uses (an empty one: the plain editor). The
        editor frame's library installs its frame here. Message thread. */
    static void setEditorFactory (EditorFactory factory);
    /** The installed factory's editor around the component of createNativeUI, or a plain one. */
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    /** The subclass's editor content (owned by the caller). */
    virtual juce::Component* createNativeUI() = 0;
    /** Sets the shared debug flag; no component. */
    virtual juce::Component* getDebugView();
    virtual void loadAudio (juce::File) {}

    double getTailLengthSeconds() const override { return 1.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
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

    /** Registers the parameters of the array not registered yet, then asks once per process
        for the user's profile. Every processor's constructor ends with it. */
    void initParams();
    /** Message thread: attaches the processor to the enabled MIDI inputs of the shared device
        manager (nothing in the standalone application, whose player delivers device MIDI). */
    void addMidiCallbacks();
    /** Message thread: Enabled follows Live. Live on: Enabled rests off, momentary, light blue;
        Live off: Enabled on, a toggle, gold. A Live value other than 0 or 1 becomes 1. */
    void applyLiveCoupling();
    /** The grouped link menu: a header per parameter group, grouped items coloured by section. */
    void addLinkMenuItem (juce::PopupMenu& menu, int index, bool ticked, LinkMenuSection& section) override;

    void valueChanged (juce::Value&) override {}
    /** The processor's change-message dispatch. Message thread. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    /** A change under "meta" or "state" on a parameter's scene tree marks the preset dirty. */
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeParentChanged (juce::ValueTree&) override;
    void valueTreeRedirected (juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override {}
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override {}

    /** The processor settings file. */
    virtual void loadSettings();
    virtual void saveSettings();
    /** Subclasses add their own scene data. */
    virtual void loadScene (juce::ValueTree) {}
    virtual void saveScene (juce::ValueTree) {}

    //==============================================================================
    // Workers (defined in InternalPluginWorkers.h)

    /** The background load and save worker ("Plug Load-Save Thread"). */
    class PlugLoadSave;
    /** The preset search thread ("Preset Searching"). */
    class PresetSearcher;

    /** Background preset maintenance: 0 refresh the current preset, 1 rescan all presets,
        2 download the missing presets of the packs, 3 export the current preset, 4 export
        all packs. Message thread. */
    void launchPresetScanner (int mode);
    /** Message thread: run number `run` of the worker (in `mode`, having saved `savedFile`)
        has ended; runs what is pending. Never waits on the worker. */
    void loadSaveFinished (juce::uint32 run, int mode, juce::File savedFile);
    /** Message thread: loads the settings on the worker (at once when it is free, else once
        what is under way has ended). */
    void loadSettingsInBackground();

    //==============================================================================
    // Members, in construction order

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
    /** Set-up of the built-in parameters: Enabled on and a toggle, Mix 0 to 100 % at 100, Live
        off and a toggle. Effect slots and hosts give their own Enabled and Mix the first two. */
    static const ParameterSpec enabledSpec, mixSpec, liveSpec;
    MidiParam enabledParam;
    MidiParam mixParam;
    /** Copy of the block's input, made by the frame. */
    juce::AudioBuffer<float> dryBuffer;
    float mixCurrent = 0.0f;
    float mixTarget = 0.0f;
    MidiParam liveParam;
    DeviceMidiCollector midiCollector;
    /** The processor's effects chain (null without one); set it through setEffectsHost. */
    std::unique_ptr<ProcessorEffectsHost> effectsHost;

protected:
    /** Input "In" and output "Out", both stereo and enabled. */
    static BusesProperties stereoInOut();

    /** Replaces metaTree (or stateTree); the processor keeps listening and sends its change
        message. setMetaTree also refreshes what the frame knows of the current program. */
    void setMetaTree (juce::ValueTree tree);
    void setStateTree (juce::ValueTree tree);

private:
    //==============================================================================
    // Audio-thread frame steps, in the order processBlock takes them

    /** Main processor: device MIDI joins the block's MIDI, and the default program is asked
        for once when none is current and nothing loads or saves. */
    void takeDeviceMidiAndRequestDefault (juce::MidiBuffer& midi, int numSamples) noexcept;
    /** Main processor: advances the standalone master clock, then copies the play head's
        position into the shared position record. */
    void advanceAndCopyPosition (juce::AudioPlayHead& head, juce::AudioBuffer<float>& block,
                                 juce::MidiBuffer& midi) noexcept;
    /** While a load or save is under way: clears the block, counts it and returns true. */
    bool silenceWhileLoading (juce::AudioBuffer<float>& block) noexcept;
    /** dryBuffer becomes a copy of the block (clear when the block is marked clear). */
    void copyDry (const juce::AudioBuffer<float>& block) noexcept;
    /** MIDI learn and automation, the subclass's hook, and for the main processor the mix. */
    void runHooks (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi, bool main) noexcept;
    /** The main processor's MIDI history of the events the hook left, then the output
        activity. */
    void recordMidiHistory (const juce::MidiBuffer& midi, bool main) noexcept;
    /** cpuLoad from the block's processing time, for blocks over 64 samples. */
    void measureCpu (juce::int64 startTicks, int numSamples) noexcept;
    /** Raises the one default-program request of this processor. */
    void requestDefaultProgram() noexcept;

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

    //==============================================================================
    // Message thread

    /** Loads the default program when still due, else re-arms the request. */
    void handleDefaultProgramRequest();
    void removeMidiCallbacks();
    /** The ".fx" text of the current preset. */
    juce::String buildPresetText();
    /** Reads a downloaded preset named name and selects it. */
    bool adoptDownloadedPreset (const juce::String& name);

    //==============================================================================
    // Workers

    /** Message thread: starts the worker on the most urgent pending request. */
    void startNextLoadSave();
    /** Raises `loading` and marks the silent-block count. */
    void raiseLoading();
    /** Worker: restores the parameters and the scene from state. */
    void restoreState (juce::ValueTree state);

    //==============================================================================
    /** Load the preset named lastDownloadAttempt once its background download arrives. */
    bool loadWhenDownloaded = false;
    Notices notices{*this};
    /** getCurrentProgram() was -1 when last computed on the message thread; the audio
        thread reads this instead of the trees. */
    std::atomic<bool> noCurrentProgram{true};
    /** One MIDI block parsed for the learners (audio thread). */
    MidiEventBlock learnBlock;
    /** Calls fn with each parameter MIDI learn serves (registered and in the array), in
        index order. */
    template <typename Fn> void forEachMidiLearner (Fn&& fn)
    {
        const int count = juce::jmin (getParameters().size(), params.size());
        for (int i = 0; i < count; ++i)
            fn (*params.getUnchecked (i));
    }
    MidiLearnIndex learnIndex{[this] (std::vector<MidiLearner*>& learners)
                              { forEachMidiLearner ([&] (MidiLearner& l) { learners.push_back (&l); }); }};
    /** Device identifiers this processor is a MIDI callback of. */
    juce::StringArray midiCallbackDevices;

    JUCE_DECLARE_WEAK_REFERENCEABLE (InternalPlugin)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InternalPlugin)
};
