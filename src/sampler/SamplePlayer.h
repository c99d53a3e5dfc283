#pragma once

#include "core/InternalPlugin.h"
#include "core/ParameterRow.h"
#include "modulation_envelope/ADSR_Generator.h"
#include "realtime/MessageThreadCarrier.h"
#include "sampler/AudioClip.h"
#include "sampler/LoopRecordHelper.h"
#include "effects_host/EffectHostReferencers.h"
#include "sampler/SamplePlayerDeck.h"
#include "sampler/TrackAnalyzer.h"
#include "sampler/bpmShifter.h"

#include <array>
#include <atomic>
#include <memory>

/** One of the sixteen sample players: an audio clip played as a loop, a one-shot, a drum hit
    or a whole track through its time-stretcher, kept in the master tempo or driven by the
    deck it is linked to, with its envelope and its channel strip (the base's audioNode).

    Threads: construction, setIndex, toggleMode, refreshMode, setLooping, clear and
    getStateColour on the message thread; processBlock_internal, isPlaying, mixOutput and the
    sync helpers on the audio thread (noexcept, allocation-free). Work the audio thread asks
    of the message thread (focus, change messages) travels through the carrier. */
class SamplePlayerMidiAdaptor;
class SamplePlayerEffectsHost;
class ScannerPresetUploader;
class TurntableManager;

class SamplePlayer : public InternalPlugin, public MessageThreadCarrier::Client
{
public:
    /** Work the audio thread hands to the message thread (bits of requestOnMessageThread). */
    enum CarriedWork : juce::uint32
    {
        carryFocus = 1u << 0,
        carryChange = 1u << 1,
        carryClear = 1u << 2,
        carryRefreshMode = 1u << 3,
        carrySyncLockEnabling = 1u << 4,
        carryRecordRoom = 1u << 5,
        carryStackRoom = 1u << 6,
        carryLoopRecorder = 1u << 7,
        carryCacheRoom = 1u << 8,
        /** Cue c's parameter sends its change message: carryFirstCueChange << c. */
        carryFirstCueChange = 1u << 9
    };
    /** Seconds of recording room reserved before a recording or a stack on an empty clip. */
    static constexpr double recordRoomSeconds = 60.0;

    /** Indexes of the 34 parameters, in table order. */
    enum ParameterIndex
    {
        launchIndex = 0,
        recordIndex,
        playIndex,
        stopIndex,
        stackIndex,
        clearIndex,
        firstCueIndex,
        volumeIndex = firstCueIndex + 8,
        panIndex,
        muteIndex,
        soloIndex,
        stackDecayIndex,
        attackIndex,
        decayIndex,
        sustainIndex,
        releaseIndex,
        tempoIndex,
        pitchIndex,
        speedIndex,
        freqIndex,
        syncedLengthIndex,
        sliceTriggerIndex,
        sliceLengthIndex,
        sliceOffsetIndex,
        resyncIndex,
        syncPositionIndex,
        syncLockIndex,
        numParameters
    };

    /** Play modes (playMode). */
    enum PlayMode
    {
        loopMode = 0,
        sampleMode = 1,
        drumMode = 2,
        trackMode = 3
    };

    /** Launch states (launchState). */
    enum LaunchState
    {
        emptyState = 0,
        loadedState = 1,
        oneShotState = 2,
        loopingState = 3,
        trackState = 4,
        recordingState = 5,
        stackingState = 6,
        changingState = 7,
        waitingState = 8
    };

    /** Rows of the player's own parameters; the rows of linked copies carry only the name. */
    static const ParameterSpec parameterTable[numParameters];
    /** A clip longer than this is a track. */
    static constexpr double trackSeconds = 60.0;

    SamplePlayer();
    ~SamplePlayer() override;

    //==============================================================================
    // Audio thread

    void prepareToPlay_internal (double sampleRate, int blockSize) override;
    /** Renders one block into audioNode.buffer; block carries the live input. */
    void processBlock_internal (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi) noexcept override;
    /** Whether the player sounds; ends finished playback. Any thread. */
    bool isPlaying() noexcept;
    /** The tempo ratio that fits the clip to the master clock. Any thread. */
    double calculateSyncTempo() noexcept;
    /** Recomputes the shifter's slipPosition from the master clock. */
    void resetSlipPosToMaster() noexcept;
    /** Aligns the player with the master clock; refused while a resync runs. Any thread. */
    void resync() noexcept;
    /** Asks the next block to resync: resync moves the stretcher, which only the blocks may
        touch while they run. Any thread. */
    void requestResync() noexcept { resyncRequested.store (true); }
    /** Adds the output to the linked deck's buffer, or to mainBlock without a deck. */
    void mixOutput (juce::AudioBuffer<float>& mainBlock) noexcept;
    /** Stops playback and stacking at once and releases the envelope ("Stop"). */
    void stop() noexcept;
    /** A change of "Record" to value. */
    void recordPressed (float value) noexcept;
    /** Starts recording a new clip; without reserved room the start is carried over and
        happens in the next block. */
    void recordNewClip() noexcept;
    /** Ends a recording; a looping one is handed to the loop recorder. */
    void stopRecording() noexcept;
    /** Turns stacking (overdub) on or off; refused while the clip loads. */
    void setStacking (bool on) noexcept;
    /** Carries bits' work to the message thread, to run after the caller's work. Any thread. */
    void deferToMessageThread (juce::uint32 bits) noexcept { carryLater (bits); }
    /** Runs bits' work now on the message thread, or carries it there from another thread. */
    void requestOnMessageThread (juce::uint32 bits) noexcept;
    /** Samples per bar at the device rate and the master tempo, with the fallbacks. */
    double getSamplesPerBar() const noexcept;
    /** The clip's sample count; 0 while it loads. */
    int getClipLength() const noexcept;
    /** The clip is longer than a minute at the device rate. */
    bool isTrack() const noexcept;
    bool isLooping() const noexcept { return shifter.loopingParam.getPlainValue() != 0.0f; }

    //==============================================================================
    // Message thread

    const juce::String getName() const override { return "Sample Player"; }
    void releaseResources() override {}
    bool hasEditor() const override { return true; }
    void* getPlatformSpecificData() override { return nullptr; }
    /** The host's "Transport" panel from the installed control factory, else JUCE's generic
        parameter editor. */
    juce::Component* createNativeUI() override;
    void valueChanged (juce::Value&) override {}
    bool isLoading() override;
    /** Stores the play head and hands it to every slot of the effects host. */
    void setPlayHead (juce::AudioPlayHead* newPlayHead) override;
    /** Reacts to the loop recorder and the clip; other sources go to the base. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    /** Reserves recordRoomSeconds of clip (and its waveform cache) for recording. */
    void reserveRecordingRoom();

    /** Stores index; the effects host's display name follows it. */
    void setIndex (int newIndex);
    /** Starts playback at startSample (-1: the first cue point). */
    void play (int startSample, float = 0.0f, bool = false);
    void setLooping (bool on);
    void toggleMode();
    void refreshMode();
    /** Unloads the player. */
    void clear();
    /** Steers "Freq" so that the read position reaches targetSample in a quarter of a
        second; a target further than 32 such speeds away is jumped to. Message thread or
        the waveform view's timer. */
    void adjustFreqToGetTo (int targetSample);
    /** Makes the player the focused one; from another thread it is carried over. */
    void focus();
    /** The pad colour of the player, from the look-and-feel's base (10000) and surface
        (10001) colours (black where they are not defined). */
    juce::Colour getStateColour();
    /** Whether the player holds audio. */
    bool isLoaded() const noexcept;

    //==============================================================================
    // Message thread: loading audio and store assets

    /** Loads file into the clip (nothing for an empty path or the file already loaded); a
        file of another name first clears the player. */
    void loadAudio (juce::File file) override;
    /** Downloads url into the downloads folder under name (empty: the URL's path) and loads
        the result. A name or path that would leave the folder, or a second download while one
        runs, is refused with a message. The flag has no effect. */
    void downloadFile (juce::URL url, bool = false, juce::String name = {});
    /** After the clip has loaded: its tags and length into the meta tree, the tempo guess,
        the loop length, sync lock, the mode and a pending play. */
    void loadClipFinished();
    /** Asks the web service for the loaded clip's store data. The flag has no effect. */
    void refreshClipMeta (bool = false);
    /** True unless the loaded clip is a store preview ("..._p"). */
    bool isPresetOwned() override;
    /** Records ownership; an owned preview fetches its full-quality file. */
    void setPresetOwned (bool owned) override;
    /** An administrator's upload of the loaded clip to the store. */
    void uploadAssets (juce::String pack, bool blocking) override;
    /** Starts an offline render of the current source at "Tempo", pitched by "Speed" plus
        "Pitch"; the player takes the result over when it is done. The flag has no effect. */
    void renderToNewBuffer (bool = false);

    //==============================================================================
    // Message thread: the load menu

    /** Ids of the load menu's fixed entries and of its library items. */
    enum LoadMenuId
    {
        openFileMenuId = 217,
        scanForAudioMenuId = 219,
        browseOnlineMenuId = 220,
        folderUploadMenuId = 223,
        firstLibraryMenuId = 10000,
        lastLibraryMenuId = 19999
    };
    /** The files "Open File" offers: every format the loader reads by its extension. */
    static constexpr const char* openFilePatterns = "*.wav;*.aif;*.aiff;*.flac;*.mp3";
    /** The load menu: the library's "Samples" and "Tracks" grouped by artist (the trees are
        sorted by artist and items without a "UID" get one; items whose id lies outside the
        library range are left out), a separator, "Open File", "Scan for Audio" and "Browse
        Online". */
    juce::PopupMenu getLoadMenu();
    /** Performs the load-menu entry id; 0 or less and unknown ids do nothing. */
    void loadMenuCallback (int id);
    /** Loads file when it is an existing regular file that a basic audio format opens;
        otherwise shows a message, leaves the player as it was and returns false. */
    bool loadCheckedAudio (const juce::File& file);
    /** The running folder uploader, or null. */
    ScannerPresetUploader* getUploader() const noexcept { return uploader.get(); }
    /** Sends a change message when the user asks to buy the loaded store preview. */
    juce::ChangeBroadcaster purchaseRequest;

    /** Writes the player into the "samplePlayer" child of tree; an unsaved recording is first
        written below the media folder. */
    void saveScene (juce::ValueTree tree) override;
    /** Restores the player from the "samplePlayer" child of tree and starts its clip load. */
    void loadScene (juce::ValueTree tree) override;
    /** Writes the MIDI map into the "samplePlayer" + index child of the settings tree. */
    void saveMidiMap (juce::ValueTree settings);
    /** Restores the MIDI map from there. */
    void loadMidiMap (juce::ValueTree settings);

    /** Start playing once the clip has loaded (cleared when used). Message thread. */
    bool playWhenLoaded = false;
    /** The offline tempo and pitch renderer. */
    std::unique_ptr<ShiftRenderer> renderer;

    /** The linked parameter object at index (never null for 0 .. 33). */
    MidiParam& parameter (int which) noexcept { return *params[(size_t)which]; }

    //==============================================================================
    juce::SharedResourcePointer<gl::SharedTransport> transport;
    /** The shared library, taken at construction (the first player creates it); the scene
        writer copies the player's settings onto its clip's item. Message thread. */
    LibraryManager* const library;
    BPMShifter shifter;
    /** The deck that drives the player; null when unlinked. Any thread reads it. */
    std::atomic<SamplePlayerDeck*> linkedDeck{nullptr};
    std::unique_ptr<AudioClip> clip;
    std::unique_ptr<LoopRecordHelper> loopRecorder;
    ADSR_Generator envelope;
    /** The loop's in and out points as fractions of the clip length. */
    std::unique_ptr<MidiParam> loopIn, loopOut;
    /** Eight cue positions as fractions of the clip length; negative = unset. The audio thread
        reads them for the cue triggers and sets an unset one on a press; the views and the
        deck set and clear them on the message thread. */
    std::array<std::atomic<float>, 8> cuePoints{{0.0f, 0.25f, 0.5f, 0.75f, -1.0f, -1.0f, -1.0f, -1.0f}};
    /** The sample a start from the first cue takes in a clip of length samples: an unset cue
        counts as the clip's start. Any thread. */
    float firstCueStart (int length) const noexcept;
    /** The eight cue points as read now. Any thread. */
    std::array<float, 8> getCuePoints() const noexcept
    {
        std::array<float, 8> values{};
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = cuePoints[i].load();
        return values;
    }

    std::atomic<int> index{0};
    std::atomic<int> playMode{sampleMode};
    std::atomic<int> launchState{emptyState};
    std::atomic<int> entranceType{1};
    std::atomic<bool> soloEntranceType{false};
    std::atomic<int> tempoEntranceType{0};
    std::atomic<bool> launchActive{false};
    std::atomic<bool> launchRequested{false};
    std::atomic<bool> recording{false};
    std::atomic<bool> stacking{false};
    std::atomic<bool> stopAtBarPending{false};
    std::atomic<bool> stackPending{false};
    /** Samples of clip buffer reserved for recording (message thread writes). */
    std::atomic<int> recordRoom{0};
    /** Entries of the clip's waveform cache reserved for the audio thread's rebuilds. */
    std::atomic<int> cacheRoom{0};
    int recordStartPhase = 0;
    float stackFade = 0.0f;
    /** Set while the mouse holds the waveform (scrubbing). */
    std::atomic<bool> waveformHeld{false};
    /** The play position (the record position while recording) and the last speed of the
        latest block, for the views; the audio thread writes them. */
    std::atomic<float> viewPosition{0.0f}, viewSpeed{0.0f};
    /** The clip's own tempo; the analysis thread writes it, the audio thread reads it. */
    std::atomic<double> clipTempo{120.0};
    float startSpeed = 1.0f;
    float targetSpeed = 1.0f;
    float velocityGain = 1.0f;
    /** Where a slice repeat returns to; -1 while none is engaged. Audio thread. */
    float sliceStart = -1.0f;
    /** Millisecond counter of the last transport press; a press within 300 ms of it is a
        double press. Audio thread. */
    juce::uint32 lastPressTime = 0;

    std::unique_ptr<SamplePlayerMidiAdaptor> midiAdaptor;
    /** The player's effects host, held in the processor's effects-host slot. */
    SamplePlayerEffectsHost* playerEffectsHost = nullptr;
    /** The shared "focused item"; focus points it at the player's effects host. */
    juce::ReferenceCountedObjectPtr<EffectsReferencer> focusedItem;
    /** The manager of the decks the player may be linked to (not owned; set by the owner,
        may be null). Message thread. */
    TurntableManager* deckManager = nullptr;
    /** The clip's tempo and beat analysis; declared after the clip it reads, so it ends first. */
    std::unique_ptr<TrackAnalyzer> analyser;

private:
    void handleCarriedWork (juce::uint32 bits) override;
    /** On the message thread and outside an audio block. */
    static bool onMessageThread() noexcept;

    void buildParameters();
    /** The colours and icons of "Record", "Play", "Stop" and "Stack", from the installed
        look-and-feel (none without the program's). */
    void applyTransportLooks();
    /** The bar grid of the block: samples per bar and position in bar. */
    void barGrid (const juce::AudioPlayHead::CurrentPositionInfo& info, double& samplesPerBar,
                  double& positionInBar) const noexcept;
    void buildSpeeds (int n) noexcept;
    void renderClip (int n) noexcept;
    void followTempo() noexcept;
    void applyStandstillFade (int n) noexcept;
    void updateLaunchState() noexcept;
    void recordingPass (const juce::AudioBuffer<float>& input, int n) noexcept;
    /** The block's presses of "Play" and "Launch", then of the cues; returns whether a
        release was requested and not cancelled. */
    bool handleTransportEvents() noexcept;
    bool handleCueEvents (bool releaseRequested) noexcept;
    void applyVelocity() noexcept;
    /** While "Slice Trigger" is on, returns to sliceStart every "Slice Length" bars of the
        clip's guessed tempo. */
    void repeatSlice (int n) noexcept;
    /** The clip's tempo guessed as one bar of four beats, folded into 80 .. 200 (0 for a
        track, 120 when it cannot be formed). */
    double guessClipTempo() const noexcept;
    void stopAtOutPoint (int n, double samplesPerBar, double speedFactor) noexcept;
    void applyRelease() noexcept;
    void stackingPass (const juce::AudioBuffer<float>& input) noexcept;
    /** Rebuilds part of the clip's waveform cache when its storage suffices; otherwise the
        message thread is asked to reserve it and this region is skipped. */
    void rebuildCacheRegion (int start, int count) noexcept;
    /** Starts the loop at the current bar phase after the loop recorder has finished. */
    void takeFinishedLoop();
    void triggerEnvelope() noexcept;
    void releaseEnvelope() noexcept;
    void resetEnvelope() noexcept;
    static void setIfDifferent (MidiParam& p, float value);
    /** The meta properties of the file a reader has opened: names, tags, length, loop tags. */
    void writeFileMeta (const juce::File& file, juce::AudioFormatReader& reader);
    /** Takes a finished offline render over as the clip. */
    void takeRender();
    /** Adopts the web service's clip answers that match the asset. */
    void takeClipInfoAnswers();
    /** A downloader completion: a preset is applied, audio is loaded. */
    void takeDownload();
    /** Writes a recording that has no file below the media folder under a free name. */
    void saveRecordingToMedia();

    /** The parameter array's entries; the processor owns them once registered. */
    std::array<MidiParam*, numParameters> params{};
    /** Per-sample speeds of the block; storage reserved in preparation. */
    std::vector<float> speedArray;
    /** The first steadyFillLength speeds hold the float with bits steadyFillBits, as the
        last steady block filled them. Audio thread. */
    int steadyFillLength = 0;
    juce::uint32 steadyFillBits = 0;
    int numSpeeds = 0;
    std::atomic<bool> resyncRunning{false};
    /** Set by requestResync, taken by the next block. */
    std::atomic<bool> resyncRequested{false};
    /** A recording or stack start waits for the room the message thread reserves. */
    std::atomic<bool> recordStartPending{false}, stackStartPending{false};
    /** The block's MIDI for the channel strip and the chain, and their discarded output;
        storage reserved in preparation. */
    juce::MidiBuffer midiCopy, midiDiscard;
    /** The presses taken from the parameters' real-time points in one block. */
    static constexpr int maxPressesPerBlock = 2 * ParameterValueObject::pointRingCapacity;
    std::array<RealTimeCurve, maxPressesPerBlock> presses{};
    /** realTimePointsAdded at the block's last taking of presses, and whether this block
        takes them: when nothing was added since and the last taking left none behind, the
        parameters hold no points and are not asked. Audio thread. */
    juce::uint64 pointsSeen = 0;
    bool pointsLeftBehind = true;
    bool takingPresses = true;
    /** The last "Open File" dialog, kept until the next. */
    std::unique_ptr<juce::FileChooser> loadChooser;
    /** The folder uploader of id 223; at most one per player, stopped with the player. */
    std::unique_ptr<ScannerPresetUploader> uploader;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SamplePlayer)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SamplePlayer)
};
