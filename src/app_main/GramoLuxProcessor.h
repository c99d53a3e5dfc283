#pragma once

#include "app_main/GramoLuxUI.h"
#include "app_main/PluginManager.h"
#include "core/AudioNode.h"
#include "core/InternalPlugin.h"
#include "core/ParameterRow.h"
#include "realtime/MessageThreadCarrier.h"
#include "sampler/SamplePlayer.h"
#include "sampler/ScratchableStream.h"
#include "turntable/TurntableManager.h"

#include <atomic>
#include <memory>

class AudioPlayer;

/** The application's one audio processor: it owns the two decks with their crossfader, the
    sixteen sample players and the live scratch stream, and mixes them each block. The decks
    read their timecode vinyl from the input, the block is then cleared and serves as the
    output bus: the players render into their decks (unlinked players into a sum of their
    own), the live input joins deck 1 while live scratching is on, the crossfaded decks, the
    unlinked players and the preview player are summed, metered and soft-clipped.

    Threads: construction, destruction, setPlayHead, the settings, scene and change hooks on
    the message thread; prepareToPlay_internal before blocks run; processBlock_internal on the
    audio thread (allocation-free, no lock, no message: the "Scratch" gesture travels through
    the carrier). */
class GramoLuxProcessor : public InternalPlugin, public MessageThreadCarrier::Client
{
public:
    /** Indexes of the processor's seven parameters, each a named link to another's value. */
    enum ParameterIndex
    {
        crossfadeIndex = 0,
        scratchIndex,
        firstPlayIndex,
        numParameters = firstPlayIndex + 5
    };

    /** The parameters' names and the ranges their shared values are given ("Scratch" and the
        "Play" rows); the crossfader keeps its own. */
    static const ParameterSpec parameterTable[numParameters];
    static constexpr int numPlayers = 16;
    static constexpr int numDecks = 2;
    /** Bytes reserved for each MIDI copy; events past it are not copied. */
    static constexpr int midiCopyBytes = 8192;

    GramoLuxProcessor();
    ~GramoLuxProcessor() override;

    //==============================================================================
    // Audio thread

    void prepareToPlay_internal (double sampleRate, int maxBlock) override;
    void processBlock_internal (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi) noexcept override;
    /** The enable and dry/wet ramp, then the soft clip of every channel; the processor's own
        channel strip is not applied, so the output stays within +-1. */
    void finishMainBlock (juce::AudioBuffer<float>& block) noexcept override;
    /** The output curve: 1.5 x - 0.5 x^3 inside +-1, the sign outside, 0 for NaN. */
    static float softClip (float x) noexcept;

    //==============================================================================
    // Message thread

    const juce::String getName() const override { return "Gramo Lux"; }
    void releaseResources() override {}
    /** A new GramoLuxUI for this processor (the caller owns it). */
    GramoLuxUI* createNativeUI() override;
    /** The editor frame around createNativeUI's component, with "Vinyl In" and "Midi Control"
        in its toolbar, after the colour scheme is rebuilt from sea green at brightness 0.12.
        The first editor of the process also queues the usage ping. */
    juce::AudioProcessorEditor* createEditor() override;
    /** Deck 1's timecode and platter view (message thread; the caller owns it). */
    juce::Component* getDebugView() override;
    /** Stores the play head and hands it to both decks, every player and the live stream. */
    void setPlayHead (juce::AudioPlayHead* newPlayHead) override;
    /** At least one input and one output bus, each main bus of 2 to 4 channels. */
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    /** "Vinyl 1-L", "Vinyl 1-R", "Vinyl 2-L", "Vinyl 2-R"; "none" for any other index. */
    const juce::String getInputChannelName (int channelIndex) const override;
    /** index + 1. */
    const juce::String getOutputChannelName (int channelIndex) const override;
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE

    /** Loads file into the first player that holds nothing and focuses it; with every player
        loaded only says "No Empty Players". */
    void loadAudio (juce::File file) override;
    /** The base's settings, the decks' "ttManager", "liveScratch", the deck links of the
        players by index (i mod 8: 0-2 deck 1, 5-7 deck 2, 3-4 unchanged) and the players'
        MIDI maps. */
    void loadSettings() override;
    void saveSettings() override;
    /** Every player from "Sampler" + index (created empty when missing), linked to deck 2
        when index & 4, else deck 1; then the decks' scene. */
    void loadScene (juce::ValueTree scene) override;
    void saveScene (juce::ValueTree scene) override;
    /** The base's reaction only: a player's change buys nothing. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    /** "owned" makes every player's preset owned; other properties are ignored. */
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    MidiParam& parameter (int index) noexcept { return *params.getUnchecked (index); }
    Turntable& deck (int index) noexcept { return *deckManager->decks.getUnchecked (index); }
    SamplePlayer& player (int index) noexcept { return *players.getUnchecked (index); }
    /** Live scratching on (a setting of the processor settings file). Any thread. */
    bool isLiveScratchOn() const noexcept { return liveScratch.load(); }
    void setLiveScratch (bool on) noexcept { liveScratch = on; }
    /** How often the processor was prepared. Any thread. */
    int getTimesPrepared() const noexcept { return timesPrepared.load(); }

    //==============================================================================
    // Members, in construction order

    /** The final mix's channel strip: it meters the mix before the soft clip. */
    AudioNode outputNode;
    ScratchableStream liveScratchStream;
    std::unique_ptr<TurntableManager> deckManager;
    /** Answers the plug-in commands first while the processor exists. */
    std::unique_ptr<PluginManager> pluginManager;
    juce::OwnedArray<SamplePlayer> players;

private:
    enum CarriedWork : juce::uint32
    {
        carryScratchGesture = 1u << 0
    };

    void handleCarriedWork (juce::uint32 bits) override;
    void buildParameters();
    /** Links player index to deck (none when the deck is missing). */
    void linkPlayer (int index, int deckIndex) noexcept;
    /** Each deck whose current player is not linked to it takes the first player linked to
        it (a deck without one keeps its current player). */
    void showLinkedPlayers();
    /** to becomes a copy of from, within the bytes reserved for it. */
    static void copyMidi (const juce::MidiBuffer& from, juce::MidiBuffer& to) noexcept;

    std::atomic<bool> liveScratch{false};
    /** loadSettings has run: only then does destruction write the settings file. */
    bool settingsRead = false;
    /** The shared preview player, taken at construction. */
    AudioPlayer* const previewPlayer;

    // Audio thread, sized in preparation.
    juce::AudioBuffer<float> playerBuffer;
    /** Sum of the unlinked players' outputs. */
    juce::AudioBuffer<float> unlinkedSum;
    /** Copy of the block's channels 2 and 3 (the live input) before the block is cleared. */
    juce::AudioBuffer<float> liveInput;
    juce::MidiBuffer midiCopy, midiDiscard;
    int preparedBlock = 0;
    std::atomic<int> timesPrepared{0};

    /** Deck 1's vinyl setting as the audio thread last saw it; the message thread brackets
        "Scratch" in a gesture while it is on. */
    std::atomic<bool> scratchGestureWanted{false};
    bool scratchGestureOpen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GramoLuxProcessor)
};
