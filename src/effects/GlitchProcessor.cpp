/*
 * Replays slices of the recorded bar over the incoming audio. processBlock_internal() keeps a
 * fixed order: it matches the bar length to the transport, records the untouched input, then walks
 * the samples, where startSlice() sets up a slice and playSample() reads it until its passes are
 * used up. The wet sound then goes through filter, gain and strip before it joins the scaled
 * input. sequencer.currentStep doubles as the switch: a value from 0 up means a slice plays, -1
 * means none. Slice bounds and read position are published for views at the end of the block.
 */
#include "effects/GlitchProcessor.h"

#include "effects/GlitchMachineUI.h"
#include "realtime/BlockLevels.h"
#include "realtime/CircularBufferCopy.h"
#include "realtime/Decibels.h"
#include "realtime/GainRamp.h"

#include <cmath>

// The ranges in these rows are repeated as limits in the boundedValue() calls below, so a range
// changed here has to change there as well.
const ParameterSpec GlitchProcessor::dryRow{"Dry", "dB", -80.0f, 0.0f, 3.0f, {}, 1.0f, 0.0f};
const ParameterSpec GlitchProcessor::wetRow{"Wet", "dB", -80.0f, 0.0f, 3.0f, {}, 1.0f, 0.0f};
const ParameterSpec GlitchProcessor::lengthRow{"Length", "", 0.0f, 1.0f};
const ParameterSpec GlitchProcessor::repeatsRow{"Repeats", "", 1.0f, 16.0f, 1.0f, {}, 0.5f, 8.0f, true};
const ParameterSpec GlitchProcessor::decayRow{"Decay", "dB", 0.0f, 3.0f, 1.0f, {}, 0.5f, 0.2f};
const ParameterSpec GlitchProcessor::reverseChanceRow{
    "Reverse Chance", "%", 0.0f, 100.0f, 1.0f, {}, 0.5f, 0.0f};
const ParameterSpec GlitchProcessor::pitchChanceRow{"Pitch Chance", "%", 0.0f, 100.0f, 1.0f, {}, 0.5f, 0.0f};
const ParameterSpec GlitchProcessor::pitchShiftRow{"Pitch Shift", "semis", -12.0f, 12.0f,
                                                   1.0f,          {},      0.5f,   0.0f};
const ParameterSpec GlitchProcessor::pitchRampRow{"Pitch Ramp", "%", 0.0f, 100.0f, 1.0f, {}, 0.0f, 50.0f};

namespace
{
/** "Length" in measures: its beat range, the skew that puts 0.2 at mid travel, its value. */
constexpr float shortestLength = 1.0f / 64.0f, longestLength = 1.0f, initialLength = 0.5f;
const float lengthSkew = (float)(-0.6931472 / std::log (0.2));
/** The largest playback rate either way. */
constexpr float maxRate = 4.0f;
/** Share of the distance to normal speed the rate moves per block at "Pitch Ramp" 100 %. */
constexpr double rampPerBlock = 0.02;
/** Initial lengths of the wet block and the bar before the first preparation. */
constexpr int initialBlockSize = 512, initialBarSamples = 1024;
/** MIDI bytes reserved for the filter's copy of a block's events. */
constexpr int filterMidiBytes = 2048;
/** Bars are counted up to this many samples (far beyond any storage), so that every count, even
    at the top rate, fits an int. */
constexpr double maxBarSamples = 1 << 28;
/** The time over which a level falls, in seconds. */
constexpr double levelFallSeconds = 0.25;

/** Writes n samples of block from writePos on into bar, wrapping as often as needed; a mono
    block fills both bar channels. */
void recordInto (juce::AudioBuffer<float>& bar, const juce::AudioBuffer<float>& block, int writePos,
                 int n) noexcept
{
    const int length = bar.getNumSamples();
    const int channels = block.getNumChannels();
    if (channels == 0 || writePos < 0 || writePos >= length)
        return;
    forEachRingSpan (writePos, n, length,
                     [&] (int ringStart, int blockStart, int count)
                     {
                         for (int c = 0; c < GrowingStereoBuffer::numChannels; ++c)
                             bar.copyFrom (c, ringStart, block, juce::jmin (c, channels - 1), blockStart,
                                           count);
                     });
}
} // namespace

GlitchProcessor::GlitchProcessor() : InternalPlugin (stereoInOut())
{
    pluginType = glitchType;
    autoLoadDefaultProgram = false;
    random.setSeedRandomly();

    if (filter.enabledParam.getPlainValue() != 1.0f)
        filter.enabledParam.setPlainValue (1.0f);
    filter.createFilter (1, 4);

    // The addParam() calls follow the order of ParameterIndex, because the rest of the class reads
    // params by those indexes.
    addParam (new MidiParam (enabledParam));
    addParam (new MidiParam (dryRow));
    addParam (new MidiParam (wetRow));

    auto* length = addParam (new MidiParam (lengthRow));
    juce::NormalisableRange<float> measures (shortestLength, longestLength);
    measures.skew = lengthSkew;
    length->setQProps (Beat, measures, 0, true);
    if (auto* v = length->getParamObject())
    {
        v->setBeatQuant (BeatQuantizations::straight);
        v->beatSet.defaultValue = 0.5f;
    }
    if (length->getPlainValue() != initialLength)
        length->setPlainValue (initialLength);
    length->valuePrefix = "1/";

    addParam (new MidiParam (repeatsRow));
    addParam (new MidiParam (decayRow));
    // Stands for the strip's own pan, which processBlock_internal() applies through audioNode
    // rather than reading it by index.
    addParam (new MidiParam (*audioNode.pan));
    addParam (new MidiParam (reverseChanceRow));
    addParam (new MidiParam (pitchChanceRow));

    auto* shift = addParam (new MidiParam (pitchShiftRow));
    shift->setQProps (Pitch, juce::NormalisableRange<float> (-12.0f, 12.0f), 0, false);
    if (auto* v = shift->getParamObject())
    {
        v->pitchSet.defaultValue = 0.5f;
        v->setPitchQuant (MusicalScales::semis);
    }
    addParam (new MidiParam (pitchRampRow));

    for (int i = 0; i < numParameters - filterIndex; ++i)
    {
        auto* p = addParam (new MidiParam (*filter.getControlParameter (i)));
        const auto name = "Filter " + filter.getControlParameter (i)->getName (100);
        p->setId (name);
        p->setName (i == AutoFilterProcessor::lfoFreqIndex ? juce::String ("Filter LFO F") : name);
    }

    mixParam.updateValue (1.0f, true, 0.0);

    wetStorage.setSize (2, initialBlockSize);
    wetStorage.clear();
    barBuffer.allocate (initialBarSamples, initialBarSamples);
    filterMidi.ensureSize (filterMidiBytes);
    initParams();
}

GlitchProcessor::~GlitchProcessor() = default;

//==============================================================================
float GlitchProcessor::boundedValue (int index, float lo, float hi, float fallback) const noexcept
{
    const auto* p = params[index];
    const float v = p != nullptr ? p->getPlainValue() : fallback;
    // The finite test comes first because jlimit() lets NaN through; an infinite value also yields
    // the fallback, not a limit.
    return std::isfinite (v) ? juce::jlimit (lo, hi, v) : fallback;
}

float GlitchProcessor::chanceOf (int index) const noexcept
{
    return boundedValue (index, 0.0f, 100.0f, 0.0f) / 100.0f;
}

void GlitchProcessor::startSlice (int step, double barSamples, int barLength) noexcept
{
    sequencer.currentStep = step;
    // With a bar of 96000 samples and a length of 0.5 this is 48000. Step 4 then starts at 24000
    // and ends at 72000; step 12 starts at 72000 and its end wraps round to 24000.
    const int length = (int)(settings.length * barSamples);

    auto& s = slice;
    // barSamples can exceed barLength when the storage is capped, so the start is limited and the
    // length reduced to stay inside the recording.
    s.start = juce::jlimit (0, barLength - 1, (int)(barSamples * step * 0.0625));
    s.end = (barLength + s.start + length % barLength) % barLength;
    s.repeatCount = 0;
    settings.passGain = 1.0f;
    s.passLength = juce::jmax (1.0, (double)length);

    // nextFloat() lies from 0 up to but not including 1, so a chance of 0 never reverses and 1
    // always does.
    s.baseRate = chanceOf (reverseChanceIndex) > random.nextFloat() ? -1.0f : 1.0f;
    s.playRate = s.baseRate;
    if (chanceOf (pitchChanceIndex) > random.nextFloat())
    {
        const double semitones = boundedValue (pitchShiftIndex, -12.0f, 12.0f, 0.0f);
        s.baseRate = (float)(s.baseRate * std::pow (2.0, semitones / 12.0));
        // A pass covers more of the bar at a higher rate, which keeps its duration while that rate
        // holds: 12 semitones up give rate 2, and a length of 48000 becomes 96000 bar samples.
        const int span = (int)(std::abs (s.baseRate) * (float)length);
        s.end = (s.start + barLength + span % barLength) % barLength;
        s.passLength = juce::jmax (1.0, (double)span);
        s.playRate = s.baseRate;
    }
    s.position = s.baseRate > 0.0f ? s.start : s.end;
    s.travelled = 0.0;
}

float GlitchProcessor::passGain (int repeatCount) const noexcept
{
    return repeatCount < 1 ? 1.0f : (float)gl::decibelsToGain (-settings.decay * repeatCount);
}

void GlitchProcessor::playSample (juce::AudioBuffer<float>& wet, int i, int n, double barSamples,
                                  int barLength) noexcept
{
    auto& s = slice;
    const float g = settings.passGain;
    const double target = s.baseRate < 0.0f ? -1.0 : 1.0;
    const double a = settings.ramp;
    // playRate stays fixed during the block and the offset grows with i, so the rate glides in a
    // straight line. From rate 2 towards 1 at a ramp of 0.5 it nears 1.99 by the block's end;
    // processBlock_internal() then stores the last rate as the next starting point.
    float rate = (float)(s.playRate + (target - s.playRate) * (a * rampPerBlock) * i / n);
    rate = std::isfinite (rate) ? juce::jlimit (-maxRate, maxRate, rate) : (float)target;
    lastRate = rate;
    playedThisBlock = true;

    s.position += rate;
    s.travelled += std::abs (rate);
    // The pass ends by distance travelled, not by comparing with s.end, so it works alike in both
    // directions and across the bar's wrap.
    if (s.travelled >= s.passLength)
    {
        ++s.repeatCount;
        settings.passGain = passGain (s.repeatCount);
        if (s.repeatCount >= settings.repeats)
        {
            sequencer.currentStep = -1;
            return;
        }
        // The new pass is measured afresh, so a moved "Length" takes effect here. Its span uses
        // the rate moved by the full ramp share: from 2 towards 1 at 0.5 gives 1.5, and a length
        // of 48000 spans 72000.
        const int length = (int)(settings.length * (float)barSamples);
        const double q = s.playRate + (target - s.playRate) * a;
        const int span = (int)(std::abs (q) * length);
        s.end = (span % barLength + barLength + s.start) % barLength;
        s.position = s.baseRate > 0.0f ? s.start : s.end;
        s.travelled = 0.0;
        s.passLength = juce::jmax (1.0, (double)span);
        lastRate = (float)juce::jlimit (-(double)maxRate, (double)maxRate, q);
    }

    if (s.position >= barLength || s.position < 0.0)
    {
        // fmod() keeps the sign, so a reversed read that passes 0 needs one bar added: -0.5 in a
        // bar of 96000 becomes 95999.5.
        s.position = std::fmod (s.position, (double)barLength);
        if (s.position < 0.0)
            s.position += barLength;
    }

    const auto& bar = barBuffer.get();
    // The limit covers a tiny negative position that rounds up to barLength itself when the bar is
    // added.
    const int p = juce::jlimit (0, barLength - 1, (int)s.position);
    const double u = s.position - (int)s.position;
    for (int c = 0; c < 2; ++c)
    {
        const float* x = bar.getReadPointer (c);
        double v = x[p];
        // Position 10.25 gives three quarters of sample 10 and one quarter of sample 11. The bar's
        // last sample is taken as it is, since it has no neighbour to read.
        if (u != 0.0 && p + 1 < barLength)
            v = x[p] * (1.0 - u) + x[p + 1] * u;
        wet.setSample (c, i, (float)v * g);
    }
}

void GlitchProcessor::measureLevels (const juce::AudioBuffer<float>& b, std::atomic<float>& left,
                                     std::atomic<float>& right) noexcept
{
    const int n = b.getNumSamples();
    const double rate = getSampleRate() > 0.0 ? getSampleRate() : 44100.0;
    const double k = juce::jmin (1.0, n / (levelFallSeconds * rate));
    std::atomic<float>* levels[] = {&left, &right};
    for (int c = 0; c < 2; ++c)
    {
        double rms = 0.0;
        if (c < b.getNumChannels() && !b.hasBeenCleared())
            rms = (double)b.getRMSLevel (c, 0, n);
        if (!std::isfinite (rms))
            rms = 0.0;
        const double level = levels[c]->load (std::memory_order_relaxed);
        // A louder block is taken over at once, as both terms then hold rms. A quieter one pulls
        // the level down by the share k: 480 samples at 48 kHz give k = 0.04, so 0.5 falls to 0.48
        // in silence.
        levels[c]->store ((float)(juce::jmax (rms, level) * (1.0 - k) + k * rms), std::memory_order_relaxed);
    }
}

void GlitchProcessor::processBlock_internal (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi) noexcept
{
    const int n = block.getNumSamples();
    if (n <= 0 || n > wetStorage.getNumSamples() || block.getNumChannels() == 0)
        return;
    barBuffer.adoptLarger();

    const auto position = sharedData->readPositionInfo();
    const int beats = position.timeSigNumerator > 0 ? position.timeSigNumerator : 4;
    const double barSamples =
        juce::jlimit (1.0, maxBarSamples, gl::samplesPerBar (position.bpm, beats, getSampleRate()));
    const double ppq = std::isfinite (position.ppqPosition) ? position.ppqPosition : 0.0;
    // Quarter note 5 in a bar of 4 beats gives 0.25; a negative position before the start is held
    // at 0.
    const double f = juce::jlimit (0.0, 1.0, std::fmod (ppq, (double)beats) / beats);

    const int wantedBar = (int)barSamples;
    barBuffer.reserve (wantedBar);
    // Compares with the capped length, as a bar too long for the storage would otherwise look
    // changed in every block and keep wiping the recording.
    if (barBuffer.getLength() != juce::jmin (wantedBar, barBuffer.getCapacity()))
    {
        // A new bar length starts the recording again from silence and ends the slice.
        barBuffer.setLength (wantedBar, false);
        barOverview.clear();
        sequencer.currentStep = -1;
    }
    const int barLength = barBuffer.getLength();

    // A view of wetStorage cut to n samples, so no audio memory is allocated. Clearing it also
    // sets the flag that hasBeenCleared() reports until something writes to it.
    juce::AudioBuffer<float> wet (wetStorage.getArrayOfWritePointers(), 2, n);
    wet.clear();

    const int writePos = (int)(barSamples * f);
    if (writePos < barLength)
    {
        // Has to precede the dry gain below, which changes block in place; the slices read the
        // input at its original level.
        recordInto (barBuffer.get(), block, writePos, n);
        barOverview.refresh (barBuffer.get(), writePos, n);
    }

    const int step = ProbabilitySequencer::stepOfSixteenths (4.0 * ppq);
    const float probability = barLength >= minimumBarSamples ? sequencer.getProbability (step) : 0.0f;
    playedThisBlock = false;
    settings.decay = boundedValue (decayIndex, 0.0f, 3.0f, 0.2f);
    settings.ramp = chanceOf (pitchRampIndex);
    settings.repeats = (int)boundedValue (repeatsIndex, 1.0f, 16.0f, 8.0f);
    settings.length = boundedValue (lengthIndex, shortestLength, longestLength, initialLength);
    settings.passGain = passGain (slice.repeatCount);
    int currentStep = (int)(16.0 * f);
    for (int i = 0; i < n; ++i)
    {
        // Counts the end of sample i, hence the + 1. In a bar of 96000 a block of 480 from 5520
        // reaches 6000 with its last sample and makes the draw there; the next block would begin
        // in the new sixteenth and see no change.
        const int k = (int)((i + barSamples * f + 1.0) / barSamples * 16.0);
        if (k != currentStep)
        {
            // A draw that fails leaves a running slice alone; one that succeeds replaces it.
            if (probability > sequencer.random.nextFloat())
                startSlice (step, barSamples, barLength);
            currentStep = k;
        }
        if (sequencer.currentStep.load (std::memory_order_relaxed) >= 0)
            playSample (wet, i, n, barSamples, barLength);
    }
    if (playedThisBlock)
        slice.playRate = lastRate;

    filterMidi.clear();
    filterMidi.addEvents (midi, 0, n, 0);
    filter.processBlock (wet, filterMidi);

    const auto dry = (float)gl::decibelsToGain (boundedValue (dryIndex, -80.0f, 0.0f, 0.0f));
    // Ramps from the previous block's gain to avoid a step; the first block rises from 0.
    gl::applyGainRamp (block, lastDryGain, dry);
    lastDryGain = dry;
    measureLevels (block, inputLevelLeft, inputLevelRight);

    const auto wetGain = (float)gl::decibelsToGain (boundedValue (wetIndex, -80.0f, 0.0f, 0.0f));
    gl::applyGainRamp (wet, lastWetGain, wetGain);
    lastWetGain = wetGain;
    audioNode.calculateCurrentVolume();
    audioNode.applyCurrentVolumeTo (wet);
    measureLevels (wet, wetLevelLeft, wetLevelRight);

    if (!wet.hasBeenCleared())
    {
        // Asked before the loop, since getWritePointer() drops the cleared flag.
        const bool blockClear = block.hasBeenCleared();
        for (int c = 0; c < juce::jmin (2, block.getNumChannels()); ++c)
            gl::addGainRamp (block.getWritePointer (c), wet.getReadPointer (c), n, 1.0f, 1.0f, blockClear);
    }

    // A bad sample recorded into the bar would return with later slices that read it, so the
    // recording is wiped along with the output.
    for (int c = 0; c < block.getNumChannels(); ++c)
        if (!gl::allFinite (block.getReadPointer (c), n))
        {
            block.clear();
            barBuffer.get().clear();
            barOverview.clear();
            sequencer.currentStep = -1;
            break;
        }

    // Relaxed stores carry no order between them, so a view may pair the start of one block with
    // the end of another.
    shownBarLength.store (barLength, std::memory_order_relaxed);
    sliceStart.store (slice.start, std::memory_order_relaxed);
    sliceEnd.store (slice.end, std::memory_order_relaxed);
    readPosition.store (slice.position, std::memory_order_relaxed);
}

//==============================================================================
double GlitchProcessor::getTailLengthSeconds() const
{
    const double rate = getSampleRate();
    const int barLength = shownBarLength.load();
    if (!(sharedData->getSampleRate() > 0.0) || !(rate > 0.0) || barLength <= 0)
        return 0.0;
    // Start 72000 and end 24000 in a bar of 96000 give -48000, which wraps to 48000; with 8
    // repeats at 48 kHz the tail is 8 s.
    const int span = ((sliceEnd.load() - sliceStart.load()) % barLength + barLength) % barLength;
    return (double)((float)span * boundedValue (repeatsIndex, 1.0f, 16.0f, 8.0f) / (float)rate);
}

void GlitchProcessor::setPlayHead (juce::AudioPlayHead* newPlayHead)
{
    InternalPlugin::setPlayHead (newPlayHead);
    filter.setPlayHead (newPlayHead);
}

void GlitchProcessor::prepareToPlay_internal (double sampleRate, int maximumBlockSize)
{
    setPlayConfigDetails (2, 2, sampleRate, maximumBlockSize);
    preparedBlockSize = juce::jmax (1, maximumBlockSize);
    wetStorage.setSize (2, preparedBlockSize);
    wetStorage.clear();

    const auto position = sharedData->readPositionInfo();
    const int bar = (int)juce::jlimit (
        1.0, maxBarSamples, gl::samplesPerBar (position.bpm, position.timeSigNumerator, sampleRate));
    barBuffer.maxCapacity = (int)(maxBarSeconds * juce::jmax (1.0, sampleRate));
    barBuffer.allocate (juce::jmin (barBuffer.maxCapacity, juce::jmax (bar, (int)(2.0 * sampleRate))),
                        preparedBlockSize);
    barOverview.clear();
    sequencer.currentStep = -1;
    filterMidi.ensureSize (filterMidiBytes);
    filter.prepareToPlay (sampleRate, maximumBlockSize);
}

juce::Component* GlitchProcessor::createNativeUI()
{
    return new GlitchMachineUI (this);
}

void GlitchProcessor::loadScene (juce::ValueTree scene)
{
    filter.restoreFromTree (scene);
    sequencer.loadScene (scene);
}

void GlitchProcessor::saveScene (juce::ValueTree scene)
{
    // A ValueTree refers to shared data, so what is written to this by-value copy reaches the
    // caller's tree.
    filter.saveToTree (scene);
    sequencer.saveScene (scene);
}
