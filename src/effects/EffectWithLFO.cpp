/*
 * Couples an effect to one embedded LFO. The play head and scene trees pass through to that LFO,
 * while its parameters come back as proxies in the effect's own list. Derived effects build the
 * proxies first, can then set one up in measures, and use the remaining helpers to read bounded
 * values and bar lengths.
 */
#include "effects/EffectWithLFO.h"

#include "globals/SharedTransport.h"

#include <cmath>

EffectWithLFO::EffectWithLFO (int type) : InternalPlugin (stereoInOut())
{
    pluginType = type;
    if (enabledParam.getPlainValue() != 1.0f)
        enabledParam.setPlainValue (1.0f);
    lfo.waveGenerator.setWaveType (WaveGenerator::sine);
}

EffectWithLFO::~EffectWithLFO() = default;

void EffectWithLFO::setPlayHead (juce::AudioPlayHead* newPlayHead)
{
    InternalPlugin::setPlayHead (newPlayHead);
    lfo.setPlayHead (newPlayHead);
}

juce::Component* EffectWithLFO::createNativeUI()
{
    auto* editor = new juce::GenericAudioProcessorEditor (*this);
    editor->setSize (400, 300);
    return editor;
}

void EffectWithLFO::loadScene (juce::ValueTree scene)
{
    lfo.restoreFromTree (scene);
}

void EffectWithLFO::saveScene (juce::ValueTree scene)
{
    lfo.saveToTree (scene);
}

MidiParam* EffectWithLFO::addLfoProxy (int lfoIndex, const char* name, const ParameterSpec* row)
{
    // Proxies are appended, so the order of these calls decides the index later given to
    // boundedValue.
    auto* p = addParam (new MidiParam (*lfo.getControlParameter (lfoIndex)));
    p->setName (name);
    if (row != nullptr)
        p->configure (*row);
    return p;
}

void EffectWithLFO::setUpMeasures (MidiParam& freq, const char* unquantisedUnits, float beatMinimum,
                                   float beatMaximum, float beatSkew, float measures)
{
    freq.setUnits ("Hz");
    freq.setRange (0.1f, 10.0f);
    freq.setUnits (unquantisedUnits);
    juce::NormalisableRange<float> beats (beatMinimum, beatMaximum);
    beats.skew = beatSkew;
    freq.setQProps (Beat, beats, 0, true);
    if (auto* o = freq.getParamObject())
        o->setBeatQuant (BeatQuantizations::common);
    if (freq.getPlainValue() != measures)
        freq.setPlainValue (measures);
}

void EffectWithLFO::giveLfoThePlayHead() noexcept
{
    // A head the LFO already has is kept.
    if (lfo.getPlayHead() == nullptr)
        if (auto* head = getPlayHead())
            lfo.setPlayHead (head);
}

float EffectWithLFO::boundedValue (int index, float lo, float hi, float fallback) const noexcept
{
    const auto* p = params[index];
    const float v = p != nullptr ? p->getPlainValue() : fallback;
    // NaN would pass through jlimit because its comparisons fail, so finiteness is tested first.
    // Infinity also yields fallback, returned without limiting, whereas the fallback for a null
    // parameter is limited to lo .. hi.
    return std::isfinite (v) ? juce::jlimit (lo, hi, v) : fallback;
}

int EffectWithLFO::samplesPerBarAt (double rate) const noexcept
{
    const auto position = sharedData->readPositionInfo();
    // The denominator is not passed on, so 6/8 and 6/4 at one tempo give equal lengths.
    return (int)gl::samplesPerBar (position.bpm, position.timeSigNumerator, rate);
}
