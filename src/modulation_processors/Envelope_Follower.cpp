/*
 * Turns the loudness of each audio block into a gate for an ADSR envelope and publishes the
 * envelope's value. A block is measured, then compared with the threshold to start an attack or a
 * release, and only then is the envelope advanced by the block's length, so a crossing already
 * shapes the value published for that block. Parameter changes take a separate path that refreshes
 * two smoothing coefficients, which the block processing does not read.
 */
#include "modulation_processors/Envelope_Follower.h"

#include "modulation_processors/EnvFollower_UI.h"

#include "core/ParameterRow.h"
#include "modulation/EnvFollowerMath.h"

#include <cmath>

namespace
{
/** The follower's own parameters, modeIndex and thresholdIndex: name, units, range, skew,
    centre, default position, initial value, whole numbers, MIDI mode. Threshold sits at
    -40 dB at mid travel. */
const ParameterSpec modeSpec{"Mode", "", 0.0f, 1.0f, 1.0f, {}, {}, {}, false, MidiParam::toggleMode};
const ParameterSpec thresholdSpec{"Threshold", "dB", -100.0f, -6.0f, 1.0f, -40.0f, {}, -40.0f};
/** The linked envelope's Sustain, shown here in percent. */
const ParameterSpec sustainPercentSpec{"Sustain", "%", 0.0f, 100.0f};
} // namespace

EnvFollowerProcessor::EnvFollowerProcessor() : InternalPlugin (stereoInOut())
{
    pluginType = envelopeFollowerType;

    // The follower's own Enabled rests off; its audio output is its input either way.
    enabledParam.setPlainValue (0.0f);

    attackCoefficient = EnvFollowerMath::initialAttackCoefficient;
    releaseCoefficient = EnvFollowerMath::initialReleaseCoefficient;

    addParam (new MidiParam (modeSpec));
    addParam (new MidiParam (thresholdSpec));

    // The order has to match ParameterIndex, attack at 2 through release slope at 7, because
    // parameters are later fetched by those indices.
    for (auto* p : {&generator.attack, &generator.decay, &generator.sustain, &generator.release,
                    &generator.attackSlope, &generator.releaseSlope})
        addParam (new MidiParam (*p));

    // Sustain's range becomes 0 to 100 here, so sustainLevel is derived again afterwards, before
    // the generator's change message goes out.
    generator.sustain.configure (sustainPercentSpec);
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
    // The value can still be zero as an attack begins, so that state is exempt; otherwise a fresh
    // attack could be set back to idle.
    if (generator.currentValue.load() <= 0.0 && generator.state.load() != ADSR_Generator::stateAttack)
    {
        generator.active = false;
        generator.state = ADSR_Generator::stateIdle;
    }
}

void EnvFollowerProcessor::processBlock_internal (juce::AudioBuffer<float>& block, juce::MidiBuffer&) noexcept
{
    const int n = block.getNumSamples();

    channelRms[0] = block.getNumChannels() >= 1 ? EnvFollowerMath::channelRms (block, 0) : 0.0f;
    if (block.getNumChannels() >= 2)
        channelRms[1] = EnvFollowerMath::channelRms (block, 1);

    const double level = 0.5 * channelRms[0] + 0.5 * channelRms[1];
    const double levelDb = EnvFollowerMath::levelToDb (level);
    const double thr = params.getUnchecked (thresholdIndex)->getPlainValue();

    // With the threshold at -40 dB, a level of -35 can start an attack and -45 a release, while
    // exactly -40 changes nothing.
    if (levelDb > thr)
    {
        if (generator.enabled.load())
            resyncSilentEnvelope();
        // An envelope in release counts as not sounding, so a level that climbs back over the
        // threshold starts a new attack.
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
            // The release segment takes the current value as its start, so a gate that closes at
            // 0.6 in mid attack releases from 0.6.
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
    const double r = sharedData->getSampleRate();
    // Without a sample rate no coefficient can be computed, and the change notice is not sent
    // either.
    if (r == 0.0)
        return;

    if (index == attackIndex)
        attackCoefficient =
            EnvFollowerMath::smoothingCoefficient (params.getUnchecked (attackIndex)->getPlainValue(), r);
    else if (index == releaseIndex)
        releaseCoefficient =
            EnvFollowerMath::smoothingCoefficient (params.getUnchecked (releaseIndex)->getPlainValue(), r);

    changeNotice.send();
}

juce::Component* EnvFollowerProcessor::createNativeUI()
{
    return new EnvFollowerUI (this);
}
