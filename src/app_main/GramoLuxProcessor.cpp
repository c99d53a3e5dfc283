/*
 * Runs a two-deck turntable application as one audio processor: vinyl control and optional live
 * input go in, a crossfaded stereo mix comes out. The constructor wires sixteen players, two decks
 * and the live stream together with plain pointers, so the destructor has to undo those links in a
 * fixed order. Preparation sizes the buffers that the block callback reuses, and the first
 * preparation also loads the settings. Each block reads the vinyl input before clearing it, then
 * renders players, decks and preview into the same memory. Settings and scenes both assign players
 * to decks, but by different index rules.
 */
#include "GramoLuxProcessor.h"

#include "frame/AP_Editor.h"
#include "shared/AudioPlayer.h"
#include "shared/PluginWindow.h"
#include "globals/UserMessage.h"
#include "online/API_Adaptor.h"
#include "online/ServiceRequest.h"
#include "realtime/SoftClip.h"
#include "turntable/TurntableDebugView.h"
#include "style/Style.h"

#include <cmath>

namespace
{
/** Each MIDI event takes its sample position, its size and its bytes in a MidiBuffer. */
constexpr int midiEventHeaderBytes = (int)(sizeof (juce::int32) + sizeof (juce::uint16));
} // namespace

// The row order must match ParameterIndex, because buildParameters pairs row i with source i and
// later code fetches parameters by that index. The crossfader row gives only a name, since its
// range is left alone.
const ParameterSpec GramoLuxProcessor::parameterTable[numParameters] = {
    {"Crossfade"},
    {"Scratch", "", -16.0f, 16.0f, 0.33f},
    {"Play 1", "", 0.0f, 1.0f},
    {"Play 2", "", 0.0f, 1.0f},
    {"Play 3", "", 0.0f, 1.0f},
    {"Play 4", "", 0.0f, 1.0f},
    {"Play 5", "", 0.0f, 1.0f},
};

GramoLuxProcessor::GramoLuxProcessor()
    : InternalPlugin (BusesProperties()
                          .withInput ("Vinyl In", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Out", juce::AudioChannelSet::stereo(), true)
                          .withInput ("Live In", juce::AudioChannelSet::stereo(), true)),
      deckManager (std::make_unique<TurntableManager>()), pluginManager (std::make_unique<PluginManager>()),
      previewPlayer (sharedData->getPreviewPlayer())
{
    {
        // Provisional values, which prepareToPlay_internal replaces with the actual rate and block
        // size.
        juce::AudioDeviceManager::AudioDeviceSetup setup;
        setup.sampleRate = 44100.0;
        setup.bufferSize = 512;
        sharedData->setDeviceSetup (setup);
    }
    addMidiCallbacks();
    pluginType = mainProcessorType;

    // Players come before the decks and parameters here because buildParameters takes pointers to
    // the parameters of both.
    for (int i = 0; i < numPlayers; ++i)
    {
        auto* p = players.add (new SamplePlayer());
        p->focusedItem = deckManager->focusedItem;
        p->deckManager = deckManager.get();
        p->setIndex (i);
        p->addChangeListener (this);
        deckManager->players.add (p);
    }
    deckManager->createTurntables (numDecks);
    // The deck keeps a plain pointer to the stream. The stream is declared before deckManager and
    // the destructor resets deckManager itself, so the pointer stays valid for the deck's whole
    // life.
    deck (0).scratchSource = &liveScratchStream;

    usesPresetPacks = true;
    usesClips = true;
    buildParameters();
    initParams();

    for (auto* d : deckManager->decks)
    {
        // Emptying the list first means that no player can be registered twice with a deck. Both
        // decks start on player 0, until showLinkedPlayers finds them one that is linked to them.
        d->players.clear();
        for (auto* p : players)
            d->players.add (p);
        d->currentPlayer = players[0];
    }
    setCurrentProgramByName (defaultProgramName, true);
}

GramoLuxProcessor::~GramoLuxProcessor()
{
    PluginWindow::closeAllWindows();
    // A processor that never read its settings would overwrite the file with its defaults.
    if (settingsRead)
        saveSettings();
    // The decks forget the players before the players go, the last one first.
    for (auto* d : deckManager->decks)
    {
        d->players.clear();
        d->currentPlayer = nullptr;
    }
    deckManager->players.clear();
    // The players go while deckManager still exists, because each was given a pointer to it. The
    // change listener is taken off first, and remove() then deletes the player, as the array owns
    // it.
    for (int i = players.size(); --i >= 0;)
    {
        players[i]->removeChangeListener (this);
        players.remove (i);
    }
    // The stream outlives the decks as a member, so it must let go of deck 1 before reset()
    // destroys it.
    liveScratchStream.setDeck (nullptr);
    deckManager.reset();
}

// Collects one source parameter per table row, then adds a named MidiParam linked to each. It
// needs the decks and players to exist already. Only the first five of the sixteen players get a
// "Play" parameter: "Play 1" has index 2 and links to parameter 0 of player 0.
void GramoLuxProcessor::buildParameters()
{
    MidiParam* sources[numParameters]{};
    sources[crossfadeIndex] = &deckManager->parameter (TurntableManager::crossfadeIndex);
    sources[scratchIndex] = &deck (0).parameter (Turntable::freqTargetIndex);
    for (int i = 0; i < numParameters - firstPlayIndex; ++i)
        sources[firstPlayIndex + i] = &player (i).parameter (0);

    for (int i = 0; i < numParameters; ++i)
    {
        const auto& row = parameterTable[i];
        auto* p = addParam (new MidiParam (row.name, *sources[i]));
        if (i == scratchIndex)
        {
            // The symmetric skew bends both halves of the range alike around its centre, so 0.5
            // maps to 0. With skew 0.33, 0.75 has distance 0.5 from the centre, 0.5^(1/0.33) is
            // about 0.122, and the value is about 1.96 instead of 8.
            p->setQProps (UnQ,
                          juce::NormalisableRange<float> (row.minimum, row.maximum, 0.0f, row.skew, true), 0,
                          true);
        }
        else if (i >= firstPlayIndex)
        {
            if (i == firstPlayIndex)
                if (auto* v = p->getParamObject())
                    v->integerValues = true;
            p->setRange (row.minimum, row.maximum);
            p->MidiLearner::setName (row.name);
        }
    }
}

//==============================================================================
void GramoLuxProcessor::prepareToPlay_internal (double sampleRate, int maxBlock)
{
    ++timesPrepared;
    {
        juce::AudioDeviceManager::AudioDeviceSetup setup;
        setup.sampleRate = sampleRate;
        setup.bufferSize = maxBlock;
        sharedData->setDeviceSetup (setup);
    }
    isMainProcessor = true;
    // Done on the first preparation only. Another run would put the deck links and the live
    // scratch switch back to their stored or default values.
    if (!settingsLoaded)
    {
        settingsLoaded = true;
        loadSettings();
        sendChangeMessage();
    }

    previewPlayer->prepareToPlay (maxBlock, sampleRate);
    for (auto* d : deckManager->decks)
        d->prepareToPlay (sampleRate, maxBlock);
    for (auto* p : players)
        p->prepareToPlay (sampleRate, maxBlock);
    liveScratchStream.prepareToPlay (sampleRate, maxBlock);
    liveScratchStream.setDeck (&deck (0));

    // Deck 1 is switched on at every preparation, whatever the settings or scene left there.
    // updateValue is given a normalised value, hence the conversion, and the call is skipped when
    // the plain value is already 1.
    auto& enabled = deck (0).enabledParam;
    if (enabled.getParamObject() == nullptr || enabled.getPlainValue() != 1.0f)
        enabled.updateValue (enabled.convertTo0to1 (1.0f), true, 0.0);

    // The largest block size seen so far is kept. After preparing for 1024 and then 512 samples,
    // blocks of up to 1024 are still accepted.
    preparedBlock = juce::jmax (preparedBlock, maxBlock);
    for (auto* b : {&playerBuffer, &unlinkedSum, &liveInput})
    {
        // The first call allocates for the largest size, the second only shortens the visible
        // length and keeps that memory. The audio thread can then change the length without
        // allocating.
        b->setSize (2, preparedBlock, true, true, true);
        b->setSize (2, maxBlock, true, true, true);
        if (!b->hasBeenCleared())
            b->clear();
    }
    outputNode.buffer.setSize (2, preparedBlock, true, true, true);
    // Reserved here so that addEvent need not allocate on the audio thread; copyMidi stops before
    // this size is exceeded.
    midiCopy.ensureSize ((size_t)midiCopyBytes);
    midiDiscard.ensureSize ((size_t)midiCopyBytes);
}

// Counts the bytes each event will occupy and stops at the first one that would not fit, dropping
// it and all later ones. A three-byte note takes 6 + 3 = 9 bytes, so 910 notes (8190 bytes) fit
// and the 911th ends the copy.
void GramoLuxProcessor::copyMidi (const juce::MidiBuffer& from, juce::MidiBuffer& to) noexcept
{
    to.clear();
    int bytes = 0;
    for (const auto meta : from)
    {
        bytes += midiEventHeaderBytes + meta.numBytes;
        if (bytes > midiCopyBytes)
            break;
        to.addEvent (meta.data, meta.numBytes, meta.samplePosition);
    }
}

float GramoLuxProcessor::softClip (float x) noexcept
{
    return gl::softClip (x);
}

void GramoLuxProcessor::processBlock_internal (juce::AudioBuffer<float>& block,
                                               juce::MidiBuffer& midi) noexcept
{
    const int n = block.getNumSamples();
    // midiCopy is refilled before each later consumer too, so whatever one of them does to the
    // events cannot reach the next.
    copyMidi (midi, midiCopy);
    if (n > preparedBlock || block.getNumChannels() < 2)
    {
        block.clear(); // longer than prepared (the buffers cannot grow here), or no stereo output
        return;
    }
    // Within the prepared size; JUCE reallocates a growing buffer that keeps its content.
    if (playerBuffer.getNumSamples() != n)
        playerBuffer.setSize (2, n, false, true, true);

    // Player 0 stands for all of them: only its flag is compared, and a difference is written to
    // every player.
    if (armToRec != players.getUnchecked (0)->armToRec)
        for (auto* p : players)
            p->armToRec = armToRec;

    // The output node's MIDI output is not used. The buffer is emptied each block so that it
    // cannot pile up.
    midiDiscard.clear();
    outputNode.processMidi (midiCopy, midiDiscard);

    if (getSampleRate() <= 0.0)
        return;

    if (outputNode.buffer.getNumSamples() != n)
        outputNode.buffer.setSize (2, n, false, true, true);
    outputNode.calculateCurrentVolume();

    // Deck 1's vinyl control opens the "Scratch" gesture; the carrier brackets it.
    auto& deck1 = deck (0);
    const bool vinylOn = deck1.vinyl.enabled.load();
    if (vinylOn != scratchGestureWanted.load())
    {
        // The new state is stored before the work is handed over, so the message thread finds it
        // when it runs handleCarriedWork.
        scratchGestureWanted = vinylOn;
        carry (carryScratchGesture);
    }

    // The live input (channels 2 and 3) is kept before the block becomes the output bus.
    const bool live = liveScratch.load();
    const bool liveChannels = block.getNumChannels() >= 4;
    liveInput.setSize (2, n, false, true, true);
    if (live && liveChannels && !block.hasBeenCleared())
    {
        liveInput.copyFrom (0, 0, block, 2, 0, n);
        liveInput.copyFrom (1, 0, block, 3, 0, n);
    }
    else if (!liveInput.hasBeenCleared())
    {
        liveInput.clear();
    }

    // Both decks have to read their vinyl before the block is cleared below. They receive midi
    // itself rather than the copy, so any event they add shows up in the copies made afterwards.
    deck1.processVinylControl (block, midi);
    if (live && liveChannels)
    {
        // Deck 2 does not read the live pair while it is scratched.
        juce::AudioBuffer<float> vinylPair (block.getArrayOfWritePointers(), 2, n);
        deck (1).processVinylControl (vinylPair, midi);
    }
    else
    {
        deck (1).processVinylControl (block, midi);
    }

    // From here the block is the output bus. Without this the timecode signal would be heard in
    // the mix.
    if (!block.hasBeenCleared())
        block.clear();

    copyMidi (midi, midiCopy);
    deckManager->processBlock (block, midiCopy);

    unlinkedSum.setSize (2, n, false, true, true);
    unlinkedSum.clear();
    for (auto* p : players)
    {
        copyMidi (midi, midiCopy);
        // All players share this one buffer, so what the previous player left must be wiped first.
        if (!playerBuffer.hasBeenCleared())
            playerBuffer.clear();
        p->processBlock (playerBuffer, midiCopy);
        p->mixOutput (unlinkedSum);
    }

    if (live)
    {
        copyMidi (midi, midiCopy);
        liveScratchStream.processBlock (liveInput, midiCopy);
        // Has to come before mixTurntables, or the live signal would miss this block's deck 1 mix.
        deck1.addToCurrentAudio (liveInput);
    }

    copyMidi (midi, midiCopy);
    deckManager->mixTurntables (block, midiCopy);
    // The cleared flag still being set means that no player wrote to the sum, and the addition can
    // be skipped. These players are added after the crossfade, so the crossfader does not affect
    // them.
    if (!unlinkedSum.hasBeenCleared())
        for (int ch = 0; ch < 2; ++ch)
            block.addFrom (ch, 0, unlinkedSum, ch, 0, n);

    previewPlayer->getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 0, n));

    if (n > 0)
    {
        // The node gets a copy purely for metering; the block itself goes on unchanged. The
        // preview player ran before this, so the levels include it.
        for (int ch = 0; ch < 2; ++ch)
            outputNode.buffer.copyFrom (ch, 0, block, ch, 0, n);
        outputNode.calculateOutputLevels();
    }
}

void GramoLuxProcessor::finishMainBlock (juce::AudioBuffer<float>& block) noexcept
{
    // The master output has no channel strip of its own: the soft clip is its last stage.
    mixDryWet (block);
    const int n = block.getNumSamples();
    for (int ch = 0; ch < block.getNumChannels(); ++ch)
    {
        auto* x = block.getWritePointer (ch);
        for (int i = 0; i < n; ++i)
            x[i] = softClip (x[i]);
    }
}

// Acts on the latest wanted state, not on each change. If vinyl control goes on and off again
// before this runs, wanted equals open and nothing happens. The comparison also keeps begin and
// end strictly alternating.
void GramoLuxProcessor::handleCarriedWork (juce::uint32 bits)
{
    if ((bits & carryScratchGesture) == 0)
        return;
    const bool wanted = scratchGestureWanted.load();
    if (wanted == scratchGestureOpen)
        return;
    scratchGestureOpen = wanted;
    if (wanted)
        parameter (scratchIndex).beginGesture();
    else
        parameter (scratchIndex).endGesture();
}

//==============================================================================
GramoLuxUI* GramoLuxProcessor::createNativeUI()
{
    return new GramoLuxUI (this);
}

juce::AudioProcessorEditor* GramoLuxProcessor::createEditor()
{
    // The colours are rebuilt before the UI is created below. With a default look and feel of
    // another class this step is skipped.
    if (auto* sheet = dynamic_cast<StyleSheet*> (&juce::LookAndFeel::getDefaultLookAndFeel()))
        sheet->buildColors (juce::Colours::seagreen.withBrightness (0.12f), 0.0f);

    auto* ui = createNativeUI();
    auto* editor = new AP_Editor (ui, this);
    editor->layout.addComponentToToolbar (&ui->vinylInButton);
    editor->layout.addComponentToToolbar (&ui->midiControlButton);

    // Once per process; the client deletes itself when the request is served or at shut-down.
    static std::atomic<bool> pinged{false};
    // exchange() sets the flag and returns its old value in one step, so only one caller can ever
    // see false, even with several processors in the process.
    if (!pinged.exchange (true))
        (new API_Adaptor_Deleting())
            ->send (gl::online::usagePingRequest (sharedData->userData["email"].toString()));

    return editor;
}

juce::Component* GramoLuxProcessor::getDebugView()
{
    return new TurntableDebugView (*deckManager->decks[0]);
}

void GramoLuxProcessor::setPlayHead (juce::AudioPlayHead* newPlayHead)
{
    sharedData->playHead = newPlayHead;
    InternalPlugin::setPlayHead (newPlayHead);
    for (auto* d : deckManager->decks)
        d->setPlayHead (newPlayHead);
    for (auto* p : players)
        p->setPlayHead (newPlayHead);
    liveScratchStream.setPlayHead (newPlayHead);
}

// Only the main buses are measured. The width of "Live In" is not checked, which is why
// processBlock_internal counts the channels itself before touching the live pair.
bool GramoLuxProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.inputBuses.isEmpty() || layouts.outputBuses.isEmpty())
        return false;
    const int in = layouts.getMainInputChannels();
    const int out = layouts.getMainOutputChannels();
    return in >= 2 && in <= 4 && out >= 2 && out <= 4;
}

const juce::String GramoLuxProcessor::getInputChannelName (int channelIndex) const
{
    static const char* const names[] = {"Vinyl 1-L", "Vinyl 1-R", "Vinyl 2-L", "Vinyl 2-R"};
    if (channelIndex < 0 || channelIndex >= (int)std::size (names))
        return "none";
    return names[channelIndex];
}

const juce::String GramoLuxProcessor::getOutputChannelName (int channelIndex) const
{
    return juce::String (channelIndex + 1);
}

//==============================================================================
void GramoLuxProcessor::loadAudio (juce::File file)
{
    for (auto* p : players)
    {
        if (!p->isLoaded())
        {
            p->loadAudio (file);
            p->focus();
            return;
        }
    }
    gl::showMessage ("No Empty Players");
}

void GramoLuxProcessor::linkPlayer (int index, int deckIndex) noexcept
{
    // The array's operator[] returns nullptr for an index out of range, unlike getUnchecked in
    // deck(), so a missing deck leaves the player unlinked. The player index itself must be valid.
    auto* d = deckManager->decks[deckIndex];
    player (index).linkedDeck = d;
}

void GramoLuxProcessor::loadSettings()
{
    // Lets the destructor write the settings file.
    settingsRead = true;
    InternalPlugin::loadSettings();
    settingsTree.getOrCreateChildWithName ("pluginManager", nullptr);
    deckManager->loadSettings (settingsTree);
    liveScratch = (bool)settingsTree.getProperty ("liveScratch", false);

    for (int i = 0; i < numPlayers; ++i)
    {
        // Player 13 gives 5 and goes to deck 2; player 11 gives 3 and keeps the link it had.
        const int m = i % 8;
        if (m <= 2)
            linkPlayer (i, 0);
        else if (m >= 5)
            linkPlayer (i, 1);
    }
    for (auto* p : players)
        p->loadMidiMap (settingsTree);
    showLinkedPlayers();
}

// Called after links have changed, so that no deck goes on showing a player that belongs to the
// other one while it has one of its own. The lowest-numbered linked player wins.
void GramoLuxProcessor::showLinkedPlayers()
{
    for (auto* d : deckManager->decks)
    {
        auto* current = d->currentPlayer.load();
        if (current != nullptr && current->linkedDeck.load() == d)
            continue;
        for (auto* p : players)
            if (p->linkedDeck.load() == d)
            {
                d->makeCurrentPlayer (*p);
                break;
            }
    }
}

void GramoLuxProcessor::saveSettings()
{
    saveMidiMap (settingsTree);
    deckManager->saveSettings (settingsTree);
    settingsTree.getOrCreateChildWithName ("pluginManager", nullptr);
    settingsTree.setProperty ("liveScratch", liveScratch.load(), nullptr);
    InternalPlugin::saveSettings();
    for (auto* p : players)
        p->saveMidiMap (settingsTree);
}

void GramoLuxProcessor::loadScene (juce::ValueTree scene)
{
    // A ValueTree refers to shared data, so children created here also appear in the caller's
    // tree.
    scene.getOrCreateChildWithName ("GramoLux", nullptr);
    const bool owned = isPresetOwned();
    for (int i = 0; i < numPlayers; ++i)
    {
        auto& p = player (i);
        auto child = scene.getOrCreateChildWithName ("Sampler" + juce::String (i), nullptr);
        // Two layouts are accepted, told apart by the nested "samplePlayer" child. A child that
        // was missing and has just been created takes the second path.
        if (child.getChildWithName ("samplePlayer").isValid())
            p.loadScene (child);
        else
            p.restoreFromTree (child);
        // Set after the player is restored, so the processor's own ownership state has the last
        // word.
        p.setPresetOwned (owned);
        // Bit 2 splits the players into groups of four: 0-3 and 8-11 go to deck 1, 4-7 and 12-15
        // to deck 2. Unlike loadSettings, this gives every player a link.
        linkPlayer (i, (i & 4) != 0 ? 1 : 0);
    }
    showLinkedPlayers();
    deckManager->loadScene (scene);
}

void GramoLuxProcessor::saveScene (juce::ValueTree scene)
{
    scene.getOrCreateChildWithName ("GramoLux", nullptr);
    // The child names must stay the same as those loadScene looks up, "Sampler0" to "Sampler15".
    for (int i = 0; i < numPlayers; ++i)
        player (i).saveToTree (scene.getOrCreateChildWithName ("Sampler" + juce::String (i), nullptr));
    deckManager->saveScene (scene);
}

void GramoLuxProcessor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    InternalPlugin::changeListenerCallback (source);
}

void GramoLuxProcessor::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    if (property.toString() == "owned")
        for (auto* p : players)
            p->setPresetOwned (true);
}
