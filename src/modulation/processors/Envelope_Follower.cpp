/*
 * Turns the loudness of the incoming audio into an envelope. Each block's RMS level is converted
 * to dB and compared with the threshold parameter: a level above it starts the generator's attack,
 * and one below it moves a sounding generator into release. The comparison runs once per block, so
 * edges and the resulting envelope value have block resolution. prepareToPlay_internal gives the
 * generator its sample rate, and each processed block leaves one level and one envelope value in
 * two queues.
 */
#include "modulation/processors/Envelope_Follower.h"

#include "modulation/EnvFollowerMath.h"

#include <cmath>

namespace
{

// A null parameter, or one without a parameter object, reads as 0. The relaxed load is enough
// because the value stands alone and orders no other data.
float valueOf (const MidiParam* p) noexcept
{
    const auto* o = p != nullptr ? p->getParamObject() : nullptr;
    return o != nullptr ? o->value.load (std::memory_order_relaxed) : 0.0f;
}

constexpr float thresholdLow = -100.0f;
constexpr float thresholdHigh = -6.0f;
constexpr float thresholdInitial = -40.0f;
} // namespace

EnvFollowerProcessor::EnvFollowerProcessor() : InternalPlugin (stereoInOut())
{
    pluginType = envelopeFollowerType;

    // The follower's own Enabled rests off; its audio output is its input either way.
    if (auto* o = enabledParam.getParamObject(); o != nullptr && o->value.load() != 0.0f)
        enabledParam.updateValue (0.0f, true, 0.0);

    attackCoefficient = EnvFollowerMath::initialAttackCoefficient;
    releaseCoefficient = EnvFollowerMath::initialReleaseCoefficient;

    auto* mode = addParam (new MidiParam ("Mode", juce::NormalisableRange<float> (0.0f, 1.0f)));
    mode->setRange (0.0f, 1.0f);
    mode->midiMode = 1;
    mode->setUnits ("");

    auto* threshold = addParam (new MidiParam ("Threshold", juce::NormalisableRange<float> (0.0f, 1.0f)));
    threshold->setUnits ("dB");
    threshold->setRange (thresholdLow, thresholdHigh);
    if (auto* o = threshold->getParamObject())
    {
        // -40 dB at mid travel.
        const auto skew = (float)(std::log (0.5) / std::log ((thresholdInitial - thresholdLow) /
                                                             (thresholdHigh - thresholdLow)));
        // The threshold lies at (-40 + 100) / (-6 + 100) = 0.638 of the range, which gives a skew
        // of about 1.54, and 0.638 to the power 1.54 is 0.5. Both ranges get the same skew so that
        // they map alike.
        auto& set = o->getActiveSet();
        for (auto* r : {&set.fullRange, &set.currentRange})
        {
            r->skew = skew;
            r->symmetricSkew = false;
        }
        if (o->value.load() != thresholdInitial)
            threshold->updateValue (threshold->convertTo0to1 (thresholdInitial), true, 0.0);
    }

    for (auto* p : {&generator.attack, &generator.decay, &generator.sustain, &generator.release,
                    &generator.attackSlope, &generator.releaseSlope})
        addParam (new MidiParam (*p));

    // Sustain in percent here.
    generator.sustain.setUnits ("%");
    if (auto* o = generator.sustain.getParamObject())
    {
        auto& set = o->getActiveSet();
        set.fullRange = juce::NormalisableRange<float> (0.0f, 100.0f);
        set.currentRange = juce::NormalisableRange<float> (0.0f, 100.0f);
    }
    generator.sustain.setRange (0.0f, 100.0f);
    // The skew is set once setRange has run, and 1 makes the percent scale linear: 50 % sits at
    // half travel.
    if (auto* o = generator.sustain.getParamObject())
    {
        auto& set = o->getActiveSet();
        set.fullRange.skew = 1.0f;
        set.currentRange.skew = 1.0f;
    }
    // Taken after the range has become 0 to 100, since the level is derived from the parameter.
    generator.sustainLevel = generator.sustainLevelFromParameter();
    generator.useDecay = true;
    generator.sendChangeMessage();

    detectorState = 0.0;
    initParams();
}

EnvFollowerProcessor::~EnvFollowerProcessor() = default;

void EnvFollowerProcessor::prepareToPlay_internal (double rate, int maximumBlockSize)
{
    setPlayConfigDetails (2, 2, rate, maximumBlockSize);
    generator.setSampleRate ((int)rate);
}

void EnvFollowerProcessor::resyncSilentEnvelope() noexcept
{
    // A generator that has run down to 0 outside its attack is marked idle, so the caller's test
    // of active sees it as finished. The attack is exempt because it may legitimately be at 0 when
    // it begins.
    if (generator.currentValue.load() <= 0.0 && generator.state.load() != ADSR_Generator::stateAttack)
    {
        generator.active = false;
        generator.state = ADSR_Generator::stateIdle;
    }
}

void EnvFollowerProcessor::processBlock_internal (juce::AudioBuffer<float>& block, juce::MidiBuffer&)
{
    const int n = block.getNumSamples();

    channelRms[0] = block.getNumChannels() >= 1 ? EnvFollowerMath::channelRms (block, 0) : 0.0f;
    if (block.getNumChannels() >= 2)
        channelRms[1] = EnvFollowerMath::channelRms (block, 1);

    // The two channels weigh equally: RMS values of 0.2 and 0 give a level of 0.1.
    const double level = 0.5 * channelRms[0] + 0.5 * channelRms[1];
    const double levelDb = EnvFollowerMath::levelToDb (level);
    const double thr = valueOf (params[thresholdIndex]);

    // With a threshold of -40, a block at -30 starts the attack and one at -50 the release. A
    // level exactly on the threshold takes neither branch, so the generator carries on as it was.
    if (levelDb > thr)
    {
        if (generator.enabled.load())
            resyncSilentEnvelope();
        // A generator already in attack, decay or sustain is left alone, otherwise every loud
        // block would restart it. One in release counts as not sounding and is triggered again.
        const bool sounding = generator.enabled.load() && generator.active.load() &&
                              generator.state.load() != ADSR_Generator::stateRelease;
        if (!sounding)
            generator.startAttack();
    }
    else if (levelDb < thr && generator.enabled.load())
    {
        resyncSilentEnvelope();
        if (generator.active.load() && generator.state.load() != ADSR_Generator::stateRelease)
        {
            // The release is timed from 0 and starts at the level reached so far, which need not
            // be the sustain level when the attack was cut short.
            generator.state = ADSR_Generator::stateRelease;
            generator.segmentTime = 0.0;
            generator.segmentStartLevel = generator.currentValue.load();
        }
    }

    const float e = generator.getValueAfter (n);
    channelEnvelope[0] = channelEnvelope[1] = e;

    const auto levelValue = (float)levelDb;
    levelQueue.write (&levelValue, 1);
    envelopeQueue.write (&e, 1);
}

void EnvFollowerProcessor::parameterValueChanged (int index, float)
{
    // The coefficients depend on the sample rate, so while it is 0 the ones from the constructor
    // stay, and no change notice is sent.
    const double r = sharedData->getSampleRate();
    if (r == 0.0)
        return;

    if (index == attackIndex)
        attackCoefficient = EnvFollowerMath::smoothingCoefficient (valueOf (params[attackIndex]), r);
    else if (index == releaseIndex)
        releaseCoefficient = EnvFollowerMath::smoothingCoefficient (valueOf (params[releaseIndex]), r);

    changeNotice.send();
}

juce::Component* EnvFollowerProcessor::createNativeUI()
{
    return new juce::GenericAudioProcessorEditor (*this);
}
