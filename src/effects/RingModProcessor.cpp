/*
 * Multiplies each block by the output of an embedded oscillator and sends the product through
 * whichever of three embedded effects are switched on. The constructor first shapes the carrier's
 * ranges, then builds the parameter list on top of the members' own parameters, so the settings
 * live in the members and scenes are saved and restored through them. Preparation sizes the two
 * work buffers and raises preparedBlockSize from 0; until then blocks pass unchanged. The audio
 * thread also feeds a queue that the editor's scope drains.
 */
#include "effects/RingModProcessor.h"

#include "effects/RingModUI.h"

#include <cmath>

namespace
{
/** The carrier's cycle length in measures: 1/256 to 2, a quarter at mid travel. */
constexpr float carrierBeatMinimum = 1.0f / 256.0f, carrierBeatMaximum = 2.0f, carrierBeatSkew = 0.33113685f;
/** Sharpness of the carrier's edge corrections. */
constexpr double carrierBlepDepth = 8.0;
/** Section settings made at construction: normalised positions, then plain values. */
constexpr float flangerMixPosition = 1.0f, flangerFeedbackPosition = 0.2f, flangerDepthPosition = 0.1f;
constexpr float flangerSpread = 1.0f, filterMixPosition = 1.0f, filterRes = 1.2f, chorusStereo = 1.0f;

/** Sets p to the plain value x unless it holds exactly x. */
void setUnlessEqual (MidiParam& p, float x)
{
    if (p.getPlainValue() != x)
        p.setPlainValue (x);
}

/** Sets the skew of both ranges of the active set of p's value. */
void setActiveSkew (MidiParam& p, float skew)
{
    if (auto* o = p.getParamObject())
    {
        // Does nothing for a parameter without an object. Both ranges get the same skew so that
        // they map positions with the same curve.
        auto& set = o->getActiveSet();
        set.fullRange.skew = skew;
        set.currentRange.skew = skew;
    }
}

/** n samples of each of buffer's channels, without copying. */
juce::AudioBuffer<float> viewOf (juce::AudioBuffer<float>& buffer, int n) noexcept
{
    // The view points into buffer's own memory: n must not exceed buffer's length, and buffer must
    // not be resized while the view is in use.
    return juce::AudioBuffer<float> (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), n);
}
} // namespace

RingModProcessor::RingModProcessor() : InternalPlugin (stereoInOut())
{
    pluginType = ringModType;
    // No block is rendered at this size, since preparedBlockSize is still 0;
    // prepareToPlay_internal sets the working length.
    carrierBuffer.setSize (2, 1000);
    carrierBuffer.clear();

    auto& wave = carrier.waveGenerator;
    wave.blepMode = WaveGenerator::mixHere;
    MinBlepGenerator::buildBlep();

    // The carrier's "Freq": pitch quantisation (semitones, linear) stays for a later switch from
    // the parameter menu; the straight beat range is the active mode.
    auto& carrierFreq = *carrier.getControlParameter (WaveGenProcessor::freqIndex);
    if (auto* o = carrierFreq.getParamObject())
        o->setPitchQuant (MusicalScales::semis);
    // Has to come before setQProps below. It writes to whichever set is active, so later it would
    // replace the skew of the beat range.
    setActiveSkew (carrierFreq, 1.0f);

    // The carrier runs at unit amplitude: "Amp" becomes a level of -80 to 0 dB at 0 dB.
    auto& amp = *carrier.getControlParameter (WaveGenProcessor::ampIndex);
    amp.setUnits ("dB");
    if (auto* o = amp.getParamObject())
    {
        auto& set = o->getActiveSet();
        // The limits go into both ranges of the active set and then into the parameter itself,
        // before the value is set, so that 0 dB is the top of the range by the time it is applied.
        set.fullRange.start = set.currentRange.start = -80.0f;
        set.fullRange.end = set.currentRange.end = 0.0f;
    }
    amp.setRange (-80.0f, 0.0f);
    setUnlessEqual (amp, 0.0f);
    setActiveSkew (amp, 1.0f);

    wave.setWaveType (WaveGenerator::sine);
    wave.stereo = true;

    juce::NormalisableRange<float> measures (carrierBeatMinimum, carrierBeatMaximum);
    // With this skew the middle position gives 0.5 ^ (1 / 0.3311) = 0.1233 of the span, and 0.1233
    // x 1.9961 + 0.0039 is 0.25 measures.
    measures.skew = carrierBeatSkew;
    carrierFreq.setQProps (Beat, measures, 0, true);
    if (auto* o = carrierFreq.getParamObject())
        o->setBeatQuant (BeatQuantizations::straight);
    wave.blepOvertoneDepth = carrierBlepDepth;

    // From here on the order of addParam calls must match ParameterIndex, because
    // applySectionRanges and the editor look parameters up by those indexes. Two of the frame,
    // five of the carrier and twelve of the sections make the 19 of numParameters.
    addParam (new MidiParam (enabledParam));
    addParam (new MidiParam (mixParam));
    for (const int index :
         {WaveGenProcessor::freqIndex, WaveGenProcessor::warpIndex, WaveGenProcessor::phaseIndex,
          WaveGenProcessor::toneIndex, WaveGenProcessor::depthIndex})
        addParam (new MidiParam (*carrier.getControlParameter (index)));

    // Adds a parameter built on a member's own one under a name that carries its section, which
    // keeps the three "Mix" entries apart, and returns it for further setting up.
    auto addLink = [this] (const char* name, MidiParam& target)
    {
        auto* p = addParam (new MidiParam (name, target));
        p->setName (name);
        return p;
    };
    addLink ("Flanger Enable", flanger.enabledParam);
    addLink ("Flanger Mix", *flanger.getControlParameter (FlangerProcessor::mixIndex));
    auto* flangerFreq = addLink ("Flanger F", *flanger.getControlParameter (FlangerProcessor::freqIndex));
    if (auto* o = flangerFreq->getParamObject())
        o->setBeatQuant (BeatQuantizations::straight);
    addLink ("Flanger Feedback", *flanger.getControlParameter (FlangerProcessor::feedbackIndex));
    addLink ("Chorus Enable", chorus.enabledParam);
    addLink ("Chorus Mix", *chorus.getControlParameter (ChorusProcessor::mixIndex));
    addLink ("Chorus F", *chorus.getControlParameter (ChorusProcessor::freqIndex));
    addLink ("Chorus Depth", *chorus.getControlParameter (ChorusProcessor::depthIndex));
    addLink ("Filter Enable", filter.enabledParam);
    addLink ("Filter Mix", *filter.getControlParameter (AutoFilterProcessor::mixIndex));
    addLink ("Filter F", *filter.getControlParameter (AutoFilterProcessor::freqIndex));
    addLink ("Filter Res", *filter.getControlParameter (AutoFilterProcessor::resIndex));
    jassert (params.size() == numParameters);

    // The calls to updateValue take positions from 0 to 1, while setUnlessEqual takes plain
    // values; the constants at the top are divided the same way.
    flanger.getControlParameter (FlangerProcessor::mixIndex)->updateValue (flangerMixPosition, true, 0.0);
    flanger.getControlParameter (FlangerProcessor::feedbackIndex)
        ->updateValue (flangerFeedbackPosition, true, 0.0);
    flanger.getControlParameter (FlangerProcessor::depthIndex)->updateValue (flangerDepthPosition, true, 0.0);
    setUnlessEqual (*flanger.getControlParameter (FlangerProcessor::spreadIndex), flangerSpread);
    filter.getControlParameter (AutoFilterProcessor::mixIndex)->updateValue (filterMixPosition, true, 0.0);
    setUnlessEqual (*filter.getControlParameter (AutoFilterProcessor::resIndex), filterRes);
    setUnlessEqual (*chorus.getControlParameter (ChorusProcessor::stereoIndex), chorusStereo);
    // The sections start switched off, so a new instance gives the bare product of input and
    // carrier.
    for (auto* section : {&flanger.enabledParam, &chorus.enabledParam, &filter.enabledParam})
        setUnlessEqual (*section, 0.0f);

    // At one value in 16 samples, 512 values stand for 8192 samples, about 171 ms at 48 kHz. That
    // is the time a reader has before the queue fills.
    scopeQueue.setTotalSize (scopeSize);
    setUnlessEqual (enabledParam, 0.0f);
    initParams();
}

RingModProcessor::~RingModProcessor() = default;

//==============================================================================
void RingModProcessor::processBlock_internal (juce::AudioBuffer<float>& block,
                                              juce::MidiBuffer& midi) noexcept
{
    const int n = block.getNumSamples();
    const int channels = juce::jmin (block.getNumChannels(), 2);
    // Both work buffers are at least preparedBlockSize long, so this test also keeps the views
    // below within their memory.
    if (n <= 0 || channels <= 0 || n > preparedBlockSize)
        return;

    // The carrier is rendered for the whole block before the product is formed, because the scope
    // needs it again after the sections have changed wet.
    auto carrierBlock = viewOf (carrierBuffer, n);
    carrier.processBlock (carrierBlock, midi);

    auto wet = viewOf (wetBuffer, n);
    for (int c = 0; c < channels; ++c)
    {
        wet.copyFrom (c, 0, block, c, 0, n);
        juce::FloatVectorOperations::multiply (wet.getWritePointer (c), carrierBlock.getReadPointer (c), n);
    }
    // The sections work on two channels; without the copy the second would still hold samples of
    // an earlier block.
    if (channels == 1)
        wet.copyFrom (1, 0, wet, 0, 0, n);

    // The sections work in place one after the other, so the flanger's result enters the chorus
    // and the chorus's result enters the filter. Each switch is read once a block.
    for (auto* section : std::initializer_list<InternalPlugin*>{&flanger, &chorus, &filter})
        if (section->enabledParam.getPlainValue() != 0.0f)
            runSection (*section, wet, midi);

    const int p = scopePhase;
    const auto* carrierLeft = carrierBlock.getReadPointer (0);
    const auto* wetLeft = wet.getReadPointer (0);
    // The block sends (n - p) / 16 values from index p on; a block shorter than 16 - p none.
    for (int k = 0, count = (n - p) / scopeDecimation; k < count; ++k)
        scopeQueue.push (carrierLeft[p + k * scopeDecimation] + wetLeft[p + k * scopeDecimation]);
    scopePhase = (p + n) % scopeDecimation;

    for (int c = 0; c < channels; ++c)
        block.copyFrom (c, 0, wet, c, 0, n);

    for (int c = 0; c < channels; ++c)
    {
        const auto range = juce::FloatVectorOperations::findMinAndMax (block.getReadPointer (c), n);
        if (!std::isfinite (range.getStart()) || !std::isfinite (range.getEnd()))
        {
            // Clears all channels at once, so one bad channel silences the other too and the loop
            // can stop.
            block.clear (0, n);
            break;
        }
    }
}

void RingModProcessor::runSection (InternalPlugin& section, juce::AudioBuffer<float>& wet,
                                   juce::MidiBuffer& midi) noexcept
{
    section.processBlock (wet, midi);
    // Comes after processBlock because it blends the section's finished output. The blend stays in
    // wet, where the next section picks it up.
    section.mixToBuffer (wet);
}

//==============================================================================
void RingModProcessor::setPlayHead (juce::AudioPlayHead* newPlayHead)
{
    InternalPlugin::setPlayHead (newPlayHead);
    carrier.setPlayHead (newPlayHead);
    filter.setPlayHead (newPlayHead);
    flanger.setPlayHead (newPlayHead);
    chorus.setPlayHead (newPlayHead);
}

void RingModProcessor::prepareToPlay_internal (double sampleRate, int maximumBlockSize)
{
    setPlayConfigDetails (2, 2, sampleRate, maximumBlockSize);
    filter.prepareToPlay (sampleRate, maximumBlockSize);
    const int size = juce::jmax (1, maximumBlockSize);
    carrierBuffer.setSize (2, size);
    wetBuffer.setSize (2, size);
    // Resizing does not promise silent contents, so both buffers are emptied explicitly.
    carrierBuffer.clear();
    wetBuffer.clear();
    carrier.prepareToPlay (sampleRate, maximumBlockSize);
    flanger.prepareToPlay (sampleRate, maximumBlockSize);
    chorus.prepareToPlay (sampleRate, maximumBlockSize);
    // Raised last, once the buffers have their new length and the members are prepared. For a
    // maximum of 0 it stays 0 although the buffers hold one sample, so processBlock_internal turns
    // away every block.
    preparedBlockSize = juce::jmax (0, maximumBlockSize);
}

juce::Component* RingModProcessor::createNativeUI()
{
    return new RingModUI (this);
}

void RingModProcessor::applySectionRanges()
{
    for (const int index : {flangerFreqIndex, chorusFreqIndex})
    {
        auto* p = params[index];
        // A parameter without an object keeps the range it has.
        if (const auto* o = p->getParamObject())
        {
            const auto range = o->getActiveSet().currentRange;
            p->setRange (range.start, range.end);
        }
    }
}

void RingModProcessor::loadScene (juce::ValueTree scene)
{
    for (auto* member : std::initializer_list<InternalPlugin*>{&carrier, &flanger, &chorus, &filter})
        member->restoreFromTree (scene);
    // Must follow the restore, because the loaded state decides which mode, and so which range, is
    // active for the two rates.
    applySectionRanges();
    // Change messages are delivered later on the message thread, so a load on the worker does not
    // touch the editor directly. RingModUI registers for them.
    sendChangeMessage();
}

void RingModProcessor::saveScene (juce::ValueTree scene)
{
    // The list must name the same members as loadScene, or a member would be saved without being
    // restored, or the reverse.
    for (auto* member : std::initializer_list<InternalPlugin*>{&carrier, &flanger, &chorus, &filter})
        member->saveToTree (scene);
}
