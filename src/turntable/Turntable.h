#pragma once

#include "core/InternalPlugin.h"
#include "core/ParameterRow.h"
#include "realtime/MessageThreadCarrier.h"
#include "sampler/SamplePlayerDeck.h"
#include "turntable/SpeedHistory.h"
#include "turntable/VinylAdaptor.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

class SamplePlayer;
class ScratchableStream;
class TurntableEffectsHost;
class TurntableManager;
class TurntableMidiAdaptor;

/** One deck: a virtual platter whose motion (motor, mouse, scratch strip or learnt control)
    becomes a per-sample speed that drives the sample players linked to it, with pitch, sync,
    slip mode, loop roll, slices, cue forwarding to its current player, its own effects chain
    and channel strip, and the crossfade gain of its manager.

    Threads: construction, the settings and scene hooks, setMouseScratching, updateArray and
    the carried work on the message thread. calculateCurrentFreq, addToCurrentAudio,
    processVinylControl and the block hook run on the audio thread (noexcept, allocation-free);
    what they ask of the message thread (resyncs, cue forwarding) travels through the carrier. */
class Turntable : public InternalPlugin, public SamplePlayerDeck, public MessageThreadCarrier::Client
{
public:
    /** Indexes of the 43 parameters, in table order. */
    enum ParameterIndex
    {
        playIndex = 0,
        stopIndex,
        syncTriggerIndex,
        slipModeIndex,
        ffIndex,
        rewIndex,
        playSpeedIndex,
        touchIndex,
        freqTargetIndex,
        useTicksIndex,
        tickForwardIndex,
        tickBackIndex,
        tempoShiftIndex,
        pitchShiftIndex,
        firstCueIndex,
        firstClearCueIndex = firstCueIndex + 8,
        sliceTriggerIndex = firstClearCueIndex + 8,
        sliceLengthIndex,
        sliceOffsetIndex,
        firstSliceIndex,
        sensitivityIndex = firstSliceIndex + 8,
        frictionIndex,
        numParameters
    };

    /** Work the audio thread hands to the message thread. */
    enum CarriedWork : juce::uint32
    {
        carrySync = 1u << 0,
        carryCues = 1u << 1
    };

    static const ParameterSpec parameterTable[numParameters];
    /** Players a deck drives at most (the loop roll keeps a position for each). */
    static constexpr int numPlayers = 16;
    /** A speed is kept in the history every this many samples. */
    static constexpr int speedHistoryStep = 32;
    /** The share of the gap to its target the deck closes per block at "Friction" 0 (at 1
        it closes all of it). */
    static constexpr float minimumFollow = 0.02f;

    Turntable();
    ~Turntable() override;

    //==============================================================================
    // Audio thread

    void prepareToPlay_internal (double sampleRate, int maxBlock) override;
    /** The deck's frame hook on its own buffer: its MIDI, effects chain, volume times
        crossfade gain per sample, then pan and mute. */
    void processBlock_internal (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi) noexcept override;
    /** The block's motion: speeds, history, bar phase, loop roll, slices, and the play points
        and requests they give. */
    void calculateCurrentFreq (int numSamples, juce::MidiBuffer& midi) noexcept;
    /** Adds audio's first two channels to the deck's buffer of the block. */
    void addToCurrentAudio (const juce::AudioBuffer<float>& audio) noexcept;
    /** Timecode and platter control of the block, before the deck's motion is computed:
        with vinyl on, the decoded speed becomes the deck's speed one to one (also written
        into "freqTarget" for the views) and "Touch" follows the record (on while it is down);
        then the MIDI platter's learn and ticks on midi. block holds the device input. */
    void processVinylControl (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi) noexcept;
    /** Writes the plain value x into parameter index without telling the host, and only
        when it differs. */
    void writePlainFromAudio (int index, float x) noexcept;
    /** Per-sample linear gains of the block's "Volume" (valid until the next call). */
    const float* buildVolumeCurve (int numSamples) noexcept;

    const float* getBlockSpeeds (int& count) const noexcept override;
    float* getBlockSpeedsForWriting (int& count) noexcept override;
    bool isTouched() const noexcept override;
    float getFriction() const noexcept override;
    juce::AudioBuffer<float>& getDeckBuffer() noexcept override { return deckNode.buffer; }
    /** The deck's place in its manager's list (-1 when absent, 0 without a manager). */
    int getDeckIndex() const noexcept override;

    //==============================================================================
    // Message thread

    const juce::String getName() const override { return "Turntable"; }
    juce::Component* createNativeUI() override { return nullptr; }
    /** Stores the play head and hands it to every slot of the deck's chain. */
    void setPlayHead (juce::AudioPlayHead* newPlayHead) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    /** Makes player the current one and sends the change message. */
    void makeCurrentPlayer (SamplePlayer& player) override;
    /** Marks the deck as mouse-scratched (with "Touch") and brackets "freqTarget" in a
        gesture while it is. */
    void setMouseScratching (bool on);
    bool isMouseScratching() const noexcept { return mouseScratching.load(); }
    /** Refills levelArray with width levels 0 .. 1 over zoomBars bars around the linked,
        playing players' positions. */
    void updateArray (int width, float zoomBars);
    /** Loads file into the first player of the list that is linked to the deck and not
        loaded, links it again, makes it the deck's current player and, with playWhenLoaded,
        starts it once loaded. A path that is empty, missing, a folder or not a readable audio
        file loads nothing and is reported to the user; without such a player nothing happens. */
    void addAudio (juce::File& file, bool playWhenLoaded);

    /** The deck's parameters, strip and chain into or from scene. */
    void saveScene (juce::ValueTree scene) override;
    void loadScene (juce::ValueTree scene) override;
    /** The deck's MIDI maps, settings, "midiTouchMode" and its MIDI platter's settings into
        or from node. */
    void saveDeckSettings (juce::ValueTree node);
    void loadDeckSettings (juce::ValueTree node);

    MidiParam& parameter (int index) noexcept { return *params.getUnchecked (index); }
    /** A copy of the speed history, oldest first; out has room for SpeedHistory::capacity. */
    int copySpeedHistory (float* out) const noexcept { return speedHistory.copyTo (out); }

    //==============================================================================
    juce::SharedResourcePointer<gl::SharedTransport> transport;
    /** The deck's channel strip; its buffer is the deck's buffer of the block. */
    AudioNode deckNode;
    /** The deck's current speed, written every block (1 = normal forward play). */
    std::unique_ptr<MidiParam> freqShift;
    std::unique_ptr<TurntableEffectsHost> deckEffectsHost;
    /** The manager that lists the deck (may be none). */
    TurntableManager* manager = nullptr;
    /** The shared library, taken at construction: a folder dropped on the deck is scanned
        into it, a dropped web address downloaded into it. Message thread. */
    LibraryManager* const library;
    /** The players the deck may drive (those linked to it); set before blocks run. */
    juce::Array<SamplePlayer*> players;
    std::atomic<SamplePlayer*> currentPlayer{nullptr};
    /** The live input the deck scratches (may be none). */
    std::atomic<ScratchableStream*> scratchSource{nullptr};
    /** The timecode vinyl input. */
    VinylAdaptor vinyl;
    /** The MIDI platter. */
    std::unique_ptr<TurntableMidiAdaptor> midiAdaptor;
    /** 1 Position (ticks on parameters 10 and 11), 0 Velocity (speed on "freqTarget"). */
    std::atomic<int> midiTouchMode{0};
    /** Fraction of the current bar travelled. */
    std::atomic<float> barPhase{0.0f};
    /** 0 while the roll is off, else "Slice Length" in samples. */
    std::atomic<float> sliceLength{0.0f};
    /** Distance since the roll engaged, modulo the slice length. */
    std::atomic<float> sliceOffset{0.0f};
    /** The levels updateArray fills. Message thread. */
    juce::Array<float> levelArray;

private:
    void handleCarriedWork (juce::uint32 bits) override;
    void buildParameters();
    /** Whether player is listed here, linked to this deck, loaded and playing. */
    bool drives (SamplePlayer& player) const noexcept;
    double samplesPerBar() const noexcept;
    void followTarget (int n) noexcept;
    void rollLoop (int n, double barSamples) noexcept;
    void jumpToSlices (double barSamples) noexcept;
    void takeCuePresses() noexcept;
    /** Resyncs every linked player and takes the master's bar phase. */
    void resyncToMaster();

    std::vector<float> speeds;
    int numSpeeds = 0;
    float currentSpeed = 0.0f;
    SpeedHistory speedHistory;
    std::vector<float> volumeGains;
    /** Pan and mute gains at the end of the last block. */
    float stripGains[2]{0.0f, 0.0f};
    juce::MidiBuffer midiCopy, midiDiscard;
    std::atomic<bool> mouseScratching{false};
    bool scratchGestureOpen = false;
    /** Audio thread: whether the last processVinylControl decoded vinyl, and its speed. */
    bool vinylDriving = false;
    float vinylSpeed = 0.0f;

    // Edges and the loop roll: audio thread.
    float lastSync = 0.0f, lastTouch = 0.0f, lastSliceTrigger = 0.0f;
    std::array<float, 8> lastSlices{};
    bool rolling = false;
    double rollDistance = 0.0;
    std::array<float, numPlayers> rollStarts{};

    /** Cue values waiting for the current player: bit c pressed, bit 8 + c released; clear
        presses in clearBits. */
    std::atomic<juce::uint32> cueBits{0}, clearBits{0};
    std::array<std::atomic<float>, 8> cueValues{};
    std::array<RealTimeCurve, 2 * ParameterValueObject::pointRingCapacity> presses{};

    JUCE_DECLARE_WEAK_REFERENCEABLE (Turntable)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Turntable)
};
