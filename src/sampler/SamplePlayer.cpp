/*
 * Records, loops, stacks and plays one audio clip in step with the host's bar grid. An audio block
 * runs through processBlock_internal: MIDI, presses and cues, pending starts, bar-aligned stop and
 * launch, then speeds, recording or rendering, envelope, volume, effects and the published state;
 * mixOutput then adds the result to the main or deck buffer. Work that allocates, starts a thread
 * or tells listeners is carried as bits to the message thread and may come back through pending
 * flags. Both sides share atomics and the shifter and clip locks, and clip->loading makes the clip
 * look empty during a swap.
 */
#include "sampler/SamplePlayer.h"

#include "style/Style.h"

#include "realtime/AudioBlockScope.h"
#include "sampler/SamplePlayerEffectsHost.h"
#include "sampler/SamplePlayerMidiAdaptor.h"
#include "sampler/ScannerPresetUploader.h"
#include "sampler/SpeedSum.h"

#include <bit>
#include <cmath>
#include <limits>

namespace
{
/** The process-wide construction counter that numbers the players. */
std::atomic<int> samplerIndex{0};

// As the skew of a JUCE range from 0 to 100, this puts about 20 at the middle of the travel, since
// 0.5 ^ (1 / 0.4307) is about 0.2.
constexpr float stackDecaySkew = 0.4307f;
// Returned while no sample rate is known, so that callers dividing by a bar still get a usable
// divisor.
constexpr double fallbackSamplesPerBar = 44100.0;
constexpr double fallbackSecondsPerBeat = 0.5;
constexpr int fallbackBeatsPerBar = 4;
constexpr int speedReserveBlocks = 15;
// Tied to the factor 5 in applyStandstillFade: 5 x 0.2 is 1, so the gain there reaches exactly 1
// at this speed. Changing one without the other would make the level jump at the threshold.
constexpr float standstillSpeed = 0.2f;

/** The smallest magnitude of n speeds (NaN ignored; infinity for none), taken in four lanes side
    by side, which the compiler runs as vectors. */
float slowestSpeed (const float* speeds, int n) noexcept
{
    constexpr float none = std::numeric_limits<float>::infinity();
    float minima[4] = {none, none, none, none};
    int k = 0;
    for (; k + 4 <= n; k += 4)
        for (int lane = 0; lane < 4; ++lane)
        {
            const float m = std::abs (speeds[k + lane]);
            // The comparison is false for NaN, which leaves the lane's minimum as it was; swapping
            // the operands would lose that.
            minima[lane] = m < minima[lane] ? m : minima[lane];
        }
    // The remainder goes to lane 0: with n = 6 the loop above takes four speeds and this one the
    // last two.
    for (; k < n; ++k)
    {
        const float m = std::abs (speeds[k]);
        minima[0] = m < minima[0] ? m : minima[0];
    }
    const float lower = minima[0] < minima[1] ? minima[0] : minima[1];
    const float upper = minima[2] < minima[3] ? minima[2] : minima[3];
    return lower < upper ? lower : upper;
}
// Set aside in prepareToPlay_internal, so that the per-block MIDI copies allocate only once a
// block outgrows it.
constexpr size_t midiReserveBytes = 8192;
/** The look-and-feel's scheme colours the pad colour is made from. */
constexpr int baseColourId = 10000;
constexpr int surfaceColourId = 10001;
/** "Launch" held this long (milliseconds) clears the player. */
constexpr juce::uint32 longPressMinMs = 2001;
// Upper end of the window: a hold is acted on from 2001 to 2499 ms, and a button that simply stays
// on longer no longer clears.
constexpr juce::uint32 longPressMaxMs = 2499;
/** Cue presses stamped further back than this many samples are ignored. */
constexpr double cueLookBackSamples = 10000.0;
/** Scrubbing covers the distance to its target in this time; beyond the jump speed it jumps. */
constexpr double scrubSeconds = 0.25;
constexpr double scrubJumpSpeed = 32.0;
constexpr double scrubMaxSpeed = 16.0;
constexpr double scrubSpeedAfterJump = 4.0;

// A row from 0 to 1 with the button flag set; continuous differs in that flag alone. The values
// are positional, so they must keep to the field order of ParameterSpec.
constexpr ParameterSpec button (const char* name, MidiParam::MidiMode mode = MidiParam::normalMode)
{
    return {name, "", 0.0f, 1.0f, 1.0f, {}, {}, {}, true, mode};
}

constexpr ParameterSpec continuous (const char* name, MidiParam::MidiMode mode = MidiParam::normalMode)
{
    return {name, "", 0.0f, 1.0f, 1.0f, {}, {}, {}, false, mode};
}

/** A row whose parameter is a linked copy made in code. */
constexpr ParameterSpec linked (const char* name)
{
    // The name merely labels the row: buildParameters makes these parameters from their source and
    // reads nothing else here.
    return {name};
}

// An index accepted here needs an entry in the sources table of buildParameters, which
// dereferences it unchecked. The two ranges also depend on the order of the index constants, so a
// row put inside them counts as linked too.
bool isLinkedCopy (int i) noexcept
{
    return (i >= SamplePlayer::volumeIndex && i <= SamplePlayer::soloIndex) ||
           (i >= SamplePlayer::attackIndex && i <= SamplePlayer::syncedLengthIndex) ||
           i == SamplePlayer::syncLockIndex;
}

double beatsPerBar (const juce::AudioPlayHead::CurrentPositionInfo& info) noexcept
{
    // An unset numerator of 0 counts as four beats, which keeps the result usable as a divisor.
    return info.timeSigNumerator == 0 ? (double)fallbackBeatsPerBar : (double)info.timeSigNumerator;
}

double samplesPerBarAt (double rate, const juce::AudioPlayHead::CurrentPositionInfo& info) noexcept
{
    if (rate <= 0.0)
        return fallbackSamplesPerBar;
    // At 48000 Hz, 4 beats and 120 bpm this gives 48000 x 4 x 0.5 = 96000 samples. A tempo of 0
    // takes the same half second per beat instead of dividing by zero.
    const double secondsPerBeat = info.bpm == 0.0 ? fallbackSecondsPerBeat : 60.0 / info.bpm;
    return rate * beatsPerBar (info) * secondsPerBeat;
}

/** True when position lies at most length samples after start on the circle of a bar of
    samplesPerBar samples, so that a window across the bar end also takes the positions past
    it; on the line when there is no bar. */
bool withinBarWindow (double position, double start, double length, double samplesPerBar) noexcept
{
    // Written as a negated comparison so that NaN also takes the line branch instead of reaching
    // fmod.
    if (!(samplesPerBar > 0.0))
        return start <= position && position <= start + length;
    // fmod keeps the sign of its first argument, hence the correction below. With a bar of 96000,
    // start 95900 and position 100 it yields -95800, corrected to 200, so a window of 512 samples
    // across the bar end still includes the position.
    double distance = std::fmod (position - start, samplesPerBar);
    if (distance < 0.0)
        distance += samplesPerBar;
    return distance <= length;
}
} // namespace

// Rows stand in the order of the index constants, because buildParameters pairs them by position
// alone. A row inserted, removed or moved without the same change to the constants would shift the
// parameters after it.
const ParameterSpec SamplePlayer::parameterTable[numParameters] = {
    button ("Launch"),
    button ("Record", MidiParam::toggleMode),
    continuous ("Play", MidiParam::momentaryMode),
    button ("Stop", MidiParam::momentaryMode),
    button ("Stack", MidiParam::toggleMode),
    button ("Clear", MidiParam::momentaryMode),
    button ("Cue1", MidiParam::momentaryMode),
    button ("Cue2", MidiParam::momentaryMode),
    button ("Cue3", MidiParam::momentaryMode),
    button ("Cue4", MidiParam::momentaryMode),
    button ("Cue5", MidiParam::momentaryMode),
    button ("Cue6", MidiParam::momentaryMode),
    button ("Cue7", MidiParam::momentaryMode),
    button ("Cue8", MidiParam::momentaryMode),
    linked ("Volume"),
    linked ("Pan"),
    linked ("Mute"),
    linked ("Solo"),
    {"Stack Decay", "%", 0.0f, 100.0f, stackDecaySkew, {}, 0.0f, 0.0f},
    linked ("Attack"),
    linked ("Decay"),
    linked ("Sustain"),
    linked ("Release"),
    linked ("Tempo"),
    linked ("PitchSemis"),
    linked ("Speed"),
    linked ("Freq"),
    linked ("syncedLength_Measures"),
    continuous ("Slice Trigger"),
    {"Slice Length", "meas", 0.015625f, 16.0f, 0.2f, {}, ParameterSpec::atInitialValue, 0.25f},
    continuous ("Slice Offset"),
    continuous ("Resync", MidiParam::toggleMode),
    {"Sync Position", "", 0.0f, 1.0f, 1.0f, {}, 1.0f, 0.0f, false, MidiParam::toggleMode},
    {"Sync Lock", "", 0.0f, 1.0f, 1.0f, {}, 1.0f, 1.0f, true, MidiParam::toggleMode},
};

//==============================================================================
SamplePlayer::SamplePlayer()
    : InternalPlugin (stereoInOut()), library (sharedData->getLibrary()), clip (std::make_unique<AudioClip>())
{
    // fetch_add returns the old value and raises the counter in one step, so two players built at
    // once can't get the same number.
    index = samplerIndex.fetch_add (1);
    pluginType = samplePlayerType;
    enabledParam.setPlainValue (1.0f);
    enabledParam.setName ("enabled");
    audioNode.mute->setPlainValue (0.0f);

    loopIn = std::make_unique<MidiParam> ("In", juce::NormalisableRange<float> (0.0f, 1.0f));
    loopOut = std::make_unique<MidiParam> ("Out", juce::NormalisableRange<float> (0.0f, 1.0f));

    buildParameters();
    initParams();
    midiAdaptor = std::make_unique<SamplePlayerMidiAdaptor> (*this);
    loopRecorder = std::make_unique<LoopRecordHelper> (*this);
    // The shifter holds the address of the clip's own buffer, so the code below resizes that
    // object in place instead of putting another in its place.
    shifter.setInputBuffer (&clip->buffer);

    auto host = std::make_unique<SamplePlayerEffectsHost> (*this);
    // Taken before ownership moves to setEffectsHost below, which leaves host null.
    playerEffectsHost = host.get();
    // The name counts from 0 and the display name from 1: index 3 gives "Sampler3" and "Sampler
    // 4".
    host->setName ("Sampler" + juce::String (index.load()));
    host->displayName = "Sampler " + juce::String (index.load() + 1);
    host->addChangeListener (this);
    setEffectsHost (std::move (host));

    loopRecorder->addChangeListener (this);
    clip->addChangeListener (this);
    analyser = std::make_unique<TrackAnalyzer> (*this);
    renderer = std::make_unique<ShiftRenderer>();
    renderer->addChangeListener (this);
}

SamplePlayer::~SamplePlayer()
{
    uploader.reset();
    // Weak references to the player turn null here, before the members behind them are destroyed.
    masterReference.clear();
    // Listeners go before the threads stop, so that a thread finishing meanwhile no longer leads
    // to changeListenerCallback. The analyser and the loop recorder were built with a reference to
    // this player and have to end while its members still exist.
    loopRecorder->removeChangeListener (this);
    clip->removeChangeListener (this);
    playerEffectsHost->removeChangeListener (this);
    renderer->removeChangeListener (this);
    renderer->stopThread (5000);
    analyser->stopThread (2000);
    focusedItem = nullptr;
    loopRecorder->stopThread (5000);
    midiAdaptor.reset();
    linkedDeck = nullptr;
}

// Walks the table once, so a parameter's place in params equals its index constant. Linked rows
// are built on the parameter of the audio node, envelope or shifter that owns the value, the
// others on the table row. Starting values follow after the loop, when all the parameters exist.
void SamplePlayer::buildParameters()
{
    MidiParam* sources[numParameters]{};
    sources[volumeIndex] = audioNode.volume.get();
    sources[panIndex] = audioNode.pan.get();
    sources[muteIndex] = audioNode.mute.get();
    sources[soloIndex] = audioNode.solo.get();
    sources[attackIndex] = &envelope.attack;
    sources[decayIndex] = &envelope.decay;
    sources[sustainIndex] = &envelope.sustain;
    sources[releaseIndex] = &envelope.release;
    sources[tempoIndex] = &shifter.tempoParam;
    sources[pitchIndex] = &shifter.pitchParam;
    sources[speedIndex] = &shifter.speedParam;
    sources[freqIndex] = &shifter.freqParam;
    sources[syncedLengthIndex] = &shifter.syncedLengthParam;
    sources[syncLockIndex] = &shifter.syncLockParam;

    for (int i = 0; i < numParameters; ++i)
    {
        const auto& row = parameterTable[i];
        if (i == syncLockIndex)
            params[(size_t)i] = new MidiParam (row.name, *sources[i]);
        else if (isLinkedCopy (i))
            params[(size_t)i] = new MidiParam (*sources[i]);
        else
            params[(size_t)i] = new MidiParam (row);
        addParam (params[(size_t)i]);
        // Sync lock is the one parameter with both a source and a full table row, so after linking
        // it takes its name and settings from the row.
        if (i == syncLockIndex)
        {
            params[(size_t)i]->setName (row.name);
            params[(size_t)i]->configure (row);
        }
    }

    for (int n = 1; n <= 8; ++n)
        parameter (firstCueIndex + n - 1).setName (juce::String (n));
    parameter (soloIndex).setPlainValue (0.0f);
    parameter (sliceLengthIndex).valuePrefix = "1/";
    applyTransportLooks();

    // The audio thread fetches presses from these parameters with takeRealTimePoints, in
    // handleTransportEvents and handleCueEvents, so their point recording has to be started first.
    for (int i : {launchIndex, playIndex})
        if (auto* v = parameter (i).getParamObject())
            v->startRecordingPoints();
    for (int i = 0; i < 8; ++i)
        if (auto* v = parameter (firstCueIndex + i).getParamObject())
            v->startRecordingPoints();

    // The starting envelope hardly shapes the clip: shortest attack and decay, full sustain, and a
    // release at 2 % of its travel.
    for (int i : {attackIndex, decayIndex})
        if (auto* v = parameter (i).getParamObject())
            v->storeValue (v->getActiveSet().fullRange.start);
    if (auto* v = parameter (sustainIndex).getParamObject())
        v->storeValue (v->getActiveSet().fullRange.end);
    if (auto* v = parameter (releaseIndex).getParamObject())
        v->storeValue (v->getActiveSet().fullRange.convertFrom0to1 (0.02f));
}

// The effects host's transport panel comes first; the generic editor is the fallback when there is
// no host or it offers no panel.
juce::Component* SamplePlayer::createNativeUI()
{
    if (playerEffectsHost != nullptr)
        if (auto* panel = playerEffectsHost->createCustomControl (SamplePlayerEffectsHost::transportPanel))
            return panel;
    auto* editor = new juce::GenericAudioProcessorEditor (*this);
    editor->setSize (300, 400);
    return editor;
}

//==============================================================================
// Message thread

bool SamplePlayer::isLoading()
{
    // Also true for the moment in which reserveRecordingRoom swaps the buffer, since it raises the
    // same clip flag.
    return InternalPlugin::isLoading() || clip->loading.load();
}

void SamplePlayer::setIndex (int newIndex)
{
    // Only the shown name follows the new index; the host's internal name keeps the number given
    // at construction.
    index = newIndex;
    playerEffectsHost->displayName = "Sampler " + juce::String (newIndex + 1);
}

void SamplePlayer::setPlayHead (juce::AudioPlayHead* newPlayHead)
{
    InternalPlugin::setPlayHead (newPlayHead);
    playerEffectsHost->setSlotsPlayHead (newPlayHead);
}

void SamplePlayer::applyTransportLooks()
{
    auto* style = dynamic_cast<StyleSheet*> (&juce::LookAndFeel::getDefaultLookAndFeel());
    if (style == nullptr)
        return;
    const auto look =
        [this] (int parameterIndex, juce::Colour colour, juce::DrawablePath icon, juce::DrawablePath onIcon)
    {
        if (auto* v = parameter (parameterIndex).getParamObject())
        {
            // Not setColor: it announces a change, which the player would take as a press.
            v->colour = colour;
            v->setIcon (icon);
            v->setOnIcon (onIcon);
        }
    };
    look (recordIndex, juce::Colours::red, style->recordIcon, style->recordOnIcon);
    look (playIndex, juce::Colours::green, style->playIcon, style->playOnIcon);
    look (stopIndex, juce::Colours::blue, style->stopIcon, style->stopOnIcon);
    // A copy is recoloured, so the icon held by the style sheet keeps its own stroke.
    juce::DrawablePath stack (style->stackIcon);
    stack.setStrokeFill (juce::Colours::darkred);
    look (stackIndex, juce::Colours::red, stack, style->stackIcon);
}

void SamplePlayer::setIfDifferent (MidiParam& p, float value)
{
    // An unchanged value causes no write, so calls repeated block after block, as in
    // recordingPass, cost one comparison and announce nothing.
    if (p.getPlainValue() != value)
        p.setPlainValue (value);
}

float SamplePlayer::firstCueStart (int length) const noexcept
{
    // An unset cue is negative and counts as the clip start. A first cue of 0.25 in a clip of
    // 88200 samples gives 22050.
    return juce::jmax (0.0f, cuePoints[0].load()) * (float)length;
}

void SamplePlayer::play (int startSample, float, bool)
{
    const int length = getClipLength();
    // -1 asks for the first cue; other values are taken as sample positions.
    if (startSample == -1)
        startSample = (int)firstCueStart (length);
    if (length <= 0 || clip->isThreadRunning())
        return;

    shifter.resetToPosition (startSample, 0.0, 1.0f);
    // With sync position and sync lock both off, the slip position moves along, so a later resync
    // returns to this start. With either on it is left alone.
    if (parameter (syncPositionIndex).getPlainValue() == 0.0f &&
        parameter (syncLockIndex).getPlainValue() == 0.0f)
        shifter.slipPosition = (float)startSample;

    velocityGain = 1.0f;
    audioNode.gainMultiplier = 1.0f;
    // Both flags are set, so the clip sounds from the next block. With launchRequested alone, a
    // loop would wait for its grid start in processBlock_internal.
    launchActive = true;
    launchRequested = true;
    triggerEnvelope();
    focus();
    audioNode.calculateCurrentVolume();
}

void SamplePlayer::setLooping (bool on)
{
    // When the looping parameter already agrees, playMode isn't written either; toggleMode and
    // takeFinishedLoop therefore set it themselves.
    if ((shifter.loopingParam.getPlainValue() != 0.0f) == on)
        return;
    playMode = on ? loopMode : sampleMode;
    shifter.loopingParam.setPlainValue (on ? 1.0f : 0.0f);
    audioNode.gainMultiplier = 1.0f;
    if (on && parameter (syncLockIndex).getPlainValue() != 0.0f && isPlaying())
        setIfDifferent (parameter (tempoIndex), (float)calculateSyncTempo());
}

void SamplePlayer::toggleMode()
{
    const int mode = playMode;
    if (mode == loopMode || mode == sampleMode)
    {
        // Looping has to go off before refreshMode runs, because that sets the mode back to
        // loopMode whenever a short clip has looping on.
        if (isLooping())
        {
            shifter.loopingParam.setPlainValue (0.0f);
            audioNode.gainMultiplier = 1.0f;
        }
        // The step by one needs loopMode, sampleMode and drumMode to have consecutive values in
        // this order; the branch below closes the circle from drumMode to loopMode.
        playMode = mode + 1;
    }
    else if (mode == drumMode)
    {
        setLooping (true);
        playMode = loopMode;
    }
    refreshMode();
    sendChangeMessage();
}

// Settles the mode from the clip's length and the looping parameter, then fits envelope and
// position to it. Call it after either has changed. Without a sample rate the length in seconds is
// unknown and nothing is touched.
void SamplePlayer::refreshMode()
{
    const double rate = transport->getSampleRate();
    if (rate <= 0.0)
        return;

    const int length = getClipLength();
    // A clip longer than trackSeconds becomes a track whatever mode was chosen, and its looping is
    // switched off. A track replaced by a shorter clip falls back to sampleMode below.
    if (length / rate > trackSeconds)
    {
        if (isLooping())
        {
            shifter.loopingParam.setPlainValue (0.0f);
            audioNode.gainMultiplier = 1.0f;
        }
        playMode = trackMode;
    }
    else
    {
        if (playMode == trackMode)
            playMode = sampleMode;
        else if (isLooping())
            playMode = loopMode;

        const int mode = playMode;
        auto quantiseTimes = [this] (BeatQuantizations::Beat b)
        {
            for (int i : {attackIndex, releaseIndex})
                if (auto* v = parameter (i).getParamObject())
                    v->setBeatQuant (b);
        };
        if (mode == loopMode)
        {
            setLooping (true);
            resetSlipPosToMaster();
            envelope.useDecay = false;
            envelope.sendChangeMessage();
            quantiseTimes ((BeatQuantizations::Beat)5);
        }
        else if (mode == sampleMode || mode == drumMode)
        {
            envelope.useDecay = true;
            envelope.sendChangeMessage();
            quantiseTimes ((BeatQuantizations::Beat)0);
            if (mode == drumMode)
                for (int i : {attackIndex, releaseIndex})
                {
                    if (auto* v = parameter (i).getParamObject())
                    {
                        v->unqSet.fullRange = juce::NormalisableRange<float> (0.1f, 6000.0f);
                        v->unqSet.currentRange = v->unqSet.fullRange;
                    }
                    parameter (i).setRange (0.1f, 6000.0f);
                }
        }
    }

    calculateSyncTempo();
    auto* deck = linkedDeck.load();
    // resync moves the play position of loops and tracks, so it is held back while a hand is on
    // the deck or the waveform.
    if (parameter (syncLockIndex).getPlainValue() != 0.0f && (deck == nullptr || !deck->isTouched()) &&
        !waveformHeld.load())
        resync();
}

void SamplePlayer::clear()
{
    setIfDifferent (parameter (launchIndex), 0.0f);
    launchActive = false;
    launchRequested = false;
    stacking = false;
    resetEnvelope();
    envelope.sendChangeMessage();
    clearMetaAndState();

    {
        // One group, so that no block renders a half-reset shifter.
        const juce::ScopedLock sl (shifter.lock);
        setIfDifferent (shifter.freqParam, 1.0f);
        setIfDifferent (shifter.tempoParam, 1.0f);
        setIfDifferent (shifter.pitchParam, 0.0f);
        setIfDifferent (shifter.speedParam, 0.0f);
        shifter.readPosition = 0.0f;
        shifter.positionFraction = 0.0;
        // Drops the samples SoundTouch still holds, so that nothing of the old clip comes out
        // later. The qualified name calls the library's version and not an override in the
        // shifter.
        shifter.soundtouch::SoundTouch::clear();
    }

    stopAtBarPending = false;
    setIfDifferent (parameter (recordIndex), 0.0f);
    setIfDifferent (parameter (stackIndex), 0.0f);
    recording = false;
    stacking = false;

    analyser->clear();
    clip->clear();
    setCurrentProgram (-1);

    // exchange returns the old state in the same step, so a player that was already empty sends no
    // change.
    if (launchState.exchange (emptyState) != emptyState)
        sendChangeMessage();
}

void SamplePlayer::adjustFreqToGetTo (int targetSample)
{
    const double rate = transport->getSampleRate();
    if (transport->getBlockSize() <= 0 || rate <= 0.0)
        return;
    // Speed needed to cover the distance in a quarter of a second. At 48000 Hz that is 12000
    // samples: a target 24000 ahead gives speed 2, one 240000 ahead gives 20, limited to 16, and
    // one 480000 ahead gives 40, so the position jumps and the speed is set to 4. Targets behind
    // give negative speeds.
    const double d = (targetSample - std::floor ((double)shifter.readPosition)) / (rate * scrubSeconds);
    if (d < -scrubJumpSpeed || d > scrubJumpSpeed)
    {
        setIfDifferent (shifter.freqParam,
                        (float)juce::jlimit (-scrubSpeedAfterJump, scrubSpeedAfterJump, d));
        shifter.resetToPosition (targetSample, 0.0, 1.0f);
    }
    else
        setIfDifferent (shifter.freqParam, (float)juce::jlimit (-scrubMaxSpeed, scrubMaxSpeed, d));
}

void SamplePlayer::focus()
{
    // Decks, effects hosts and listeners are touched on the message thread; another thread leaves
    // a bit, and handleCarriedWork calls this again there.
    if (!juce::MessageManager::existsAndIsCurrentThread())
    {
        carry (carryFocus);
        return;
    }
    if (auto* deck = linkedDeck.load())
        deck->makeCurrentPlayer (*this);
    if (focusedItem != nullptr)
        focusedItem->setEffectsHost (playerEffectsHost);
    playerEffectsHost->sendChangeMessage();
    sendChangeMessage();
}

// False inside an audio block even when the block happens to run on the message thread, as in an
// offline render. Code reached from a block therefore carries its work instead of allocating or
// starting threads on the spot.
bool SamplePlayer::onMessageThread() noexcept
{
    return juce::MessageManager::existsAndIsCurrentThread() && !AudioBlockScope::isInsideBlock();
}

// The work may be done on return or may still be waiting, so callers must not build on its result.
void SamplePlayer::requestOnMessageThread (juce::uint32 bits) noexcept
{
    if (onMessageThread())
        handleCarriedWork (bits);
    else
        carry (bits);
}

// Message-thread half of the carried work. Several bits may be set at once, and they are served in
// the fixed order below, whatever order they were raised in: room first, the general change
// message after the steps whose results it announces.
void SamplePlayer::handleCarriedWork (juce::uint32 bits)
{
    if ((bits & carryRecordRoom) != 0)
    {
        reserveRecordingRoom();
        // Raised only after the room exists: the next block takes the flag and calls recordNewClip
        // again, which then finds enough space.
        recordStartPending = true;
    }
    if ((bits & carryStackRoom) != 0)
    {
        reserveRecordingRoom();
        stackStartPending = true;
    }
    if ((bits & carryCacheRoom) != 0)
    {
        // Holding this lock makes the audio thread's try-lock in rebuildCacheRegion fail, so it
        // skips its rebuild while the array may move.
        const juce::ScopedLock sl (clip->lock);
        const float zoom = clip->cacheZoom == 0.0f ? 512.0f : clip->cacheZoom;
        // One entry per zoom samples plus two spare: 88200 samples at 512 give 172.3 + 2, cut to
        // 174. That satisfies the test in rebuildCacheRegion, which asks for one spare entry.
        const int entries = (int)((float)clip->buffer.getNumSamples() / zoom + 2.0f);
        clip->cachedArray.ensureStorageAllocated (entries);
        cacheRoom = juce::jmax (cacheRoom.load(), entries);
    }
    if ((bits & carryLoopRecorder) != 0)
        loopRecorder->startThread();
    if ((bits & carryClear) != 0)
    {
        setIfDifferent (parameter (clearIndex), 0.0f);
        clear();
    }
    if ((bits & carryRefreshMode) != 0)
        refreshMode();
    if ((bits & carrySyncLockEnabling) != 0)
    {
        // While the lock holds, resync and followTempo write these values, so the user's controls
        // for them are disabled.
        const bool locked = parameter (syncLockIndex).getPlainValue() != 0.0f;
        for (int i : {tempoIndex, speedIndex, pitchIndex})
            parameter (i).setEnabled (!locked);
    }
    if ((bits & carryFocus) != 0)
        focus();
    if ((bits & carryChange) != 0)
        sendChangeMessage();
    // The eight cue bits follow one another: cue 3 has c = 2 and sits two places above
    // carryFirstCueChange.
    for (int c = 0; c < 8; ++c)
        if ((bits & (carryFirstCueChange << c)) != 0)
            parameter (firstCueIndex + c).sendChangeMessage();
}

void SamplePlayer::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    InternalPlugin::changeListenerCallback (source);
    if (source == &apiAdaptor.downloader)
        takeDownload();
    else if (source == loopRecorder.get())
        takeFinishedLoop();
    else if (source == clip.get())
    {
        if (clip->file != juce::File() && !recording.load())
        {
            // A load replaced the buffer and its cache: the reserved room is gone.
            recordRoom = 0;
            cacheRoom = 0;
        }
        if (isLoaded())
            loadClipFinished();
    }
    else if (source == renderer.get())
        takeRender();
    else if (source == &apiAdaptor)
        takeClipInfoAnswers();
    else if (source == &playerEffectsHost->getChangeBroadcaster())
        sendChangeMessage();
}

void SamplePlayer::takeFinishedLoop()
{
    const double bar = getSamplesPerBar();
    setIfDifferent (parameter (tempoIndex), 1.0f);
    setIfDifferent (parameter (pitchIndex), 0.0f);
    setLooping (true);
    // A loop of 192000 samples with a bar of 96000 gives 2. It must be set before resync, which
    // derives the tempo from it; here 192000 / (96000 x 2) leaves the tempo at 1.
    setIfDifferent (shifter.syncedLengthParam, (float)std::round (getClipLength() / bar));
    playMode = loopMode;
    launchActive = true;
    launchRequested = true;
    resync();
    // A stack request made during the recording waits until the helper thread has finished with
    // the buffer; stopRecording leaves the flag set for that case.
    if (stackPending.exchange (false))
        setStacking (true);
    sendChangeMessage();
}

void SamplePlayer::reserveRecordingRoom()
{
    const int room = (int)std::ceil (recordRoomSeconds * juce::jmax (1.0, transport->getSampleRate()));
    // Room once reserved is used again, so the clip is emptied and reallocated only when it is too
    // small, for instance after a higher sample rate.
    if (recordRoom.load() >= room)
        return;
    analyser->clear();
    clip->clear();
    const juce::ScopedLock sl (clip->lock);
    // Blocks starting from here on see an empty clip and return silence. waitForBlocks then lets
    // those already running end, so that none reads the memory while it is reallocated.
    clip->loading = true;
    AudioBlockScope::waitForBlocks();
    clip->buffer.setSize (2, room);
    clip->buffer.clear();
    clip->loading = false;
    recordRoom = room;
    clip->cacheZoom = 512.0f;
    clip->cachedArray.ensureStorageAllocated (room / 512 + 2);
    cacheRoom = room / 512 + 2;
    // Length 0 makes the clip count as empty, while the last argument keeps the allocation;
    // recordNewClip and setStacking can then enlarge the buffer on the audio thread without
    // allocating.
    clip->buffer.setSize (2, 0, false, true, true);
}

//==============================================================================
// Recording

double SamplePlayer::getSamplesPerBar() const noexcept
{
    return samplesPerBarAt (transport->getSampleRate(), transport->readPositionInfo());
}

// The flags drop at once but the sound fades: with the envelope enabled, isPlaying stays true
// until the release has run out.
void SamplePlayer::stop() noexcept
{
    launchRequested = false;
    launchActive = false;
    stacking = false;
    releaseEnvelope();
}

// The clip decides what a press does. A recording is ended, at the bar for a loop and at once
// otherwise; an idle loaded clip gets the value passed on to "Stack"; an empty player starts to
// record, and only for a value other than 0.
void SamplePlayer::recordPressed (float value) noexcept
{
    // recordNewClip sizes the buffer to the whole reserved room, so this is also true during a
    // recording.
    const bool loaded = getClipLength() > 0;
    if (loaded && recording.load())
    {
        if (stacking.load())
        {
            recording = false;
            stacking = false;
        }
        else if (isLooping())
        {
            // Only a request: processBlock_internal calls stopRecording once the bar position
            // enters the stop window. The waiting state is shown at once.
            stopAtBarPending = true;
            if (launchState.exchange (waitingState) != waitingState)
                carry (carryChange);
        }
        else
            stopRecording();
        audioNode.calculateCurrentVolume();
    }
    else if (loaded)
    {
        auto& stack = parameter (stackIndex);
        if (stack.getPlainValue() != value)
            stack.updateValue (value, false, 0.0);
    }
    else if (value != 0.0f)
        recordNewClip();
}

void SamplePlayer::recordNewClip() noexcept
{
    const double bar = getSamplesPerBar();
    if (recordRoom.load() < (int)bar || clip->loading.load())
    {
        if (!onMessageThread())
        {
            // Nothing has been changed so far, so the whole start can simply be repeated when the
            // carried work has made the room.
            carry (carryRecordRoom);
            return;
        }
        reserveRecordingRoom();
    }
    const int room = recordRoom.load();
    {
        const juce::ScopedLock sl (shifter.lock);
        // Stays within the reserved room, so no memory is allocated. The lock keeps renderClip out
        // while the length changes.
        clip->buffer.setSize (2, room, false, true, true);
        if (!clip->buffer.hasBeenCleared())
            clip->buffer.clear();
    }
    setIfDifferent (shifter.syncedLengthParam, 1.0f);
    setIfDifferent (shifter.tempoParam, 1.0f);
    setIfDifferent (shifter.speedParam, 0.0f);
    setIfDifferent (shifter.pitchParam, 0.0f);

    int start = 0;
    if (isLooping())
    {
        const auto info = transport->readPositionInfo();
        const double beats = beatsPerBar (info);
        const double f = juce::jlimit (0.0, 1.0, std::fmod (info.ppqPosition, beats) / beats);
        const int b = (int)bar;
        // The bar phase less one block. With a bar of 96000, a phase of 0.25 and blocks of 512 it
        // is 24000 - 512 + 96000, modulo 96000, so 23488. Adding a bar first keeps the value from
        // going negative at the start of a bar, where the result is 95488.
        start = b > 0 ? ((int)((float)(f * bar) - (float)getBlockSize() + (float)bar)) % b : 0;
    }
    recordStartPhase = start;
    shifter.resetToPosition (start, 0.0, 1.0f);
    // Writing begins at the phase and not at 0, so positions in a loop recording line up with the
    // bar. recordStartPhase keeps the same value for the bar count, the stop window and the
    // fade-in.
    shifter.recordedEnd = (float)start;
    recording = true;
    // isPlaying is false while recording, so these flags take effect when it ends and let the loop
    // go straight on.
    if (isLooping())
    {
        launchActive = true;
        launchRequested = true;
    }
    requestOnMessageThread (carryFocus | carryChange);
}

// Ends the recording and settles the clip's length. A loop with at least one whole bar goes to the
// helper thread, which folds and cuts it; a one-shot is cut here.
void SamplePlayer::stopRecording() noexcept
{
    recording = false;
    stopAtBarPending = false;
    auto& buffer = clip->buffer;
    const int end = (int)shifter.recordedEnd;
    bool loopHandedOver = false;
    if (isLooping())
    {
        const int bar = (int)getSamplesPerBar();
        // Splits the end into whole bars and a rest: with a bar of 96000, an end of 200000 gives e
        // = 8000 and whole = 192000. The loop gets 192000 samples and the helper folds the 8000
        // onto its start. An end within the first bar gives whole = 0 and no helper.
        const int e = bar > 0 ? end % bar : 0;
        const int whole = end - e;
        if (whole > 0 && whole < buffer.getNumSamples())
        {
            loopHandedOver = true;
            loopRecorder->startPhase = recordStartPhase;
            loopRecorder->recordedEnd = end;
            loopRecorder->loopLength = juce::jmax (bar, (int)std::round ((double)whole / bar) * bar);
            loopRecorder->barLength = bar;
            requestOnMessageThread (carryLoopRecorder);
        }
        if (whole > 0 || e > 0)
        {
            // The place within the loop where the recording ended, as a share of its length: 8000
            // / 192000 is about 0.042. In and out points both go there.
            const float point = whole > 0 ? (float)e / (float)whole : 1.0f;
            setIfDifferent (*loopIn, point);
            setIfDifferent (*loopOut, point);
        }
    }
    else if (end < buffer.getNumSamples())
    {
        const juce::ScopedLock sl (shifter.lock);
        buffer.setSize (2, end, true, true, true);
    }
    // With a loop handed over, the buffer belongs to the helper thread for now, so the waiting
    // stack request is left to takeFinishedLoop.
    if (stackPending.load() && !loopHandedOver)
    {
        setStacking (true);
        stackPending = false;
    }
}

void SamplePlayer::setStacking (bool on) noexcept
{
    if (clip->loading.load())
        return;
    if (on)
    {
        // Stacking on an empty player first makes a silent clip one bar long to add the input to.
        if (getClipLength() <= 0 && !recording.load())
        {
            const int bar = (int)getSamplesPerBar();
            if (recordRoom.load() < bar)
            {
                if (!onMessageThread())
                {
                    carry (carryStackRoom);
                    return;
                }
                reserveRecordingRoom();
            }
            const juce::ScopedLock sl (shifter.lock);
            clip->buffer.setSize (2, bar, false, true, true);
            if (!clip->buffer.hasBeenCleared())
                clip->buffer.clear();
        }
        if (recording.load())
        {
            // A recording can't be stacked on before its length is settled, so the request waits
            // for stopRecording or takeFinishedLoop.
            stackPending = true;
            return;
        }
        // The first layer is written from the current play position, so the input lands on what is
        // being heard.
        shifter.recordedEnd = std::floor (shifter.readPosition);
        launchActive = true;
        launchRequested = true;
    }
    else if (recording.load())
    {
        stackPending = true;
        return;
    }
    stacking = on;
    // "Record" and "Stack" both show the stacking state. They are updated without telling
    // listeners, which would otherwise take the change as a new press.
    for (int i : {recordIndex, stackIndex})
    {
        auto& p = parameter (i);
        if (p.getPlainValue() != (on ? 1.0f : 0.0f))
            p.updateValue (on ? 1.0f : 0.0f, false, 0.0);
    }
    requestOnMessageThread (carryChange);
}

void SamplePlayer::recordingPass (const juce::AudioBuffer<float>& input, int n) noexcept
{
    auto& clipBuffer = clip->buffer;
    const double bar = getSamplesPerBar();
    const int head = (int)shifter.recordedEnd;
    // Stops early enough for the whole block to fit with 100 samples to spare. With room for
    // 480000 samples and blocks of 512, a head above 479388 ends the recording and this block
    // isn't written.
    if (head + n + 100 > clipBuffer.getNumSamples())
    {
        stopRecording();
        return;
    }
    // A mono input has channel 0 copied to both sides, since the channel index is limited to the
    // last one available.
    for (int ch = 0; ch < 2; ++ch)
        clipBuffer.copyFrom (ch, head, input, juce::jmin (ch, input.getNumChannels() - 1), 0, n);
    // Counts the bar in progress as a whole one: 100000 samples recorded from phase 0 with a bar
    // of 96000 give floor (1.04 + 1) = 2.
    setIfDifferent (
        shifter.syncedLengthParam,
        (float)std::floor (std::floor (shifter.recordedEnd - (float)recordStartPhase) / bar + 1.0));
    rebuildCacheRegion (head, 2 * n);
    shifter.recordedEnd += (float)n;
}

// Turns the block's "Play" and "Launch" presses into starts, stops and recordings. Returns true
// when a drum pad was let go; handleCueEvents may still take that back before the block applies
// it. It also sets takingPresses, so it has to run first.
bool SamplePlayer::handleTransportEvents() noexcept
{
    const auto added = ParameterValueObject::realTimePointsAdded();
    // The counter is shared by the parameters' points, so an unchanged value means there is
    // nothing to fetch. Points left behind by a full array don't raise it again and need their own
    // flag.
    takingPresses = pointsLeftBehind || added != pointsSeen;
    pointsSeen = added;
    pointsLeftBehind = false;

    int count = 0;
    if (takingPresses)
        for (int i : {playIndex, launchIndex})
            if (auto* v = parameter (i).getParamObject())
                count += v->takeRealTimePoints (presses.data() + count, maxPressesPerBlock - count);
    pointsLeftBehind = count == maxPressesPerBlock;

    // The clock is read only for a block with presses or a held "Launch".
    juce::uint32 blockTime = 0;
    bool timed = false;
    const auto now = [&]
    {
        if (!timed)
            blockTime = juce::Time::getMillisecondCounter();
        timed = true;
        return blockTime;
    };
    const int length = getClipLength();
    bool release = false;
    for (int i = 0; i < count; ++i)
    {
        const float v = presses[(size_t)i].pointValue;
        const double t = presses[(size_t)i].pointTime;

        // A second press on a loop within 299 ms toggles stacking, so 1000 and 1200 ms count as a
        // double press. lastPressTime is written for releases too, so the time runs from the last
        // event of either kind. Unsigned subtraction keeps it right when the millisecond counter
        // wraps.
        if (isLooping() && v > 0.0f && now() - lastPressTime <= 299)
        {
            const bool playing = launchState.load() == stackingState && isPlaying();
            // Silently, as setStacking does: telling the parameter's listeners here would post.
            auto& record = parameter (recordIndex);
            if (record.getPlainValue() != (playing ? 0.0f : 1.0f))
                record.updateValue (playing ? 0.0f : 1.0f, false, 0.0);
            setStacking (!playing);
        }
        lastPressTime = now();

        if (v != 0.0f)
        {
            if (recording.load())
            {
                if (stacking.load())
                {
                    recording = false;
                    stacking = false;
                }
                else if (isLooping())
                {
                    stopAtBarPending = true;
                    if (launchState.exchange (waitingState) != waitingState)
                        carry (carryChange);
                }
                else
                    stopRecording();
                audioNode.calculateCurrentVolume();
            }
            else if (length <= 0)
            {
                if (armToRec)
                    recordNewClip();
            }
            else if (launchState.load() == stackingState && isPlaying())
                setStacking (false);
            else if (isLooping() || isTrack())
            {
                if (v > 0.0f)
                {
                    // For a loop this changes only the request; launchActive follows at the grid
                    // start or at the out point in processBlock_internal.
                    launchRequested = !launchRequested.load();
                    audioNode.calculateCurrentVolume();
                    if (launchRequested.load())
                        focus();
                }
            }
            else if (v > 0.0f)
            {
                // A negative time lies before this block and is made up by starting further into
                // the clip: t = -100 starts 100 samples past the cue at offset 0, while t = 50
                // starts at the cue, 50 samples into the block.
                shifter.addPlayPoint (firstCueStart (length) - juce::jmin (t, 0.0), juce::jmax (t, 0.0), v);
                triggerEnvelope();
                focus();
                // A press after a release in the same block wins.
                release = false;
            }
        }
        else if (playMode.load() == drumMode)
            release = true;
    }

    auto& launch = parameter (launchIndex);
    // Drum mode is left out, because holding a pad is ordinary playing there.
    if (auto* v = launch.getParamObject();
        v != nullptr && v->value.load() != 0.0f && playMode.load() != drumMode)
    {
        const auto held = now() - v->lastChangeTime.load();
        if (held >= longPressMinMs && held <= longPressMaxMs)
        {
            if (isLoading())
                launch.setPlainValue (0.0f);
            else
                deferToMessageThread (carryClear);
        }
    }
    return release;
}

// Reuses the presses array, so it must run after handleTransportEvents is done with it. Takes that
// method's release and returns it, cleared by a cue press or set when a cue pad is let go in drum
// mode.
bool SamplePlayer::handleCueEvents (bool release) noexcept
{
    if (!takingPresses)
        return release;
    const int length = getClipLength();
    for (int c = 0; c < 8; ++c)
    {
        auto* object = parameter (firstCueIndex + c).getParamObject();
        if (object == nullptr)
            continue;
        const int count = object->takeRealTimePoints (presses.data(), maxPressesPerBlock);
        pointsLeftBehind = pointsLeftBehind || count == maxPressesPerBlock;
        for (int i = 0; i < count; ++i)
        {
            const float v = presses[(size_t)i].pointValue;
            const double t = std::floor (presses[(size_t)i].pointTime);
            const double cue = std::floor (cuePoints[(size_t)c] * (float)length);
            // A negative cue is unset. The first press stores the play position and starts
            // nothing: at 22050 of 88200 samples the cue becomes 0.25, and on a stopped player 0.
            if (cue < 0.0)
            {
                if (v != 0.0f && length > 0)
                {
                    cuePoints[(size_t)c] =
                        isPlaying() ? juce::jmin (1.0f, std::floor (shifter.readPosition) / (float)length)
                                    : 0.0f;
                    carry (carryChange | (carryFirstCueChange << c));
                }
            }
            else if (t >= -cueLookBackSamples)
            {
                if (v != 0.0f)
                {
                    shifter.addPlayPoint (cue - juce::jmin (t, 0.0), juce::jmax (t, 0.0), v);
                    triggerEnvelope();
                    release = false;
                }
                else if (playMode.load() == drumMode)
                    release = true;
            }
        }
    }
    return release;
}

double SamplePlayer::guessClipTempo() const noexcept
{
    if (isTrack())
        return 0.0;
    const int length = getClipLength();
    const double rate = std::floor (transport->getSampleRate());
    if (length <= 0 || rate <= 0.0)
        return 120.0;
    // Assumes the clip holds four beats, then doubles or halves into 80 to 200. A clip of 2 s
    // gives 120; one of 8 s gives 30, then 60, then 120. The step limit ends the loop for extreme
    // lengths, which fall back to 120.
    double t = 240.0 / (length / rate);
    for (int step = 0; step < 20 && (t < 80.0 || t > 200.0); ++step)
        t = t < 80.0 ? t * 2.0 : t / 2.0;
    return t >= 80.0 && t <= 200.0 ? t : 120.0;
}

void SamplePlayer::repeatSlice (int n) noexcept
{
    if (!isPlaying())
        return;
    if (parameter (sliceTriggerIndex).getPlainValue() <= 0.0f)
    {
        sliceStart = -1.0f;
        return;
    }
    // -1 marks that no slice is running. The position is caught once, in the first block with the
    // trigger on, and holds until the trigger goes off.
    if (sliceStart == -1.0f)
        sliceStart = std::floor (shifter.readPosition);

    const double t = guessClipTempo();
    const double barsPerSecond = t == 0.0 ? 0.5 : t / 240.0;
    // The factors 1000 cancel out, leaving rate x measures / bars per second. At 48000 Hz, a
    // quarter measure and 120 bpm that is 48000 x 0.25 / 0.5 = 24000 samples.
    const double period =
        (getSampleRate() / 1000.0) * (parameter (sliceLengthIndex).getPlainValue() / barsPerSecond) * 1000.0;
    double p = std::floor (shifter.readPosition);
    for (int k = 0; k < n; ++k)
    {
        // p follows the position at one clip sample per output sample. Where it leaves the slice,
        // a play point with offset k makes renderClip jump back in the middle of the block; short
        // slices can add several.
        if (sliceStart > p || p >= sliceStart + period)
        {
            shifter.addPlayPoint (sliceStart, k, 1.0f);
            p = sliceStart;
        }
        p += 1.0;
    }
}

void SamplePlayer::applyRelease() noexcept
{
    launchRequested = false;
    launchActive = false;
    stacking = false;
    releaseEnvelope();
}

void SamplePlayer::applyVelocity() noexcept
{
    const int mode = playMode.load();
    if (shifter.getNumPlayPoints() > 0 && !isLooping() && getClipLength() > 0 && !isTrack() &&
        (mode == sampleMode || mode == drumMode))
    {
        float g = 0.0f;
        for (int i = 0; i < shifter.getNumPlayPoints(); ++i)
        {
            const float gain = shifter.getPlayPoint (i).gain;
            // The last gain other than 0 sets the level; a gain of 0 counts as a pad let go and
            // matters in drum mode alone.
            if (gain != 0.0f)
                g = gain;
            else if (mode == drumMode)
            {
                launchActive = false;
                releaseEnvelope();
            }
        }
        if (g > 0.0f)
        {
            // Maps the gain to decibels through its fifth root, so soft hits stay audible: 1 gives
            // 0 dB, and 0.5 gives 80 x 0.871 - 80, about -10.4 dB or a factor of 0.30. Gains above
            // 1 are held at 0 dB.
            const double level = 80.0 * juce::jmin (1.0, std::exp (std::log ((double)g) / 5.0)) - 80.0;
            velocityGain = level > -100.0 ? (float)std::pow (10.0, level / 20.0) : 0.0f;
            triggerEnvelope();
        }
    }
    // velocityGain keeps its value in blocks without new points, so a hit's level holds while it
    // sounds.
    audioNode.gainMultiplier = velocityGain;
}

void SamplePlayer::stopAtOutPoint (int n, double samplesPerBar, double speedFactor) noexcept
{
    const int length = getClipLength();
    // Acts only between a stop request and the stop itself, when launchRequested is already off
    // and launchActive still on.
    if (length <= 0 || !isLooping() || !launchActive.load() || launchRequested.load() || !isPlaying())
        return;
    // The modulo turns an out point of 1.0 into position 0, the loop start, which is the same
    // place on the circle.
    int out = (int)std::floor ((double)length * loopOut->getPlainValue()) % length;
    int r = (int)std::floor (shifter.readPosition);
    const int bar = (int)std::floor (samplesPerBar);
    const bool onTheBar = entranceType.load() == 1 && bar > 0;
    // Reduced to one bar, the loop can stop at the out phase of any of its bars instead of playing
    // on to the last.
    if (onTheBar)
    {
        out %= bar;
        r %= bar;
    }
    if (withinBarWindow (r, out, n * speedFactor, onTheBar ? bar : 0.0))
    {
        launchActive = false;
        releaseEnvelope();
        carry (carryChange);
    }
}

void SamplePlayer::rebuildCacheRegion (int start, int count) noexcept
{
    // The audio thread doesn't wait for the lock. A skipped rebuild costs only an out-of-date
    // piece of waveform.
    const juce::ScopedTryLock sl (clip->lock);
    if (!sl.isLocked())
        return;
    const float zoom = clip->cacheZoom == 0.0f ? 512.0f : clip->cacheZoom;
    // Checked first because growing the cache would allocate. The message thread makes the room,
    // and a later rebuild goes through.
    if ((float)cacheRoom.load() < (float)clip->buffer.getNumSamples() / zoom + 1.0f)
    {
        carry (carryCacheRoom);
        return;
    }
    clip->rebuildCacheRegion (start, count);
}

void SamplePlayer::stackingPass (const juce::AudioBuffer<float>& input) noexcept
{
    auto& clipBuffer = clip->buffer;
    const int length = clipBuffer.getNumSamples();
    const int inLength = input.getNumSamples();
    if (length <= 0 || inLength <= 0)
        return;
    // Clip samples covered by this block. At tempo 1.25 an input of 512 samples is stretched over
    // 640, so that on playback at that tempo it sounds at its original pace.
    const double w = shifter.tempoParam.getPlainValue() * inLength;
    const bool on = stacking.load();
    const float decay = on ? parameter (stackDecayIndex).getPlainValue() / 100.0f : 0.0f;
    // keep = 1 - decay x fade: the default decay of 0 % keeps the old layer whole
    const int head = (int)std::floor (shifter.recordedEnd);
    for (int j = 0; j < w; ++j)
    {
        // Reads the input between samples: with w = 640 and 512 input samples, j = 1 gives q =
        // 0.8, a mix of 20 % of sample 0 and 80 % of sample 1. The index limit repeats the last
        // sample at the end.
        const double q = j / w * inLength;
        const int i0 = juce::jlimit (0, inLength - 1, (int)std::floor (q));
        const int i1 = juce::jlimit (0, inLength - 1, (int)std::floor (q + 1.0));
        const float fraction = (float)(q - std::floor (q));
        // Moves by 0.001 per clip sample, so a full fade takes about 1000 samples and the new
        // layer enters without a click.
        if (on && stackFade < 1.0f)
            stackFade = juce::jmin (1.0f, stackFade + 0.001f);
        else if (!on && stackFade > 0.0f)
            stackFade = juce::jmax (0.0f, stackFade - 0.001f);
        const float keep = 1.0f - decay * stackFade;
        // Wraps the write position at the loop end: head 191900 and j = 150 in a clip of 192000
        // land on 50.
        const int d = (head + length + j) % length;
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto* in = input.getReadPointer (juce::jmin (ch, input.getNumChannels() - 1));
            const float x = in[i0] + (in[i1] - in[i0]) * fraction;
            auto* c = clipBuffer.getWritePointer (ch);
            c[d] = x * stackFade + c[d] * keep;
        }
    }
    rebuildCacheRegion (head, (int)(w * 10.0));
    float end = shifter.recordedEnd + (float)w;
    if (end < 0.0f)
        end += (float)length;
    else if (end >= (float)length)
        end -= (float)length;
    shifter.recordedEnd = end;
}

juce::Colour SamplePlayer::getStateColour()
{
    auto& lf = juce::LookAndFeel::getDefaultLookAndFeel();
    const auto schemeColour = [&lf] (int id)
    { return lf.isColourSpecified (id) ? lf.findColour (id) : juce::Colours::black; };
    const auto base = schemeColour (baseColourId);
    const auto surface = schemeColour (surfaceColourId);

    // The first matching state gives the colour, so recording and stacking come before playing,
    // and a loaded clip before loading or downloading. Focus then brightens the result.
    juce::Colour c = base;
    const bool playing = isPlaying();
    if (recording.load() || (launchState.load() == stackingState && playing))
        c = base.interpolatedWith (juce::Colours::red, 0.66f);
    else if (playing && shifter.readPosition < (float)getClipLength())
    {
        const float l = audioNode.outputRms[0] * 0.5f, r = audioNode.outputRms[1] * 0.5f;
        // Brightness follows the level: 0.2 in silence, and 0.3 x (0.25 + 0.25) + 0.2 = 0.35 with
        // both sides at an RMS of 0.5.
        c = (isLooping() ? juce::Colours::yellowgreen : juce::Colours::green)
                .withBrightness (0.3f * (l + r) + 0.2f);
    }
    else if (isLoaded())
        c = base.interpolatedWith (surface, 0.66f);
    else if (isLoading() || isSaving())
        c = base.interpolatedWith (juce::Colours::orange, 0.66f);
    else if (apiAdaptor.downloader.isThreadRunning())
        c = base.interpolatedWith (juce::Colours::skyblue, 0.66f);

    if (focusedItem != nullptr && focusedItem->getEffectsHost() == playerEffectsHost)
        c = c.withMultipliedBrightness (2.0f).withRotatedHue (0.08f);
    return c.interpolatedWith (surface.withBrightness (0.5f), 0.33f);
}

bool SamplePlayer::isLoaded() const noexcept
{
    return recording.load() || getClipLength() > 0;
}

//==============================================================================
// Audio thread

int SamplePlayer::getClipLength() const noexcept
{
    // Zero while the clip is being loaded or its buffer swapped, so callers need just this one
    // test for having samples to work on.
    return clip->loading.load() ? 0 : clip->buffer.getNumSamples();
}

bool SamplePlayer::isTrack() const noexcept
{
    return getClipLength() > trackSeconds * transport->getSampleRate();
}

void SamplePlayer::prepareToPlay_internal (double sampleRate, int maximumBlockSize)
{
    shifter.prepareToPlay (sampleRate, maximumBlockSize);
    shifter.resampler.filtersOn = false; // the players read unfiltered
    audioNode.buffer.setSize (2, maximumBlockSize);
    setPlayConfigDetails (2, 2, sampleRate, maximumBlockSize);
    envelope.setSampleRate ((int)sampleRate);
    playerEffectsHost->prepareToPlay (sampleRate, maximumBlockSize);
    midiCopy.ensureSize (midiReserveBytes);
    midiDiscard.ensureSize (midiReserveBytes);
    // For blocks of 512 this asks for at least 5120 entries and reserves 7688. The vector is then
    // sized to its capacity, so buildSpeeds only has to limit its count and needn't grow it.
    if ((int)speedArray.capacity() < 10 * maximumBlockSize)
        speedArray.reserve ((size_t)(((speedReserveBlocks * maximumBlockSize + 8) / 8) * 8));
    speedArray.resize (speedArray.capacity());
    // The resize may have added zeros, so the next steady block must fill the array afresh.
    steadyFillLength = 0;
}

void SamplePlayer::triggerEnvelope() noexcept
{
    envelope.startAttack();
}

void SamplePlayer::releaseEnvelope() noexcept
{
    envelope.startRelease();
}

// Silences at once and without a fade, unlike releaseEnvelope, which lets the sound die away.
void SamplePlayer::resetEnvelope() noexcept
{
    envelope.currentValue = 0.0;
    envelope.segmentTime = 0.0;
    envelope.state = ADSR_Generator::stateIdle;
    envelope.active = false;
}

// More than a query: it also settles launch flags, envelope and position when playback has run out
// or a play point is waiting. A call can therefore change what later steps of the block see.
bool SamplePlayer::isPlaying() noexcept
{
    const int length = getClipLength();
    if (length <= 0 || recording.load())
        return false;

    if (launchActive.load())
    {
        const int p = (int)shifter.readPosition;
        const double r = getSampleRate();
        // The position may run from 2 s before the clip to 4 s past its end before a one-shot
        // counts as finished. Loops and waiting play points keep it playing regardless.
        if (-2.0 * r < p && p < length + 4.0 * r)
            return true;
        if (isLooping() || shifter.getNumPlayPoints() > 0)
            return true;
        launchActive = false;
        launchRequested = false;
        // A release already under way is left to run out.
        if (envelope.state.load() != ADSR_Generator::stateRelease)
            resetEnvelope();
    }
    else
    {
        if (shifter.getNumPlayPoints() > 0)
        {
            launchActive = true;
            launchRequested = true;
            audioNode.calculateCurrentVolume();
            return true;
        }
        if (envelope.enabled.load())
        {
            // An attack starts from 0 too, so its state has to be ruled out before a level of 0
            // means finished.
            if (envelope.currentValue.load() <= 0.0 && envelope.state.load() != ADSR_Generator::stateAttack)
            {
                envelope.active = false;
                envelope.state = ADSR_Generator::stateIdle;
            }
            if (envelope.active.load())
                return true;
        }
    }
    // Reached only when nothing sounds any more, so the next start finds the position at the
    // beginning.
    shifter.readPosition = 0.0f;
    launchActive = false;
    return false;
}

// Returns the tempo factor that fits the clip to the host, with 1 for unchanged. A track compares
// tempos, so 126 against 120 bpm gives 1.05. A loop compares lengths: 100000 samples over one bar
// of 96000 give about 1.042.
double SamplePlayer::calculateSyncTempo() noexcept
{
    const auto info = transport->readPositionInfo();
    if (info.bpm == 0.0)
        return 1.0;
    if (playMode.load() == trackMode)
        return clipTempo > 0.0 ? info.bpm / clipTempo : 1.0;
    const int length = getClipLength();
    if (length <= 0 || !isLooping() || recording.load())
        return 1.0;
    const double bars = shifter.syncedLengthParam.getPlainValue();
    const double spb = samplesPerBarAt (transport->getSampleRate(), info);
    // A linked deck's "Play Speed" is already in its per-sample speeds: not applied again.
    return bars > 0.0 ? length / (spb * bars) : 1.0;
}

void SamplePlayer::resetSlipPosToMaster() noexcept
{
    const auto info = transport->readPositionInfo();
    if (isLooping())
    {
        // The loop's length in beats. With 2 bars of 4 beats the span is 8, so a host position of
        // 13 beats leaves 5, and 5 / 8 of 192000 samples is 120000.
        const double span = shifter.syncedLengthParam.getPlainValue() * beatsPerBar (info);
        if (span > 0.0)
            shifter.slipPosition =
                (float)std::floor (std::fmod (info.ppqPosition, span) / span * getClipLength());
        return;
    }
    shifter.slipPosition = 0.0f;
}

void SamplePlayer::resync() noexcept
{
    // Setting parameters below may lead back here, and both threads call this, so a call during a
    // running resync returns at once instead of waiting.
    if (resyncRunning.exchange (true))
        return;
    const bool busy = loading.load() || saving.load();
    if (!busy)
    {
        setIfDifferent (parameter (resyncIndex), 1.0f);
        setIfDifferent (shifter.freqParam, 1.0f);
        setIfDifferent (shifter.speedParam, 0.0f);
        setIfDifferent (shifter.pitchParam, shifter.keyParam.getPlainValue());

        if (getClipLength() > 0 && !recording.load() && getPlayHead() != nullptr)
        {
            const auto info = transport->readPositionInfo();
            const bool track = isTrack();
            float tempo = 1.0f;
            if (track)
                tempo = info.bpm != 0.0 && clipTempo > 0.0 ? (float)(info.bpm / clipTempo) : 1.0f;
            else if (isLooping())
                tempo = (float)calculateSyncTempo();
            setIfDifferent (shifter.tempoParam, tempo);

            if (isLooping() || track)
            {
                // A locked loop takes its place from the host's position. Without the lock, and
                // for tracks, the slip position is used, which renderClip moves on at the normal
                // pace whatever scrubbing did to the read position.
                if (parameter (syncLockIndex).getPlainValue() != 0.0f && !track)
                    resetSlipPosToMaster();
                shifter.resetToPosition (shifter.slipPosition, 0.0, 1.0f);
            }
        }
    }
    resyncRunning = false;
}

void SamplePlayer::barGrid (const juce::AudioPlayHead::CurrentPositionInfo& info, double& samplesPerBar,
                            double& positionInBar) const noexcept
{
    samplesPerBar = samplesPerBarAt (getSampleRate(), info);
    const double beats = beatsPerBar (info);
    // Position 6 in a bar of 4 beats gives phase 0.5, so sample 48000 of 96000. The limit turns
    // negative positions, as in a count-in, into the start of the bar.
    const double phase = juce::jlimit (0.0, 1.0, std::fmod (info.ppqPosition, beats) / beats);
    positionInBar = std::floor (phase * samplesPerBar);
}

// Fills one playback speed per output sample, gliding from the last block's speed to the target,
// then multiplies in the deck's own speeds. renderClip, applyStandstillFade and the view all read
// the result.
void SamplePlayer::buildSpeeds (int n) noexcept
{
    numSpeeds = juce::jmin (n, (int)speedArray.size());
    auto* deck = linkedDeck.load();
    // "Speed" counts in semitones: 12 doubles the rate and -12 halves it.
    const float target =
        shifter.freqParam.getPlainValue() * std::exp2 (shifter.speedParam.getPlainValue() / 12.0f);

    // Under a hand the target applies without friction, and the resync button goes off, because
    // the clip is about to leave its synced place.
    if ((deck != nullptr && deck->isTouched()) || waveformHeld.load())
    {
        if (parameter (resyncIndex).getPlainValue() != 0.0f)
            parameter (resyncIndex).setPlainValue (0.0f);
        targetSpeed = target;
    }
    else
    {
        const float k = deck != nullptr ? deck->getFriction() : 0.5f;
        // Each block covers the share k of what is left: without a deck, a move from 0 to 1 ends
        // the blocks at 0.5, 0.75 and 0.875.
        targetSpeed = startSpeed + (target - startSpeed) * k;
    }

    // A steady speed fills the block with the ramp's one value (already there when the last
    // block filled at least as many with the same bits).
    if (targetSpeed == startSpeed && std::isfinite (startSpeed))
    {
        // Adding zero turns -0 into +0, the bits the ramp's own sum would give.
        const float steady = startSpeed + 0.0f;
        if (numSpeeds > steadyFillLength || std::bit_cast<juce::uint32> (steady) != steadyFillBits)
        {
            juce::FloatVectorOperations::fill (speedArray.data(), steady, numSpeeds);
            steadyFillLength = numSpeeds;
            steadyFillBits = std::bit_cast<juce::uint32> (steady);
        }
    }
    else
    {
        // Reaches the target on the block's last sample, so the next block joins without a step: 1
        // to 2 over four samples gives 1.25, 1.5, 1.75 and 2.
        for (int i = 0; i < numSpeeds; ++i)
            speedArray[(size_t)i] = startSpeed + (targetSpeed - startSpeed) * (float)(i + 1) / (float)n;
        steadyFillLength = 0;
    }

    if (deck != nullptr)
    {
        // The multiplication changes the array, so it can't count as a steady fill next time.
        steadyFillLength = 0;
        int deckSpeeds = 0;
        const float* speeds = deck->getBlockSpeeds (deckSpeeds);
        const int m = juce::jmin (numSpeeds, deckSpeeds);
        juce::FloatVectorOperations::multiply (speedArray.data(), speeds, m);
        // Samples for which the deck gave no speed stand still.
        for (int i = m; i < numSpeeds; ++i)
            speedArray[(size_t)i] = 0.0f;
    }
    startSpeed = targetSpeed;
}

namespace
{
/** std::fmod (x, length) for a positive length: x itself within [0, length) and x - length
    within [length, 2 length), both exact as fmod's result is; fmod itself elsewhere. */
inline double wrapOnce (double x, double length) noexcept
{
    if (x >= 0.0 && x < length)
        return x;
    if (x >= length && x < 2.0 * length)
        return x - length;
    return std::fmod (x, length);
}
} // namespace

// Renders the block in pieces between play points, then works out the read position from the last
// piece. The lock is held throughout, so the clip can't change length under it.
void SamplePlayer::renderClip (int n) noexcept
{
    auto& out = audioNode.buffer;
    const juce::ScopedLock sl (shifter.lock);
    const double inputLength = clip->buffer.getNumSamples();
    const double pace = shifter.getEffectiveTempo() * shifter.getEffectiveRate();
    // Advances as if nobody had scrubbed or jumped, which is what lets resync return to the right
    // place.
    if (inputLength > 0.0)
        shifter.slipPosition = (float)wrapOnce (shifter.slipPosition + n * pace, inputLength);
    shifter.wasPlaying = true;

    int cut = 0;
    // Points at offsets 100 and 300 in a block of 512 give the pieces 0 to 100, 100 to 300 and 300
    // to 512. An offset before the current cut is moved up to it, so finished output isn't written
    // twice.
    for (int p = 0; p < shifter.getNumPlayPoints(); ++p)
    {
        const auto& point = shifter.getPlayPoint (p);
        if (point.offset < 0.0f)
            continue;
        const int offset = juce::jlimit (cut, numSpeeds, (int)point.offset);
        if (offset > cut)
            shifter.getBlock (speedArray.data() + cut, offset - cut, out, cut);
        // The speed just before the jump goes along with the reset; at the block start there is
        // none, so 0 is passed.
        const float fadeSpeed = offset > 0 ? speedArray[(size_t)(offset - 1)] : 0.0f;
        shifter.resetToPosition (point.position, 0.0, fadeSpeed);
        cut = offset;
    }
    if (numSpeeds > cut)
        shifter.getBlock (speedArray.data() + cut, numSpeeds - cut, out, cut);
    shifter.clearPlayPoints();
    // Runs once all the pieces are in place, because the fades lie across the cuts.
    shifter.crossfader.processFades (out);

    const float f = (float)shifter.positionFraction;
    // Only speeds after the last cut count, since resetToPosition has already set the position
    // there. The sum starts from the carried fraction, which is then taken off again.
    const float sum = gl::sumSpeedsInOrder (f, speedArray.data() + cut, numSpeeds - cut) - f;

    double position = shifter.readPosition + pace * sum;
    // One length is added first, so a small step backwards wraps without fmod: -100 in a clip of
    // 192000 becomes 191900.
    if (isLooping() && inputLength > 0.0)
        position = wrapOnce (position + inputLength, inputLength);
    shifter.readPosition = (float)position;
    shifter.positionFraction = position - std::floor (position);
}

void SamplePlayer::followTempo() noexcept
{
    if (!isLooping() || parameter (syncLockIndex).getPlainValue() == 0.0f || recording.load())
        return;
    if (!isPlaying() || launchState.load() == waitingState || launchState.load() == stackingState)
        return;
    if (transport->readPositionInfo().bpm <= 0.0)
        return;
    const double r = calculateSyncTempo();
    // Differences up to 0.01 are left alone, so the tempo isn't rewritten for rounding errors:
    // 1.005 against 1 changes nothing.
    if (std::abs (shifter.getEffectiveTempo() * shifter.getEffectiveRate() - r) > 0.01)
        setIfDifferent (shifter.tempoParam, (float)r);
}

void SamplePlayer::applyStandstillFade (int n) noexcept
{
    // Past the speeds every sample stands still; within them, the slowest decides.
    if (n <= numSpeeds && slowestSpeed (speedArray.data(), n) >= standstillSpeed)
        return;
    auto& out = audioNode.buffer;
    for (int i = 0; i < n; ++i)
    {
        const float s = i < numSpeeds ? std::abs (speedArray[(size_t)i]) : 0.0f;
        if (s < standstillSpeed)
        {
            // Rises smoothly from silence at a standstill: speed 0 gives 0, 0.1 gives 0.75 and 0.2
            // gives 1.
            const float g = 1.0f - (1.0f - 5.0f * s) * (1.0f - 5.0f * s);
            for (int ch = 0; ch < 2; ++ch)
                out.getWritePointer (ch)[i] *= g;
        }
    }
}

// The order of the tests is the priority. It runs late in the block, so handleTransportEvents and
// the recording branch work with the state the previous block ended in.
void SamplePlayer::updateLaunchState() noexcept
{
    int state = emptyState;
    if (stopAtBarPending.load())
        state = waitingState;
    else if (recording.load())
        state = transport->readPositionInfo().isPlaying ? recordingState : waitingState;
    else if (stacking.load())
        state = stackingState;
    else if (launchActive.load() != launchRequested.load() ||
             envelope.state.load() == ADSR_Generator::stateRelease)
        state = changingState;
    else if (isPlaying())
        state = isLooping() ? loopingState : (isTrack() ? trackState : oneShotState);
    else if (isLoaded())
        state = loadedState;

    // Listeners are told when the state differs, not in every block.
    if (launchState.exchange (state) != state)
        carry (carryChange);
}

void SamplePlayer::processBlock_internal (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi) noexcept
{
    auto& out = audioNode.buffer;
    const int n = block.getNumSamples();
    if (clip->loading.load())
    {
        block.clear();
        out.clear();
        // Zero levels also make mixOutput pass over this player, so the old content of its buffer
        // isn't mixed in.
        for (int ch = 0; ch < 2; ++ch)
        {
            audioNode.outputRms.set (ch, 0.0f);
            audioNode.outputPeak.set (ch, 0.0f);
        }
        return;
    }
    out.setSize (2, n, false, false, true); // cleared below; keeping content would reallocate on growth
    if (n == 0 || getPlayHead() == nullptr)
    {
        out.clear();
        return;
    }
    out.clear();
    // The handlers get a copy, because the incoming events are needed again for the effects
    // further down.
    midiCopy.clear();
    midiCopy.addEvents (midi, 0, n, 0);
    midiDiscard.clear();
    audioNode.processMidi (midiCopy, midiDiscard);
    midiDiscard.clear();
    playerEffectsHost->processMidi (midiCopy, midiDiscard);

    const auto info = transport->readPositionInfo();
    double samplesPerBar = 0.0, positionInBar = 0.0;
    barGrid (info, samplesPerBar, positionInBar);
    const double speedFactor = shifter.getEffectiveTempo() * shifter.freqParam.getPlainValue();
    const double launchPhase =
        std::fmod (shifter.syncedLengthParam.getPlainValue() * loopIn->getPlainValue(), 1.0);

    if (!isLooping() || info.isPlaying)
        repeatSlice (n);

    if (resyncRequested.exchange (false))
        resync();
    // The argument is evaluated first, so "Play" and "Launch" come before the cues. Velocity
    // follows, as it reads the play points which both have added.
    const bool releaseRequested = handleCueEvents (handleTransportEvents());
    if (releaseRequested)
        applyRelease();
    applyVelocity();

    if (recordStartPending.exchange (false))
        recordNewClip();
    if (stackStartPending.exchange (false))
        setStacking (true);

    // Stop at the bar
    if (recording.load() && stopAtBarPending.load())
    {
        // The window opens a sixteenth of a bar after the phase at which recording began: 23488 +
        // 6000 = 29488 with a bar of 96000. The extra audio is what the helper folds onto the loop
        // start.
        const double start = samplesPerBar * 0.0625 + recordStartPhase;
        if (withinBarWindow (positionInBar, start, n * speedFactor, samplesPerBar))
            stopRecording();
    }

    // Start on the grid
    const int length = getClipLength();
    if (isLooping() && launchRequested.load() && !launchActive.load())
    {
        // Type 0 starts at once from the in point; other types wait until the bar position reaches
        // the in point's phase.
        if (entranceType.load() == 0)
        {
            shifter.resetToPosition (length * loopIn->getPlainValue(), 0.0, 1.0f);
            launchActive = true;
            triggerEnvelope();
            carry (carryChange);
        }
        else if (withinBarWindow (positionInBar, launchPhase * samplesPerBar, n * speedFactor,
                                  samplesPerBar) &&
                 isLoaded())
        {
            launchActive = true;
            // Set before resync, which starts from it when sync lock is off; with the lock on,
            // resync replaces it with the host's position.
            shifter.slipPosition = (float)positionInBar;
            resync();
            triggerEnvelope();
            carry (carryChange);
        }
    }

    stopAtOutPoint (n, samplesPerBar, speedFactor);

    if (length > 0 || recording.load())
    {
        const bool playing = isPlaying();
        if (shifter.wasPlaying && !playing && !recording.load())
        {
            shifter.wasPlaying = false;
            out.clear();
        }
        buildSpeeds (n);
        if (recording.load() || (launchState.load() == stackingState && playing))
        {
            // The output buffer serves as scratch for the input here. It is cleared again below,
            // so the input isn't heard twice and the clip renders into silence.
            for (int ch = 0; ch < 2; ++ch)
                out.copyFrom (ch, 0, block, juce::jmin (ch, block.getNumChannels() - 1), 0, n);
            if (recording.load())
                recordingPass (out, n);
            else if (stacking.load() || stackFade > 0.0f)
                stackingPass (out);
            out.clear();
        }
        if (playing)
            renderClip (n);

        if (!isTrack() && envelope.enabled.load())
        {
            if (envelope.currentValue.load() > 0.0 || envelope.state.load() == ADSR_Generator::stateAttack)
            {
                if (envelope.active.load())
                    envelope.applyToBlock (out);
            }
            else
            {
                envelope.active = false;
                envelope.state = ADSR_Generator::stateIdle;
            }
        }
        // Only a deck can hold the clip still by hand; without one, slow speeds play at full
        // level.
        if (linkedDeck.load() != nullptr)
            applyStandstillFade (n);
    }

    followTempo();
    audioNode.calculateCurrentVolume();
    audioNode.applyCurrentVolume();
    // Copied afresh, since the handlers above were free to change the first copy.
    midiCopy.clear();
    midiCopy.addEvents (midi, 0, n, 0);
    playerEffectsHost->applyEffects (out, midiCopy);
    audioNode.calculateOutputLevels();
    updateLaunchState();
    // Relaxed order is enough: these are single values for display, and no other data depends on
    // them.
    viewPosition.store (recording.load() ? shifter.recordedEnd : shifter.readPosition,
                        std::memory_order_relaxed);
    viewSpeed.store (numSpeeds > 0 ? speedArray[(size_t)numSpeeds - 1] : 0.0f, std::memory_order_relaxed);

    midi.clear();
    for (const auto meta : midiCopy)
        if (meta.samplePosition >= 0 && meta.samplePosition < 100)
            midi.addEvent (meta.data, meta.numBytes, meta.samplePosition);
}

void SamplePlayer::mixOutput (juce::AudioBuffer<float>& mainBlock) noexcept
{
    if (audioNode.outputRms.size() < 2 || (audioNode.outputRms[0] == 0.0f && audioNode.outputRms[1] == 0.0f))
        return;
    // While some player is soloed, those without solo stay out of the mix.
    if (sharedData->soloActive.load() && audioNode.solo->getPlainValue() == 0.0f)
        return;

    juce::AudioBuffer<float>* target = &mainBlock;
    if (auto* deck = linkedDeck.load())
    {
        target = &deck->getDeckBuffer();
        // Keeps the content, because other players on the same deck may already have mixed into
        // it.
        target->setSize (2, mainBlock.getNumSamples(), true, false, true);
    }
    const int n = juce::jmin (target->getNumSamples(), audioNode.buffer.getNumSamples());
    // Read once before the loop, since the first copy resets the flag. A cleared target needs no
    // addition.
    const bool overwrite = target->hasBeenCleared();
    for (int ch = 0; ch < 2 && ch < target->getNumChannels(); ++ch)
    {
        if (overwrite)
            target->copyFrom (ch, 0, audioNode.buffer, ch, 0, n);
        else
            target->addFrom (ch, 0, audioNode.buffer, ch, 0, n);
    }
}
