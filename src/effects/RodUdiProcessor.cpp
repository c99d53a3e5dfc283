/*
 * Moves a filter with the envelope of its own input. Each block is copied to a work buffer; the
 * follower measures the copy, its two channel envelopes are averaged into one value, and that
 * value drives the filter's mix, resonance, LFO and cutoff before the filter processes the same
 * copy and the result goes back. The parameters are proxies of the members' parameters, so the
 * members hold the state that scenes save and load. A mode change reaches the envelope generator
 * at once and the shown name later, on the message thread.
 */
#include "effects/RodUdiProcessor.h"

#include "effects/RodUdiUI.h"

#include <cmath>

// The constructor adds these rows in table order, so they must stay in the order mixModIndex to
// lfoAmpModIndex.
const ParameterSpec RodUdiProcessor::depthTable[5] = {
    {"Mix Mod", "%", -100.0f, 100.0f, 1.0f, {}, 0.5f, 50.0f},
    {"Freq Mod", "%", -100.0f, 100.0f, 1.0f, {}, 0.5f, 50.0f},
    {"Res Mod", "%", -100.0f, 100.0f, 1.0f, {}, 0.5f, 0.0f},
    {"LFO F Mod", "%", -100.0f, 100.0f, 1.0f, {}, 0.5f, 0.0f},
    {"LFO Amp Mod", "%", -100.0f, 100.0f, 1.0f, {}, 0.5f, 0.0f},
};

namespace
{
/** Work buffer length before the first preparation. */
constexpr int initialBlockSize = 512;
/** "Threshold": -100 to -6 dB with -40 dB at mid travel. */
constexpr float thresholdLow = -100.0f, thresholdHigh = -6.0f, thresholdCentre = -40.0f;
/** The skew of "Base" (the filter's "Freq") after a scene. */
constexpr float baseSkew = 0.2f;

/** (depth, target) parameter pairs of the envelope's modulation, in the order applied. */
constexpr int modulationPairs[4][2] = {{RodUdiProcessor::mixModIndex, RodUdiProcessor::mixIndex},
                                       {RodUdiProcessor::resModIndex, RodUdiProcessor::resIndex},
                                       {RodUdiProcessor::lfoFreqModIndex, RodUdiProcessor::lfoFreqIndex},
                                       {RodUdiProcessor::lfoAmpModIndex, RodUdiProcessor::lfoAmpIndex}};

/** A buffer of channels x n referring to the first channels of storage. */
juce::AudioBuffer<float> viewOf (juce::AudioBuffer<float>& storage, int channels, int n) noexcept
{
    // Shares the storage's samples without allocating, but keeps its own cleared flag, which
    // processBlock_internal reads at the end.
    return juce::AudioBuffer<float> (storage.getArrayOfWritePointers(), channels, n);
}

} // namespace

RodUdiProcessor::RodUdiProcessor() : InternalPlugin (stereoInOut())
{
    pluginType = rodUdiType;

    if (enabledParam.getPlainValue() != 0.0f)
        enabledParam.setPlainValue (0.0f);
    // Both members stay enabled, as they run inside this processor's block.
    follower.enabledParam.setPlainValue (1.0f);
    filter.enabledParam.setPlainValue (1.0f);

    mixParam.linkToParam (filter.getControlParameter (AutoFilterProcessor::mixIndex), true);
    // Parameters are found by position, so from here to the last link the order of the addParam
    // calls must match ParameterIndex.
    addParam (new MidiParam (mixParam));
    mixParam.updateValue (1.0f, true, 0.0);

    auto* mode = addParam (new MidiParam (*follower.getControlParameter (EnvFollowerProcessor::modeIndex)));
    mode->tintWhenOff = true;
    if (auto* v = mode->getParamObject())
        v->setColor (juce::Colours::green);
    for (int i = EnvFollowerProcessor::thresholdIndex; i <= EnvFollowerProcessor::releaseSlopeIndex; ++i)
        addParam (new MidiParam (*follower.getControlParameter (i)));

    for (const auto& s : depthTable)
        addParam (new MidiParam (s));

    addParam (new MidiParam ("Base", *filter.getControlParameter (AutoFilterProcessor::freqIndex)));
    addParam (new MidiParam (*filter.getControlParameter (AutoFilterProcessor::resIndex)));
    struct Link
    {
        const char* id;
        int filterIndex;
    };
    const Link links[] = {{"Freq", AutoFilterProcessor::lfoFreqIndex},
                          {"Amp", AutoFilterProcessor::lfoAmpIndex},
                          {"Skew", AutoFilterProcessor::lfoWarpIndex},
                          {"Phase", AutoFilterProcessor::lfoPhaseIndex}};
    for (const auto& l : links)
        addParam (new MidiParam (l.id, *filter.getControlParameter (l.filterIndex)));

    // Runs after the parameters are added, because showMode indexes them without a size check.
    follower.generator.useDecay = triggerMode();
    showMode();

    workBuffer.setSize (2, initialBlockSize);
    workBuffer.clear();
    initParams();
}

RodUdiProcessor::~RodUdiProcessor() = default;

float RodUdiProcessor::offsetFor (float freqModPercent, double envelope) noexcept
{
    // A depth of 50 % and an envelope of 0.4 give x = 0.2 and an offset of 0.4. A product that is
    // not finite gives 0, so it never reaches the cutoff.
    const double x = (double)freqModPercent / 100.0 * envelope;
    return std::isfinite (x) && std::abs (x) >= offsetFloor ? (float)(2.0 * x) : 0.0f;
}

bool RodUdiProcessor::triggerMode() const noexcept
{
    return params.size() > modeIndex && params[modeIndex]->getPlainValue() != 0.0f;
}

void RodUdiProcessor::showMode()
{
    const bool trigger = triggerMode();
    params[modeIndex]->setName (trigger ? "Trigger Mode" : "Track Mode");
    params[decayIndex]->setEnabled (trigger);
    params[sustainIndex]->setEnabled (trigger);
    follower.generator.sendChangeMessage();
}

//==============================================================================
void RodUdiProcessor::processBlock_internal (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi) noexcept
{
    const int n = block.getNumSamples();
    const int channels = juce::jmin (block.getNumChannels(), 2);
    // Blocks longer than the work buffer are left alone, since growing it here would allocate on
    // the audio thread.
    if (!(transport->getSampleRate() > 0.0) || n <= 0 || channels <= 0 || n > workBuffer.getNumSamples())
        return;

    auto work = viewOf (workBuffer, channels, n);
    // Clearing the view instead of copying silence sets its cleared flag, so silence that stays
    // silent can be handed back as a clear.
    if (block.hasBeenCleared())
        work.clear();
    else
        for (int c = 0; c < channels; ++c)
            work.copyFrom (c, 0, block, c, 0, n);

    // The follower must run before its envelopes are read, otherwise the filter would move by the
    // previous block's envelope.
    follower.processBlock (work, midi);
    const double e =
        (std::abs (follower.channelEnvelope[0].load()) + std::abs (follower.channelEnvelope[1].load())) * 0.5;

    for (const auto& pair : modulationPairs)
    {
        auto* depth = params[pair[0]];
        auto* target = params[pair[1]];
        // Percent becomes a signed factor: -50 % gives -0.5, which turns the movement round.
        target->modDepth = depth->getPlainValue() / 100.0f;
        target->setMod (e, false);
    }
    // The cutoff is not in modulationPairs; it moves by this offset, set before the filter runs.
    filter.modulationOffset = offsetFor (params[freqModIndex]->getPlainValue(), e);

    filter.processBlock (work, midi);

    if (work.hasBeenCleared())
    {
        for (int c = 0; c < channels; ++c)
            block.clear (c, 0, n);
    }
    else
    {
        // Only the first two channels are written back; further channels keep their input.
        for (int c = 0; c < channels; ++c)
            block.copyFrom (c, 0, work, c, 0, n);
    }
}

void RodUdiProcessor::parameterValueChanged (int index, float value)
{
    if (index == modeIndex)
    {
        // Any value but zero means trigger mode, the same test as triggerMode.
        follower.generator.useDecay = value != 0.0f;
        modeNotice.carry (1u);
    }
    changeNotice.send();
}

//==============================================================================
void RodUdiProcessor::setPlayHead (juce::AudioPlayHead* newPlayHead)
{
    InternalPlugin::setPlayHead (newPlayHead);
    follower.setPlayHead (newPlayHead);
    filter.setPlayHead (newPlayHead);
}

void RodUdiProcessor::prepareToPlay_internal (double rate, int maximumBlockSize)
{
    setPlayConfigDetails (2, 2, rate, maximumBlockSize);
    // The length set here is the limit processBlock_internal checks. At least one sample is kept
    // even for a maximum of zero.
    workBuffer.setSize (2, juce::jmax (1, maximumBlockSize), false, true, true);
    workBuffer.clear();
    follower.prepareToPlay (rate, maximumBlockSize);
    filter.prepareToPlay (rate, maximumBlockSize);
}

juce::Component* RodUdiProcessor::createNativeUI()
{
    return new RodUdiUI (this);
}

void RodUdiProcessor::loadScene (juce::ValueTree tree)
{
    filter.restoreFromTree (tree);
    follower.restoreFromTree (tree);
    // Comes after both restores, so that the ranges set here are the ones that remain.
    applyRanges();
}

void RodUdiProcessor::applyRanges()
{
    params[freqModIndex]->setRange (-100.0f, 100.0f);
    if (auto* v = params[baseIndex]->getParamObject())
    {
        auto& set = v->getActiveSet();
        // With a skew of 0.2, mid travel lies at 0.5 to the power of 5, or 1/32 of the range,
        // which leaves most of the travel to low frequencies.
        set.fullRange.skew = baseSkew;
        set.currentRange.skew = baseSkew;
    }
    auto* threshold = params[thresholdIndex];
    threshold->setUnits ("dB");
    threshold->setRange (thresholdLow, thresholdHigh);
    if (auto* v = threshold->getParamObject())
    {
        // -40 dB lies 60/94 = 0.638 of the way from -100 to -6; a skew of about 1.54 brings that
        // to 0.5. The symmetric form would bend the range about its middle instead, so it is
        // switched off.
        const float skew = ParameterSpec::skewForCentre (thresholdLow, thresholdHigh, thresholdCentre);
        auto& set = v->getActiveSet();
        set.fullRange.skew = skew;
        set.fullRange.symmetricSkew = false;
        set.currentRange.skew = skew;
        set.currentRange.symmetricSkew = false;
    }
}

void RodUdiProcessor::saveScene (juce::ValueTree tree)
{
    filter.saveToTree (tree);
    follower.saveToTree (tree);
}
