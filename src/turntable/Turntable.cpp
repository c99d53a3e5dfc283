/*
 * Runs one deck. On the audio thread, processVinylControl turns a record's signal into touch and
 * scratch values, calculateCurrentFreq turns the parameters into one speed per sample and queues
 * jumps in the players, addToCurrentAudio sums sound into the deck's buffer, and
 * processBlock_internal applies effects, volume, crossfade, pan and mute. processVinylControl has
 * to precede calculateCurrentFreq for its speed to count in the same block. Work for the message
 * thread is left as bits through carryLater and done by handleCarriedWork.
 */
#include "turntable/Turntable.h"

#include "globals/UserMessage.h"
#include "realtime/Decibels.h"
#include "realtime/GainRamp.h"
#include "sampler/AudioFileDecoder.h"
#include "sampler/SamplePlayer.h"
#include "sampler/ScratchableStream.h"
#include "turntable/TurntableEffectsHost.h"
#include "turntable/TurntableManager.h"
#include "turntable/TurntableMidiAdaptor.h"

#include <cmath>

namespace
{
constexpr size_t midiReserveBytes = 8192;
constexpr int initialBlockSize = 512;
constexpr double fallbackRate = 44100.0;
constexpr double fallbackTempo = 120.0;
constexpr double fallbackBeatsPerBar = 4.0;
/** A speed this close to its target is on it. */
constexpr float speedSnap = 1.0e-6f;
/** A window of 0 bars shows this many seconds. */
constexpr double emptyWindowSeconds = 16.0;

constexpr ParameterSpec button (const char* name, MidiParam::MidiMode mode)
{
    return {name, "", 0.0f, 1.0f, 1.0f, {}, {}, {}, true, mode};
}

constexpr ParameterSpec momentary (const char* name)
{
    return button (name, MidiParam::momentaryMode);
}

constexpr ParameterSpec continuous (const char* name)
{
    return {name, "", 0.0f, 1.0f, 1.0f, {}, {}, {}, false, MidiParam::normalMode};
}

/** The display level of a summed amplitude: -40 dB gives 0, +6 dB gives 1. */
float displayLevel (float v) noexcept
{
    // Zero has no finite logarithm, so it takes the -100 dB floor, which displays as 0. An
    // amplitude of 0.1 is -20 dB, and (-20 + 40) / 46 gives 0.43.
    const float db = v > 0.0f ? juce::jmax (20.0f * std::log10 (v), -100.0f) : -100.0f;
    return juce::jlimit (0.0f, 1.0f, (db + 40.0f) / 46.0f);
}
} // namespace

// buildParameters adds the rows in this order and the index constants pick them by position, so a
// row moved or inserted here needs the same change there. The cue, clear-cue and slice groups must
// each stay eight consecutive rows, because their members are reached as first index plus 0 to 7.
const ParameterSpec Turntable::parameterTable[numParameters] = {
    {"Play", "", 0.0f, 1.0f, 1.0f, {}, 1.0f, 1.0f, true, MidiParam::toggleMode},
    momentary ("Stop"),
    momentary ("syncTrigger"),
    button ("slipMode", MidiParam::toggleMode),
    momentary ("FF"),
    momentary ("Rew"),
    {"Play Speed", "semis", -12.0f, 12.0f, 1.0f, {}, ParameterSpec::atInitialValue, 0.0f},
    momentary ("Touch"),
    {"freqTarget", "", -16.0f, 16.0f, 1.0f, {}, ParameterSpec::atInitialValue, 1.0f},
    button ("Use Ticks", MidiParam::toggleMode),
    momentary ("Tick Forward"),
    momentary ("Tick Back"),
    continuous ("Tempo Shift"),
    continuous ("Pitch Shift"),
    momentary ("Cue1"),
    momentary ("Cue2"),
    momentary ("Cue3"),
    momentary ("Cue4"),
    momentary ("Cue5"),
    momentary ("Cue6"),
    momentary ("Cue7"),
    momentary ("Cue8"),
    momentary ("Clear Cue1"),
    momentary ("Clear Cue2"),
    momentary ("Clear Cue3"),
    momentary ("Clear Cue4"),
    momentary ("Clear Cue5"),
    momentary ("Clear Cue6"),
    momentary ("Clear Cue7"),
    momentary ("Clear Cue8"),
    continuous ("Slice Trigger"),
    {"Slice Length", "meas", 0.015625f, 16.0f, 0.2f, {}, ParameterSpec::atInitialValue, 0.25f},
    continuous ("Slice Offset"),
    momentary ("Slice 1"),
    momentary ("Slice 2"),
    momentary ("Slice 3"),
    momentary ("Slice 4"),
    momentary ("Slice 5"),
    momentary ("Slice 6"),
    momentary ("Slice 7"),
    momentary ("Slice 8"),
    {"Sensitivity", "%", 10.0f, 300.0f, 1.0f, {}, ParameterSpec::atInitialValue, 100.0f},
    {"Friction", "", 0.0f, 1.0f, 1.0f, {}, ParameterSpec::atInitialValue, 0.5f},
};

//==============================================================================
Turntable::Turntable() : InternalPlugin (stereoInOut()), library (sharedData->getLibrary())
{
    pluginType = -1;
    buildParameters();
    initParams();

    freqShift = std::make_unique<MidiParam> (
        ParameterSpec{"FreqShift", "", -16.0f, 16.0f, 1.0f, {}, ParameterSpec::atInitialValue, 1.0f});
    deckNode.mute->midiMode = MidiParam::momentaryMode;
    if (auto* v = deckNode.volume->getParamObject())
        v->startRecordingPoints();

    deckEffectsHost = std::make_unique<TurntableEffectsHost> (*this);
    deckEffectsHost->addChangeListener (this);
    midiAdaptor = std::make_unique<TurntableMidiAdaptor> (*this);
    // Sizes the buffers at once, so that a call made before the deck is prepared with real values
    // finds room for 512 samples. It comes after the effects host and the adaptor are made because
    // the prepare step passes over either while it is null.
    prepareToPlay_internal (fallbackRate, initialBlockSize);
}

Turntable::~Turntable()
{
    // Weak references are cleared first, so they read null while the rest is taken apart. The
    // listener comes off while the effects host still exists, and both helpers, which were given a
    // reference to this deck, go before its own members.
    masterReference.clear();
    deckEffectsHost->removeChangeListener (this);
    deckEffectsHost.reset();
    midiAdaptor.reset();
}

void Turntable::buildParameters()
{
    for (const auto& row : parameterTable)
        addParam (new MidiParam (row));

    parameter (syncTriggerIndex).setName ("Sync");
    parameter (slipModeIndex).setName ("Sync Lock");
    parameter (freqTargetIndex).setName ("Scratch");
    for (int i : {tickForwardIndex, tickBackIndex})
        parameter (i).midiLearnDisabled = true;
    for (int n = 1; n <= 8; ++n)
    {
        // Steps of a twelfth of the hue circle keep the eight cues distinct: cue 1 is lime and cue
        // 5, a third of the circle on, is blue. A cue and its clear button share one colour.
        const auto colour = juce::Colours::lime.withRotatedHue ((float)(n - 1) / 12.0f);
        parameter (firstCueIndex + n - 1).setName (juce::String (n));
        parameter (firstClearCueIndex + n - 1).setName ("X");
        parameter (firstSliceIndex + n - 1).setName (juce::String (n));
        for (int i : {firstCueIndex + n - 1, firstClearCueIndex + n - 1})
            if (auto* v = parameter (i).getParamObject())
            {
                v->setColor (colour);
                v->startRecordingPoints();
            }
    }
    parameter (sliceLengthIndex).valuePrefix = "1/";
    for (int i : {sensitivityIndex, frictionIndex, useTicksIndex})
        parameter (i).settingsIncludeScene = true;
}

//==============================================================================
// Message thread

void Turntable::prepareToPlay_internal (double sampleRate, int maxBlock)
{
    const auto size = (size_t)juce::jmax (1, maxBlock);
    // These arrays only grow, so after a change to smaller blocks they are longer than the block
    // and their users must go by numSpeeds or the block's own length. New speeds start at
    // currentSpeed, new gains at 1.
    if (speeds.size() < size)
    {
        speeds.resize (size, currentSpeed);
        volumeGains.resize (size, 1.0f);
    }
    deckNode.buffer.setSize (2, (int)size, true, true, true);
    midiCopy.ensureSize (midiReserveBytes);
    midiDiscard.ensureSize (midiReserveBytes);
    if (auto* v = deckNode.volume->getParamObject())
        v->prepareAutomationCurve ((int)size);
    vinyl.prepare (sampleRate, (int)size);
    if (midiAdaptor != nullptr)
        midiAdaptor->prepare (sampleRate, (int)size);
    if (deckEffectsHost != nullptr)
        deckEffectsHost->prepareToPlay (sampleRate, (int)size);
    if (manager != nullptr)
        manager->prepareToPlay (sampleRate, (int)size);
}

void Turntable::setPlayHead (juce::AudioPlayHead* newPlayHead)
{
    InternalPlugin::setPlayHead (newPlayHead);
    deckEffectsHost->setSlotsPlayHead (newPlayHead);
}

void Turntable::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == deckEffectsHost.get())
        deckEffectsHost->setSlotsPlayHead (getPlayHead());
    else
        InternalPlugin::changeListenerCallback (source);
}

void Turntable::makeCurrentPlayer (SamplePlayer& player)
{
    currentPlayer = &player;
    sendChangeMessage();
}

// scratchGestureOpen pairs each beginGesture with one endGesture: a repeated call with the same
// value, or an off with no on before it, neither opens nor closes a gesture.
void Turntable::setMouseScratching (bool on)
{
    mouseScratching = on;
    auto& touch = parameter (touchIndex);
    const float value = on ? 1.0f : 0.0f;
    if (touch.getPlainValue() != value)
        touch.setPlainValue (value);

    auto& target = parameter (freqTargetIndex);
    if (on && !scratchGestureOpen)
    {
        target.beginGesture();
        scratchGestureOpen = true;
    }
    else if (!on && scratchGestureOpen)
    {
        target.endGesture();
        scratchGestureOpen = false;
    }
}

int Turntable::getDeckIndex() const noexcept
{
    return manager != nullptr ? manager->decks.indexOf (this) : 0;
}

void Turntable::handleCarriedWork (juce::uint32 bits)
{
    if ((bits & carrySync) != 0)
        resyncToMaster();
    if ((bits & carryCues) != 0)
    {
        // exchange takes the bits and zeroes them in one step, so a press added meanwhile by the
        // audio thread stays for the next call. It comes before the null test, so presses made
        // with no current player are dropped and do not reach a player chosen later.
        const auto cues = cueBits.exchange (0);
        const auto clears = clearBits.exchange (0);
        auto* player = currentPlayer.load();
        if (player == nullptr)
            return;
        for (int c = 0; c < 8; ++c)
        {
            auto& cue = player->parameter (SamplePlayer::firstCueIndex + c);
            // Bits 0 to 7 are presses and bits 8 to 15 releases, so a release of cue 3 is bit 10.
            // When one batch holds both for a cue, its parameter is set to the pressed value and
            // then to 0.
            if ((cues & (1u << c)) != 0)
                cue.setPlainValue (cueValues[(size_t)c].load());
            if ((cues & (1u << (8 + c))) != 0)
                cue.setPlainValue (0.0f);
            if ((clears & (1u << c)) != 0)
                player->cuePoints[(size_t)c] = -1.0f;
        }
        if (clears != 0)
            player->sendChangeMessage();
    }
}

void Turntable::resyncToMaster()
{
    for (auto* player : players)
        if (player != nullptr && player->linkedDeck.load() == this)
            player->resync();

    const auto info = transport->readPositionInfo();
    const double beats = info.timeSigNumerator > 0 ? (double)info.timeSigNumerator : fallbackBeatsPerBar;
    // With 4 beats to the bar, position 10 gives 2 / 4 = 0.5. fmod keeps the sign, so position -1
    // gives -0.25, which is moved up to 0.75.
    const double phase = std::fmod (info.ppqPosition, beats) / beats;
    barPhase = (float)(phase < 0.0 ? phase + 1.0 : phase);
}

void Turntable::updateArray (int width, float zoomBars)
{
    levelArray.clearQuick();
    if (width <= 0)
        return;
    levelArray.insertMultiple (0, 0.0f, width);

    const double rate = transport->getSampleRate();
    if (getPlayHead() == nullptr || rate <= 0.0)
        return;
    const auto info = transport->readPositionInfo();
    const double bpm = info.bpm == 0.0 ? fallbackTempo : info.bpm;
    const double beats = info.timeSigNumerator == 0 ? fallbackBeatsPerBar : (double)info.timeSigNumerator;
    double window = zoomBars * rate * beats * 60.0 / bpm;
    if (window == 0.0)
        window = emptyWindowSeconds * rate;
    const double column = window / width;

    for (auto* player : players)
    {
        if (player == nullptr || player->linkedDeck.load() != this || !player->isPlaying())
            continue;
        auto& clip = *player->clip;
        const juce::ScopedLock sl (clip.lock);
        const int entries = clip.cachedArray.size();
        const double length = clip.buffer.getNumSamples();
        if (clip.cacheZoom <= 0.0f || entries == 0 || length <= 0.0)
            continue;
        const bool looping = player->isLooping();
        const double zoom = clip.cacheZoom;
        // With 441 samples to a column and a cacheZoom of 100, four entries are averaged per
        // column. Where a column spans less than one entry, one is still read, so neighbouring
        // columns can show the same entry.
        const int perColumn = juce::jmax (1, (int)(column / zoom));
        for (int i = 0; i < width; ++i)
        {
            // The read position sits in the middle of the width. A looping clip wraps, the second
            // fmod handling negative remainders (-100 in a clip of 1000 becomes 900); a clip that
            // does not loop adds nothing to columns outside it.
            double position = player->shifter.readPosition - window / 2.0 + i * column;
            if (looping)
                position = std::fmod (std::fmod (position, length) + length, length);
            else if (position < 0.0 || position >= length)
                continue;
            const int first = (int)(position / zoom);
            double sum = 0.0;
            for (int k = 0; k < perColumn; ++k)
            {
                int e = first + k;
                if (e >= entries)
                {
                    if (!looping)
                        break;
                    e %= entries;
                }
                sum += clip.cachedArray.getUnchecked (e);
            }
            levelArray.getReference (i) += (float)(sum / perColumn);
        }
    }
    if (auto* stream = scratchSource.load())
        stream->addToRMSArray (&levelArray, (int)window);

    // The display scale is logarithmic, so it is applied once, after the players and the scratch
    // source have been added; levels converted earlier could not be summed.
    for (auto& v : levelArray)
        v = displayLevel (v);
}

void Turntable::addAudio (juce::File& file, bool playWhenLoaded)
{
    const auto path = file.getFullPathName();
    juce::String problem;
    if (path.isEmpty())
        problem = "no file was given";
    else if (file.isDirectory())
        problem = "it is a folder";
    else if (!file.existsAsFile())
        problem = "the file does not exist";
    else
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        if (AudioFileDecoder::createReader (formats, file) == nullptr)
            problem = "it is not an audio file that can be read";
    }
    if (problem.isNotEmpty())
    {
        gl::showMessage ("Cannot load " + (path.isEmpty() ? juce::String ("the file") : file.getFileName()) +
                         ": " + problem);
        return;
    }

    for (auto* player : players)
    {
        // The first empty player already linked to this deck takes the file; a loaded one is not
        // replaced. playWhenLoaded is set before loadAudio so that the flag is in place however
        // soon the load finishes.
        if (player == nullptr || player->isLoaded() || player->linkedDeck.load() != this)
            continue;
        player->linkedDeck = this;
        if (playWhenLoaded)
            player->playWhenLoaded = true;
        player->loadAudio (file);
        makeCurrentPlayer (*player);
        return;
    }
}

//==============================================================================
// Scenes and settings

void Turntable::saveScene (juce::ValueTree scene)
{
    for (auto* p : params)
        p->saveScene (scene);
    deckNode.saveScene (scene);
    deckEffectsHost->saveEffectsChain (scene);
}

void Turntable::loadScene (juce::ValueTree scene)
{
    for (auto* p : params)
        p->loadScene (scene);
    deckNode.loadScene (scene);
    deckEffectsHost->loadEffectsChain (scene);
}

void Turntable::saveDeckSettings (juce::ValueTree node)
{
    saveMidiMap (node);
    for (auto* p : {deckNode.volume.get(), deckNode.pan.get(), deckNode.mute.get(), deckNode.solo.get()})
        p->saveSettings (node);
    node.setProperty ("midiTouchMode", midiTouchMode.load(), nullptr);
    midiAdaptor->saveSettings (node);
    deckEffectsHost->saveMap (node);
}

void Turntable::loadDeckSettings (juce::ValueTree node)
{
    loadMidiMap (node);
    for (auto* p : {deckNode.volume.get(), deckNode.pan.get(), deckNode.mute.get(), deckNode.solo.get()})
        p->loadSettings (node);
    midiTouchMode = (double)node.getProperty ("midiTouchMode", 0) != 0.0 ? 1 : 0;
    midiAdaptor->loadSettings (node);
    deckEffectsHost->loadMap (node);
}

//==============================================================================
// Audio thread

const float* Turntable::getBlockSpeeds (int& count) const noexcept
{
    count = numSpeeds;
    return speeds.data();
}

float* Turntable::getBlockSpeedsForWriting (int& count) noexcept
{
    count = numSpeeds;
    return speeds.data();
}

bool Turntable::isTouched() const noexcept
{
    return params.getUnchecked (touchIndex)->getPlainValue() != 0.0f;
}

float Turntable::getFriction() const noexcept
{
    return juce::jlimit (0.0f, 1.0f, params.getUnchecked (frictionIndex)->getPlainValue());
}

bool Turntable::drives (SamplePlayer& player) const noexcept
{
    return player.linkedDeck.load() == this && player.getClipLength() > 0 && player.isPlaying();
}

// A tempo, rate or beat count that is not positive falls back to its constant, so callers can
// divide by the result. At 44100 Hz, 120 bpm and 4 beats it is 88200.
double Turntable::samplesPerBar() const noexcept
{
    const double prepared = getSampleRate();
    const double rate = prepared > 0.0 ? prepared : fallbackRate;
    const auto info = transport->readPositionInfo();
    const double bpm = info.bpm > 0.0 ? info.bpm : fallbackTempo;
    const double beats = info.timeSigNumerator > 0 ? (double)info.timeSigNumerator : fallbackBeatsPerBar;
    return rate * beats * 60.0 / bpm;
}

void Turntable::followTarget (int n) noexcept
{
    const bool play = parameter (playIndex).getPlainValue() != 0.0f;
    // Play speed is in semitones: 12 doubles the motor speed, -12 halves it, and with Play off the
    // motor stands still.
    const float motor = play ? std::exp2 (parameter (playSpeedIndex).getPlainValue() / 12.0f) : 0.0f;
    float target = motor;
    if (isTouched())
        target = parameter (freqTargetIndex).getPlainValue() * parameter (sensitivityIndex).getPlainValue() /
                 200.0f * motor;
    // The decoder has smoothed the record's speed already: followed at once.
    if (vinylDriving)
        target = vinylSpeed;

    // The share of the remaining gap closed in this block, so the time taken to settle depends on
    // the block length. A friction of 1 gives a share of 1 and reaches the target within the
    // block; 0 leaves minimumFollow.
    const float follow = vinylDriving ? 1.0f : minimumFollow + (1.0f - minimumFollow) * getFriction();
    float next = currentSpeed + (target - currentSpeed) * follow;
    if (std::abs (target - next) < speedSnap)
        next = target;
    // The last sample lands exactly on next: going from 0 to 1 over 4 samples gives 0.25, 0.5,
    // 0.75, 1. The following block starts from there, so the speed has no step between blocks.
    for (int i = 0; i < n; ++i)
        speeds[(size_t)i] = currentSpeed + (next - currentSpeed) * (float)(i + 1) / (float)n;
    currentSpeed = next;
}

void Turntable::calculateCurrentFreq (int numSamples, juce::MidiBuffer&) noexcept
{
    numSpeeds = juce::jlimit (0, (int)speeds.size(), numSamples);
    const int n = numSpeeds;
    if (n == 0)
        return;

    followTarget (n);
    if (auto* v = freqShift->getParamObject())
        v->value.store (currentSpeed);
    for (int i = 0; i < n; i += speedHistoryStep)
        speedHistory.append (speeds[(size_t)i]);

    const double barSamples = samplesPerBar();
    const float sync = parameter (syncTriggerIndex).getPlainValue();
    const float touch = parameter (touchIndex).getPlainValue();
    const bool slip = parameter (slipModeIndex).getPlainValue() != 0.0f;
    // Only the change from 0 asks for a sync, so a held button asks once. With slip mode on,
    // letting go of the platter asks too, as scratching has moved the players off the bar.
    if (sync != 0.0f && lastSync == 0.0f)
        carryLater (carrySync);
    if (slip && touch == 0.0f && lastTouch != 0.0f)
        carryLater (carrySync);
    lastSync = sync;
    lastTouch = touch;

    // jumpToSlices reads barPhase, so it has to run before the phase is moved on below; it then
    // works with the value from the start of this block.
    jumpToSlices (barSamples);
    rollLoop (n, barSamples);
    takeCuePresses();

    double travelled = 0.0;
    for (int i = 0; i < n; ++i)
        travelled += speeds[(size_t)i];
    double phase = barPhase.load() + travelled / barSamples;
    // floor, unlike cutting off the fraction, also keeps backward travel inside the bar: -0.1
    // becomes 0.9.
    phase -= std::floor (phase);
    barPhase = (float)phase;
}

void Turntable::rollLoop (int n, double barSamples) noexcept
{
    const float trigger = parameter (sliceTriggerIndex).getPlainValue();
    const int listed = juce::jmin (numPlayers, players.size());
    if (trigger != 0.0f && lastSliceTrigger == 0.0f)
    {
        // Positions are noted whether or not a player is running, because drives is asked only at
        // each jump; a player started during the roll then has a place to return to.
        rolling = true;
        rollDistance = 0.0;
        for (int p = 0; p < listed; ++p)
            if (auto* player = players.getUnchecked (p))
                rollStarts[(size_t)p] = player->shifter.readPosition;
    }
    else if (trigger == 0.0f && lastSliceTrigger != 0.0f)
    {
        rolling = false;
        sliceLength = 0.0f;
        sliceOffset = 0.0f;
        if (parameter (slipModeIndex).getPlainValue() != 0.0f)
            carryLater (carrySync);
    }
    lastSliceTrigger = trigger;
    if (!rolling)
        return;

    const double length = parameter (sliceLengthIndex).getPlainValue() * barSamples;
    sliceLength = (float)length;
    if (length <= 0.0)
        return;
    double distance = rollDistance;
    for (int i = 0; i < n; ++i)
    {
        // Distance is the sum of the speeds, so the roll follows the deck. A quarter of an
        // 88200-sample bar is 22050; once that is reached the jump is queued at sample i, and the
        // overshoot is kept so that repeats do not drift.
        if (distance >= length)
        {
            for (int p = 0; p < listed; ++p)
                if (auto* player = players.getUnchecked (p); player != nullptr && drives (*player))
                    player->shifter.addPlayPoint (rollStarts[(size_t)p], i, 1.0f);
            distance -= length;
        }
        distance += speeds[(size_t)i];
    }
    rollDistance = distance;
    const double offset = std::fmod (distance, length);
    sliceOffset = (float)(offset < 0.0 ? offset + length : offset);
}

void Turntable::jumpToSlices (double barSamples) noexcept
{
    for (int k = 0; k < 8; ++k)
    {
        const float value = parameter (firstSliceIndex + k).getPlainValue();
        const bool pressed = value != 0.0f && lastSlices[(size_t)k] == 0.0f;
        lastSlices[(size_t)k] = value;
        if (!pressed)
            continue;
        for (auto* player : players)
        {
            if (player == nullptr || !drives (*player))
                continue;
            // pace turns a bar of output into a bar of the clip's own samples. Going back by the
            // bar phase finds the bar's start, and slice k lies k eighths further: from position
            // 100000 at phase 0.5 with an 88200-sample bar, k = 2 gives 100000 - 44100 + 22050 =
            // 77950.
            const double pace = player->shifter.getEffectiveTempo() * player->shifter.getEffectiveRate();
            const double bar = barSamples * pace;
            double position = player->shifter.readPosition - barPhase.load() * bar + k / 8.0 * bar;
            const double length = player->getClipLength();
            if (player->isLooping())
                position = std::fmod (std::fmod (position, length) + length, length);
            player->shifter.addPlayPoint (juce::jlimit (0.0, length, position), 0.0, 1.0f);
        }
    }
}

void Turntable::takeCuePresses() noexcept
{
    juce::uint32 cues = 0, clears = 0;
    for (int c = 0; c < 8; ++c)
    {
        if (auto* v = parameter (firstCueIndex + c).getParamObject())
        {
            const int count = v->takeRealTimePoints (presses.data(), (int)presses.size());
            for (int i = 0; i < count; ++i)
            {
                const float value = presses[(size_t)i].pointValue;
                if (value != 0.0f)
                {
                    // Stored before its bit is published below, so handleCarriedWork finds the
                    // value once it sees the bit. Several presses of one cue in a block leave the
                    // last value.
                    cueValues[(size_t)c] = value;
                    cues |= 1u << c;
                }
                else
                    cues |= 1u << (8 + c);
            }
        }
        if (auto* v = parameter (firstClearCueIndex + c).getParamObject())
        {
            const int count = v->takeRealTimePoints (presses.data(), (int)presses.size());
            for (int i = 0; i < count; ++i)
                if (presses[(size_t)i].pointValue != 0.0f)
                    clears |= 1u << c;
        }
    }
    if (cues == 0 && clears == 0)
        return;
    // fetch_or adds to bits not yet taken, so presses from successive blocks gather. carryLater
    // comes last, or the message thread could look before the bits are there.
    cueBits.fetch_or (cues);
    clearBits.fetch_or (clears);
    carryLater (carryCues);
}

void Turntable::writePlainFromAudio (int index, float x) noexcept
{
    auto& p = parameter (index);
    if (p.getPlainValue() != x)
        p.updateValue (p.convertTo0to1 (x), false, 0.0);
}

void Turntable::processVinylControl (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi) noexcept
{
    const bool vinylOn = vinyl.enabled.load();
    if (vinylOn)
    {
        vinyl.process (block);
        vinylSpeed = vinyl.getSpeed();
        writePlainFromAudio (freqTargetIndex, vinylSpeed);
        writePlainFromAudio (touchIndex, vinyl.isRecordDown() ? 1.0f : 0.0f);
    }
    else if (vinylDriving)
    {
        // Vinyl switched off: the record lets go of the platter.
        vinylSpeed = 0.0f;
        writePlainFromAudio (touchIndex, 0.0f);
    }
    // Updated after the branches, which need the previous block's state to notice the switch-off
    // exactly once; followTarget then reads the new state.
    vinylDriving = vinylOn;
    midiAdaptor->processMidi (midi, block.getNumSamples(), !vinylOn);
}

void Turntable::addToCurrentAudio (const juce::AudioBuffer<float>& audio) noexcept
{
    auto& buffer = deckNode.buffer;
    const int n = juce::jmin (buffer.getNumSamples(), audio.getNumSamples());
    if (n == 0 || audio.hasBeenCleared())
        return;
    // The first sound after a clear is copied and later sound is added. The state is read before
    // the loop because writing channel 0 ends it. A mono source feeds both channels through the
    // limit on from.
    const bool overwrite = buffer.hasBeenCleared();
    for (int ch = 0; ch < 2 && ch < buffer.getNumChannels(); ++ch)
    {
        const int from = juce::jmin (ch, audio.getNumChannels() - 1);
        if (overwrite)
            buffer.copyFrom (ch, 0, audio, from, 0, n);
        else
            buffer.addFrom (ch, 0, audio, from, 0, n);
    }
}

const float* Turntable::buildVolumeCurve (int numSamples) noexcept
{
    const int n = juce::jmin (numSamples, (int)volumeGains.size());
    auto* v = deckNode.volume->getParamObject();
    const double rate = getSampleRate() > 0.0 ? getSampleRate() : fallbackRate;
    const double* curve = v != nullptr ? v->buildAutomationCurve (n, (int)std::lround (rate)) : nullptr;
    // NaN is unequal to every number, so the first sample always converts; after that a run of
    // equal levels reuses gain and skips the decibel conversion.
    double lastLevel = std::nan ("");
    float gain = 1.0f;
    for (int i = 0; i < n; ++i)
    {
        const double level = curve != nullptr ? curve[i] : (double)deckNode.volume->getPlainValue();
        if (level != lastLevel)
        {
            lastLevel = level;
            gain = (float)gl::decibelsToGain (level);
        }
        volumeGains[(size_t)i] = gain;
    }
    return volumeGains.data();
}

void Turntable::processBlock_internal (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi) noexcept
{
    const int n = block.getNumSamples();
    midiCopy.clear();
    midiCopy.addEvents (midi, 0, n, 0);
    midiDiscard.clear();
    deckNode.processMidi (midiCopy, midiDiscard);
    deckEffectsHost->processMidi (midiCopy, midiDiscard);
    midiDiscard.clear();
    midiCopy.clear();
    midiCopy.addEvents (midi, 0, n, 0);
    deckEffectsHost->applyEffects (block, midiCopy);

    const int m = juce::jmin (n, (int)volumeGains.size());
    const float* volume = buildVolumeCurve (m);
    const float* crossfade = manager != nullptr ? manager->getCrossfadeGains (getDeckIndex()) : nullptr;

    // Mute is a target of 0 for both channels, so the ramp below fades the sound over the block
    // and does not cut it.
    float targets[2]{0.0f, 0.0f};
    if (deckNode.mute->getPlainValue() == 0.0f)
    {
        float position = 0.5f;
        if (auto* p = deckNode.pan->getParamObject())
            position = p->getActiveSet().fullRange.convertTo0to1 (deckNode.pan->getPlainValue());
        double left = 0.0, right = 0.0;
        AudioNode::panGains (position, left, right);
        targets[0] = (float)left;
        targets[1] = (float)right;
    }

    if (!block.hasBeenCleared())
    {
        for (int ch = 0; ch < 2 && ch < block.getNumChannels(); ++ch)
        {
            auto* samples = block.getWritePointer (ch);
            juce::FloatVectorOperations::multiply (samples, volume, m);
            if (crossfade != nullptr)
                juce::FloatVectorOperations::multiply (samples, crossfade, m);
            // A block of 600 samples with gains for 512 keeps volume[511] for the other 88, which
            // would otherwise sound without the deck's volume.
            if (n > m)
                juce::FloatVectorOperations::multiply (samples + m, m > 0 ? volume[m - 1] : 1.0f, n - m);
            gl::applyGainRamp (samples, n, stripGains[ch], targets[ch]);
        }
    }
    // Stored for a cleared block too, although it skips the ramp: the next block with sound then
    // starts from the current setting and does not slide in from an old one.
    stripGains[0] = targets[0];
    stripGains[1] = targets[1];
    deckNode.calculateOutputLevelsFrom (&block);
}
