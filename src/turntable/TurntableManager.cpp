/*
 * Runs the decks in two passes per block and blends them with a crossfader. processBlock must come
 * first: it feeds MIDI to the crossfader parameters, then empties the deck buffers and works out
 * deck motion, so audio added to those buffers earlier is lost. mixTurntables then turns
 * crossfader positions into per-sample gains, lets each deck process its buffer while those gains
 * are readable, and sums the results. The summing applies no gain itself. prepareToPlay sizes the
 * vectors both passes share, and settings and scenes are stored per deck under zero-based child
 * names.
 */
#include "turntable/TurntableManager.h"

#include "realtime/Decibels.h"
#include "turntable/TurntableEffectsHost.h"

#include <cmath>

namespace
{
// Reserved in midiCopy up front, so the copy made for each deck needs no allocation while a
// block's MIDI fits in it.
constexpr size_t midiReserveBytes = 8192;
/** The attenuation at full fade, dB. */
constexpr double fullFadeDecibels = -120.0;
/** Crossfader positions below this count as 0. */
constexpr float crossfadeFloor = 0.001f;

constexpr ParameterSpec crossPoint (const char* name)
{
    return {name, "", 0.0f, 1.0f, 1.0f, {}, 0.0f, 0.0f, false, MidiParam::momentaryMode};
}

juce::Path chevron()
{
    juce::Path p;
    p.startNewSubPath (0.0f, 0.0f);
    p.lineTo (5.0f, 7.0f);
    p.lineTo (10.0f, 0.0f);
    return p;
}
} // namespace

// Rows must stay in the order of ParameterIndex, because parameter() looks them up by position in
// params.
const ParameterSpec TurntableManager::parameterTable[numParameters] = {
    {"Crossfade", "", 0.0f, 1.0f, 1.0f, {}, ParameterSpec::atInitialValue, 0.5f},
    {"CrossfadeCurve", "", 0.0f, 10.0f, 1.0f, {}, ParameterSpec::atInitialValue, 4.5f},
    {"CrossfadeOffset", "", 0.0f, 4.0f, 1.0f, {}, ParameterSpec::atInitialValue, 0.6f},
    crossPoint ("crossPoint0"),
    crossPoint ("crossPoint1"),
    crossPoint ("crossPoint2"),
};

TurntableManager::TurntableManager()
    : focusedTurntable (new EffectsReferencer ("focused turntable")),
      focusedItem (new EffectsReferencer ("focused item"))
{
    for (const auto& row : parameterTable)
    {
        auto* p = addParam (new MidiParam (row));
        p->settingsIncludeScene = true;
    }
    for (int i = firstCrossPointIndex; i < numParameters; ++i)
        if (auto* v = parameter (i).getParamObject())
        {
            v->setIcon (chevron());
            v->setColor (juce::Colours::lightgoldenrodyellow);
        }
    if (auto* v = parameter (crossfadeIndex).getParamObject())
        v->startRecordingPoints();
    // Gives the vectors and the automation curve a usable size from the start; a later
    // prepareToPlay call replaces the rate and can enlarge the vectors.
    prepareToPlay (44100.0, 512);
}

TurntableManager::~TurntableManager()
{
    // Both handles aim at a host owned by a deck, so they let go before the decks are deleted.
    // Clearing the decks here also deletes them while the manager they point back to still has its
    // members.
    focusedItem->setEffectsHost (nullptr);
    focusedTurntable->setEffectsHost (nullptr);
    decks.clear();
}

void TurntableManager::createTurntables (int n)
{
    for (int i = 0; i < n; ++i)
    {
        auto* deck = decks.add (new Turntable());
        deck->manager = this;
        // Taken after the add, so names count from 1 and continue over repeated calls: with two
        // decks present, the next is "Turntable 3".
        const int number = decks.size();
        deck->deckEffectsHost->setName ("Turntable " + juce::String (number));
        deck->deckEffectsHost->displayName = "Turntable " + juce::String (number);
    }
    if (!decks.isEmpty())
    {
        focusedItem->setEffectsHost (decks[0]->deckEffectsHost.get());
        focusedTurntable->setEffectsHost (decks[0]->deckEffectsHost.get());
    }
}

void TurntableManager::prepareToPlay (double sampleRate, int blockSize)
{
    // A rate of zero or less keeps the previous one.
    if (sampleRate > 0.0)
        preparedRate = sampleRate;
    const auto size = (size_t)juce::jmax (1, blockSize);
    // The vectors only grow, and always together, so positions.size() is also the length of each
    // gain vector.
    if (positions.size() < size)
    {
        positions.resize (size);
        for (auto& g : gains)
            g.resize (size);
    }
    midiCopy.ensureSize (midiReserveBytes);
    if (auto* v = parameter (crossfadeIndex).getParamObject())
        v->prepareAutomationCurve ((int)size);
}

//==============================================================================
float TurntableManager::crossfadeGain (int deckIndex, float c, float offset, float curve) noexcept
{
    if (c < crossfadeFloor)
        c = 0.0f;
    const float a = offset;
    float e = 0.0f;
    // An offset of 1 or more leaves e at 0 for both decks, and the test also keeps the divisor 1 -
    // a above zero.
    if (a < 1.0f)
    {
        if (deckIndex == 0 && c > a)
            e = (c - a) / (1.0f - a);
        else if (deckIndex == 1 && a <= 1.0f - c)
            e = (1.0f - c - a) / (1.0f - a);
    }
    const double attenuation = fullFadeDecibels * std::pow ((double)e, (double)curve);
    return (float)gl::decibelsToGain (attenuation);
}

void TurntableManager::buildCrossfadePositions (int n) noexcept
{
    // The lowest-numbered cue point that is pressed wins and overrides the fader for the whole
    // block.
    int held = -1;
    for (int k = 0; k < 3 && held < 0; ++k)
        if (parameter (firstCrossPointIndex + k).getPlainValue() != 0.0f)
            held = k;

    auto* v = parameter (crossfadeIndex).getParamObject();
    const double* curve =
        v != nullptr ? v->buildAutomationCurve (n, (int)std::lround (preparedRate)) : nullptr;
    // Order of choice for each sample: held cue point, automation curve, then the parameter's
    // plain value when there is no curve.
    for (int i = 0; i < n; ++i)
        positions[(size_t)i] = held >= 0          ? crossPointPositions[(size_t)held]
                               : curve != nullptr ? (float)curve[i]
                                                  : parameter (crossfadeIndex).getPlainValue();
}

void TurntableManager::processBlock (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi) noexcept
{
    static const juce::String anyDevice;
    MidiEventBlock events;
    // The MIDI is taken in chunks: fill returns where the next one starts, and every parameter
    // sees a chunk before the following one is read.
    for (auto it = midi.cbegin(); it != midi.cend();)
    {
        it = events.fill (it, midi.cend());
        for (auto* p : params)
            p->processMidi (events, anyDevice);
    }

    const int n = block.getNumSamples();
    for (auto* deck : decks)
    {
        auto& buffer = deck->getDeckBuffer();
        // The last argument avoids reallocation when the existing storage is large enough, which
        // the audio thread relies on.
        buffer.setSize (2, n, false, false, true);
        buffer.clear();
    }
    for (auto* deck : decks)
        deck->calculateCurrentFreq (n, midi);
}

void TurntableManager::mixTurntables (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi) noexcept
{
    const int n = juce::jmin (block.getNumSamples(), (int)positions.size());
    buildCrossfadePositions (n);
    const float offset = parameter (crossfadeOffsetIndex).getPlainValue();
    const float curve = parameter (crossfadeCurveIndex).getPlainValue();
    for (int d = 0; d < (int)gains.size(); ++d)
    {
        // Starts below the crossfader's 0 to 1 range so that the first sample computes a gain.
        // After that the power function runs only when the position changes, so a resting fader
        // costs one evaluation per deck and block.
        float lastPosition = -1.0f, lastGain = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            const float c = positions[(size_t)i];
            if (c != lastPosition)
            {
                lastPosition = c;
                lastGain = crossfadeGain (d, c, offset, curve);
            }
            gains[(size_t)d][(size_t)i] = lastGain;
        }
    }
    // Opens getCrossfadeGains for the deck calls below; it is closed again once they have run.
    gainsValid = true;

    for (auto* deck : decks)
    {
        auto& buffer = deck->getDeckBuffer();
        // Unlike in processBlock, the existing content is kept here, since it holds what was mixed
        // in since then.
        buffer.setSize (2, block.getNumSamples(), true, false, true);
        // processBlock takes the MIDI by non-const reference, so each deck gets a fresh copy and
        // cannot alter what the next one receives.
        midiCopy.clear();
        midiCopy.addEvents (midi, 0, block.getNumSamples(), 0);
        deck->processBlock (buffer, midiCopy);
    }
    gainsValid = false;

    block.clear();
    for (auto* deck : decks)
    {
        const auto& buffer = deck->getDeckBuffer();
        // JUCE keeps this flag set until something asks to write to the buffer, so an untouched
        // deck costs no addition.
        if (buffer.hasBeenCleared())
            continue;
        const int m = juce::jmin (buffer.getNumSamples(), block.getNumSamples());
        for (int ch = 0; ch < 2 && ch < block.getNumChannels(); ++ch)
            block.addFrom (ch, 0, buffer, ch, 0, m);
    }
}

const float* TurntableManager::getCrossfadeGains (int deckIndex) const noexcept
{
    if (!gainsValid || deckIndex < 0 || deckIndex >= (int)gains.size())
        return nullptr;
    return gains[(size_t)deckIndex].data();
}

//==============================================================================
void TurntableManager::saveSettings (juce::ValueTree settingsTree)
{
    auto node = settingsTree.getOrCreateChildWithName ("ttManager", nullptr);
    saveMidiMap (node);
    for (int i = 0; i < decks.size(); ++i)
        decks[i]->saveDeckSettings (node.getOrCreateChildWithName ("turntable" + juce::String (i), nullptr));
}

void TurntableManager::loadSettings (juce::ValueTree settingsTree)
{
    // A missing node is created, so decks still get a load call with an empty node. loadScene
    // differs: it leaves a deck unchanged when its child is absent.
    auto node = settingsTree.getOrCreateChildWithName ("ttManager", nullptr);
    loadMidiMap (node);
    for (int i = 0; i < decks.size(); ++i)
        decks[i]->loadDeckSettings (node.getOrCreateChildWithName ("turntable" + juce::String (i), nullptr));
}

void TurntableManager::saveScene (juce::ValueTree scene)
{
    auto node = scene.getOrCreateChildWithName ("turntableManager", nullptr);
    for (int i = 0; i < decks.size(); ++i)
        decks[i]->saveScene (node.getOrCreateChildWithName ("turntable" + juce::String (i), nullptr));
}

void TurntableManager::loadScene (juce::ValueTree scene)
{
    auto node = scene.getChildWithName ("turntableManager");
    if (!node.isValid())
        return;
    for (int i = 0; i < decks.size(); ++i)
    {
        auto child = node.getChildWithName ("turntable" + juce::String (i));
        if (child.isValid())
            decks[i]->loadScene (child);
    }
}
