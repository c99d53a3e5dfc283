/*
 * Moves one parameter with a periodic wave around a base position. Changes to cycle, skew and
 * phase arrive through PVO_Changed and are passed on to the wave generator, while depth is read
 * afresh in moveForwardBy. That method runs on the audio thread: it advances the wave, bends its
 * angle, scales the result around the base and writes it to the parameter as automation. Tempo and
 * sample rate come from the shared transport, and updateRate turns them into the wave's frequency.
 */
#include "core/ParameterAutomator.h"

#include "core/ParameterReferencer.h"
#include "core/ParameterRow.h"

#include <cmath>

namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;

/** The property as a number that is finite as a float, or fallback. */
float finiteOr (const juce::ValueTree& tree, const juce::Identifier& key, float fallback)
{
    const auto& v = tree.getProperty (key);
    if (v.isVoid())
        return fallback;
    // The test is made on the float, because a stored double too large for one becomes infinite
    // only in this cast.
    const auto f = (float)(double)v;
    return std::isfinite (f) ? f : fallback;
}

/** The settings in Setting order, as the automation panel shows them. */
const ParameterSpec settingSpecs[ParameterAutomator::numSettings] = {
    {"Range", "", 0.0f, 100.0f, 1.0f, {}, {}, 50.0f},
    {"Freq", "Hz", 0.1f, 10.0f, 1.0f, {}, {}, 1.0f},
    {"Skew", "%", -100.0f, 100.0f, 1.0f, {}, ParameterSpec::atInitialValue, 0.0f},
    {"Phase", "\xc2\xb0", -180.0f, 180.0f, 1.0f, {}, ParameterSpec::atInitialValue, 0.0f},
};

const ParameterSpec cycleBeatRow{"Freq", "meas", 1.0f / 64.0f, 4.0f, 1.0f, 0.5f};

ParameterValueObject::Ptr makeSetting (ParameterAutomator::Setting s)
{
    ParameterValueObject::Ptr v (new ParameterValueObject());
    ParameterAutomator::configureSetting (*v, s);
    return v;
}
} // namespace

//==============================================================================
const ParameterSpec& ParameterAutomator::settingSpec (Setting s) noexcept
{
    // An out-of-range setting picks the nearest row, so the table is not read past its ends.
    return settingSpecs[juce::jlimit (0, numSettings - 1, (int)s)];
}

const ParameterSpec& ParameterAutomator::cycleBeatSpec() noexcept
{
    return cycleBeatRow;
}

void ParameterAutomator::configureSetting (ParameterValueObject& v, Setting s)
{
    const auto& row = settingSpec (s);
    row.applyTo (v.unqSet);
    v.label = v.unqSet.units;
    if (s == cycleSetting)
    {
        cycleBeatRow.applyTo (v.beatSet);
        v.beatSet.available = true;
        v.setBeatQuant (BeatQuantizations::common);
    }
    // Read after both sets are filled and the quantisation is chosen, so that the limits are those
    // of the set in force. A row without an initial value starts at the low end.
    const auto& r = v.getActiveSet().currentRange;
    v.storeValue (juce::jlimit (r.start, r.end, row.initial.value_or (r.start)));
}

//==============================================================================
ParameterAutomator::ParameterAutomator (MidiParam* p)
    : param (p), rangeValue (makeSetting (depthSetting)), freqValue (makeSetting (cycleSetting)),
      skewValue (makeSetting (warpSetting)), phaseValue (makeSetting (phaseSetting))
{
    numAlive.fetch_add (1, std::memory_order_acq_rel);
    freqValue->add_PVO_Listener (this);
    updateRate();
    skewValue->add_PVO_Listener (this);
    phaseValue->add_PVO_Listener (this);

    // The swing starts around the parameter's present position, expressed as 0 to 1.
    if (param != nullptr)
        if (auto* v = param->getParamObject())
            baseValue.store (param->convertTo0to1 (v->value.load()));

    wave.setWaveType (WaveGenerator::sine);
}

ParameterAutomator::~ParameterAutomator()
{
    numAlive.fetch_sub (1, std::memory_order_acq_rel);
    // Listeners are called while the members still exist and before the master reference is
    // cleared, so weak references to this object still resolve during the callback.
    deletionListeners.call ([this] (Listener& l) { l.automatorDeleted (*this); });
    freqValue->remove_PVO_Listener (this);
    skewValue->remove_PVO_Listener (this);
    phaseValue->remove_PVO_Listener (this);
    masterReference.clear();
}

//==============================================================================
double ParameterAutomator::frequencyFor (double bars, double bpm, int beatsPerBar) noexcept
{
    // Written as a negated test so that NaN is caught too. Such a length gives a fixed 1/256 Hz
    // and never reaches the division.
    if (!(bars >= 1.0 / 256.0))
        return 1.0 / 256.0;
    const double t = (std::isfinite (bpm) && bpm > 0.0) ? bpm : 120.0;
    // The length of a bar at 1 bpm. At 120 bpm with 4 beats and 2 bars the result is 120 / 240 / 2
    // = 0.25 Hz, one cycle in four seconds.
    const double barSeconds = beatsPerBar > 0 ? beatsPerBar * 60.0 : 240.0;
    return t / barSeconds / bars;
}

void ParameterAutomator::updateRate()
{
    const double sr = transport->getSampleRate();
    // Returning before rateSampleRate is stored keeps the old rate on record, so moveForwardBy
    // sees a difference and calls again once the device reports a new one.
    if (!(std::isfinite (sr) && sr > 0.0))
        return;

    const auto pos = transport->readPositionInfo();
    wave.setFrequency (frequencyFor (freqValue->value.load(), pos.bpm, pos.timeSigNumerator), sr);
    rateSampleRate.store (sr);
}

void ParameterAutomator::setAutomating (bool on)
{
    if (automating.load() == on)
        return;
    automating.store (on, std::memory_order_release);
    if (on)
        updateRate();
    sendChangeMessage();
}

void ParameterAutomator::setBaseValue (float position) noexcept
{
    // NaN is handled first because jlimit would let it through: every comparison with it is false.
    baseValue.store (std::isnan (position) ? 0.0f : juce::jlimit (0.0f, 1.0f, position),
                     std::memory_order_release);
}

//==============================================================================
void ParameterAutomator::moveForwardBy (int numSamples, juce::AudioPlayHead* playHead) noexcept
{
    const AudioBlockScope scope;

    double bpm = 120.0;
    if (playHead != nullptr)
        if (const auto pos = playHead->getPosition())
            if (const auto b = pos->getBpm())
                bpm = *b;

    // A tempo change, or a device that started or changed its rate since the last step.
    if (bpm != tempo || transport->getSampleRate() != rateSampleRate.load())
    {
        // The play head's tempo only signals a change here; updateRate reads the tempo it uses
        // from the transport.
        updateRate();
        tempo = bpm;
    }

    wave.moveAngleForward (numSamples);

    // Skew bends a copy of the angle. Changing wave.angle itself would add the bend again on each
    // step.
    double theta = wave.angle;
    if (wave.skew != 0.0)
        theta += wave.skew * std::cos (theta);
    // fmod keeps the sign of its input: angle 0 with skew -50 % bends to -0.5, which the next step
    // lifts to about 5.78.
    theta = std::fmod (theta, twoPi);
    if (theta < 0.0)
        theta += twoPi;

    // Halving makes depth the full width of the swing for a wave between -1 and 1. With base 0.5,
    // depth 50 and a wave value of 1, the position is 0.5 + 0.5 * 0.5 = 0.75.
    const double w = wave.getValueAt (theta) * 0.5;
    const float swing = (float)(baseValue.load() + rangeValue->value.load() / 100.0 * w);
    float x = std::isnan (swing) ? baseValue.load() : juce::jlimit (0.0f, 1.0f, swing);

    auto* v = param != nullptr ? param->getParamObject() : nullptr;
    if (v == nullptr)
        return;

    const auto& set = v->getActiveSet();
    const float k = set.fullRange.skew;
    // Turns the skewed control position into a linear share of the range: with skew 0.5, position
    // 0.5 becomes 0.25. Zero needs no conversion.
    if (k != 1.0f && x != 0.0f)
        x = juce::jlimit (0.0f, 1.0f, std::pow (x, 1.0f / k));

    // Skip the write when the value already sits at that linear position.
    const auto& r = set.currentRange;
    const float span = r.end - r.start;
    // A range of zero width counts as position 0, which avoids dividing by zero.
    const float current = span != 0.0f ? (v->value.load() - r.start) / span : 0.0f;
    if (x != current)
        param->setValueByAutomation (x);
}

//==============================================================================
void ParameterAutomator::PVO_Changed (ParameterValueObject& v)
{
    if (&v == freqValue.get())
    {
        updateRate();
    }
    else if (&v == skewValue.get())
    {
        wave.skew = skewValue->value.load() / 100.0;
    }
    else if (&v == phaseValue.get())
    {
        const double sr = transport->getSampleRate();
        // The generator is brought to the device's rate before it gets the new target. Degrees
        // become radians, so 90 gives about 1.571.
        if (sr > 0.0 && (double)wave.sampleRate != sr)
            wave.prepare (sr);
        wave.setPhaseAngleTarget (
            (float)(phaseValue->value.load() / 180.0 * juce::MathConstants<double>::pi));
    }
}

//==============================================================================
void ParameterAutomator::saveScene (juce::ValueTree tree)
{
    wave.saveScene (tree);
    tree.setProperty ("baseValue", (double)baseValue.load(), nullptr);
    tree.setProperty ("enabled", automating.load(), nullptr);
    // Phase stays in degrees and skew in percent, the units loadScene passes back to storeValue.
    tree.setProperty ("phase", (double)phaseValue->value.load(), nullptr);
    tree.setProperty ("skew", (double)skewValue->value.load(), nullptr);
}

void ParameterAutomator::loadScene (juce::ValueTree tree)
{
    const bool e = tree.getProperty ("enabled", false);
    setBaseValue (finiteOr (tree, "baseValue", 0.5f));

    phaseValue->storeValue (finiteOr (tree, "phase", 0.0f));
    skewValue->storeValue (finiteOr (tree, "skew", 0.0f));

    wave.loadScene (tree);
    setAutomating (e);

    // setAutomating does nothing when the state is unchanged and skips the rate when turning off,
    // so rate and change message are repeated here for every load. Setting the skew after
    // wave.loadScene makes the tree's percent value the one in force.
    updateRate();
    wave.skew = skewValue->value.load() / 100.0;
    sendChangeMessage();
}
