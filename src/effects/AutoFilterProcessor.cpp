/*
 * Filters audio with a design that is built off the audio thread and handed over to it, while an
 * LFO moves the cutoff once per block. Settings travel as numbers in target slots: parameter
 * changes, preparation and the LFO step write them, and applyTarget translates them for the audio
 * thread's design and for the shadow alike. Within a block, beginBlock must come first because it
 * sets the cutoff and supplies the design; filterStereoBlock and endStereoBlock then filter, check
 * and analyse. createFilter replaces the design under designLock, starting from the shadow's
 * settings.
 */
#include "effects/AutoFilterProcessor.h"

#include "effects/AutoFilterUI.h"
#include "globals/globals.h"
#include "realtime/BlockLevels.h"

#include <cmath>
#include <cstring>

const ParameterSpec AutoFilterProcessor::resSpec{"Res", "", 0.1f, 2.0f, 1.0f, {}, 0.5f, 1.0f};

namespace
{
/** Work buffer length before the first preparation. */
constexpr int initialBlockSize = 512;
/** MIDI bytes reserved for the LFO's copy of a block's events. */
constexpr int lfoMidiBytes = 2048;
/** The construction's interim RBJ band pass: its glide, rate (without a device rate), centre and
    octave bandwidth. */
constexpr int interimTransitionSamples = 512;
constexpr double interimRate = 44100.0, interimFrequency = 8000.0, interimBandwidth = 1.0;

/** The plain value of p, 0 without one. */
float plainOf (MidiParam* p) noexcept
{
    return p != nullptr ? p->getPlainValue() : 0.0f;
}
} // namespace

AutoFilterProcessor::AutoFilterProcessor() : InternalPlugin (stereoInOut())
{
    pluginType = autoFilterType;
    workBuffer.setSize (2, initialBlockSize);
    workBuffer.clear();
    enabledParam.setPlainValue (1.0f);
    lfoMidi.ensureSize (lfoMidiBytes);

    // The interim design the first createFilter carries its rate and cutoff over from.
    {
        const juce::ScopedLock sl (designLock);
        auto interim = FilterDesignTable::create (1, 4, interimTransitionSamples);
        auto p = interim.shadow->getParams();
        p[interim.shadow->findParamIndex (Dsp::ParamIdent::SampleRate)] =
            deviceRate() > 0.0 ? deviceRate() : interimRate;
        p[interim.shadow->findParamIndex (Dsp::ParamIdent::Frequency)] = interimFrequency;
        p[interim.shadow->findParamIndex (Dsp::ParamIdent::BandwidthOctaves)] = interimBandwidth;
        interim.shadow->setParams (p);
        handOver.install (std::move (interim), handOver.stamp());
    }

    // The order of the addParam calls fixes the indexes and must match ParameterIndex: Enabled 0,
    // Mix 1, Freq 2, Res 3, then the LFO links 4 to 7.
    addParam (new MidiParam (enabledParam));
    auto* mixProxy = addParam (new MidiParam (mixParam));
    if (auto* v = mixProxy->getParamObject())
        v->getActiveSet().defaultValue = 1.0f;

    auto* freq = addParam (new MidiParam ("Freq", AudioSpectrumRange));
    freq->setUnits ("Hz");
    freq->setRange (20.0f, 20000.0f);
    if (auto* v = freq->getParamObject())
        v->getActiveSet().defaultValue = 0.5f;
    freq->setPlainValue (initialFreq);
    addParam (new MidiParam (resSpec));

    struct Link
    {
        const char* id;
        int lfoIndex;
        const char* shownName;
    };
    const Link links[] = {{"LFO Freq", WaveGenProcessor::freqIndex, "LFO Freq"},
                          {"LFO Amp", WaveGenProcessor::ampIndex, "LFO %"},
                          {"LFO Warp", WaveGenProcessor::warpIndex, "Warp"},
                          {"LFO Phase", WaveGenProcessor::phaseIndex, "Phase"}};
    for (const auto& l : links)
        addParam (new MidiParam (l.id, *lfo.getControlParameter (l.lfoIndex)))->setName (l.shownName);

    lfo.waveGenerator.setWaveType (WaveGenerator::sine);
    lfo.outputRead = false; // the cutoff takes the generator's phase, not the output
    lfo.enabledParam.setPlainValue (1.0f);
    modulationOffset = 0.0f;

    // The parameters and the interim design have to exist by now: createFilter reads Freq and Res
    // and copies its other settings from the shadow.
    handOver.setTarget (cutoffSlot, freq->getPlainValue());
    createFilter (1, 1);
    initParams();
}

AutoFilterProcessor::~AutoFilterProcessor() = default;

float AutoFilterProcessor::cutoffFor (double lfoValue, float lfoAmount, float freqPosition,
                                      float offset) noexcept
{
    // Each input is replaced on its own, so one non-finite value does not spoil the others; a NaN
    // would otherwise pass through the limit below.
    const double position = std::isfinite (freqPosition) ? (double)freqPosition : 0.5;
    const double depth = std::isfinite (lfoAmount) ? (double)lfoAmount : 0.0;
    const double shift = std::isfinite (offset) ? (double)offset : 0.0;
    const double value = std::isfinite (lfoValue) ? lfoValue : 0.0;
    // At position 0.5, full depth and no offset, an LFO value of 1 gives 0.8 and -1 gives 0.2. At
    // position 0.9 the peak would be 1.2 and is held at 1, the top of the range.
    const auto q = (float)(0.5 * shift + (0.3 * value * depth + position));
    return AudioSpectrumRange.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, q));
}

//==============================================================================
void AutoFilterProcessor::applyTarget (Dsp::Filter& design, int slot, double value) noexcept
{
    switch (slot)
    {
    case rateSlot:
        if (value > 0.0)
            FilterDesignHandOver::setParam (design, design.findParamIndex (Dsp::ParamIdent::SampleRate),
                                            value);
        break;
    case cutoffSlot:
        FilterDesignHandOver::setParam (design, design.findParamIndex (Dsp::ParamIdent::Frequency), value);
        break;
    case resSlot:
        // Parameter 2 means different things in different designs, so its id is checked before
        // writing. The target is a 0 to 1 position, which the design itself converts to its native
        // range, as a Q, an octave width and a gain do not share units.
        if (design.getNumParams() > 2)
        {
            const auto info = design.getParamInfo (2);
            const auto id = info.getId();
            if (id == Dsp::ParamIdent::Resonance || id == Dsp::ParamIdent::BandwidthOctaves ||
                id == Dsp::ParamIdent::Gain)
                FilterDesignHandOver::setParam (design, 2, (double)(float)info.toNativeValue (value));
        }
        break;
    default:
        break;
    }
}

Dsp::Filter* AutoFilterProcessor::beginBlock (int n, juce::MidiBuffer& midi) noexcept
{
    // The length limit holds for stereo blocks too, although they do not use the work buffer.
    // Returning here also skips the LFO step, so the generator stands still during blocks that
    // pass unchanged.
    if (n <= 0 || !(deviceRate() > 0.0) || n > workBuffer.getNumSamples())
        return nullptr;

    // With the LFO off the cutoff target stays as the last Freq change left it, and
    // modulationOffset has no effect.
    if (lfo.enabledParam.getPlainValue() != 0.0f)
    {
        // The LFO gets its own copy, so its MIDI handling leaves the caller's events alone.
        // Clearing first keeps events of earlier blocks from piling up.
        lfoMidi.clear();
        lfoMidi.addEvents (midi, 0, n, 0);
        // The LFO's frame would only meter, copy and time its block, and its samples have no
        // reader here: its controls' MIDI and automation run, then its generator.
        if (lfo.getPlayHead() != nullptr && !lfo.isLoading() && !lfo.isSaving())
        {
            lfo.processMidiAndAutomation (n, lfoMidi);
            lfo.processInternal (n);
        }

        auto& g = lfo.waveGenerator;
        // Warps a copy of the phase, so the generator's own angle is untouched. fmod keeps the
        // sign, hence the correction: angle 0 with skew -0.5 gives -0.5, which becomes about 5.78.
        double t = g.angle;
        if (g.skew != 0.0)
            t += g.skew * std::cos (t);
        t = std::fmod (t, juce::MathConstants<double>::twoPi);
        if (t < 0.0)
            t += juce::MathConstants<double>::twoPi;
        const double v = g.getValueAt (t);

        auto* amp = getControlParameter (lfoAmpIndex);
        auto* freq = getControlParameter (freqIndex);
        const float a = amp != nullptr ? amp->convertTo0to1 (amp->getPlainValue()) : 0.0f;
        const float p =
            freq != nullptr ? freq->convertTo0to1 (juce::jlimit (20.0f, 20000.0f, plainOf (freq))) : 0.0f;
        // Only the target moves, not the Freq parameter, so the control stays put while the cutoff
        // sweeps around it. This replaces the plain Freq target set by parameterValueChanged.
        handOver.setTarget (cutoffSlot, cutoffFor (v, a, p, modulationOffset.load()));
    }

    // Comes last so that the cutoff just computed already applies to this block.
    return handOver.beginBlock (applyTarget);
}

void AutoFilterProcessor::endStereoBlock (juce::AudioBuffer<float>& filtered, Dsp::Filter& design,
                                          bool finite, juce::MidiBuffer& midi) noexcept
{
    // A recursive filter feeds its state back, so one NaN would spoil the blocks that follow. Both
    // channels are silenced even if only one is bad, and the analyser then sees the silence.
    if (!finite)
    {
        filtered.clear();
        design.reset();
    }
    fftProcessor.processBlock_internal (filtered, midi); // the analyser's frame meters would have no reader
}

void AutoFilterProcessor::filterStereoBlock (juce::AudioBuffer<float>& filtered, Dsp::Filter& design,
                                             juce::MidiBuffer& midi) noexcept
{
    const int n = filtered.getNumSamples();
    design.process (n, filtered.getArrayOfWritePointers());
    endStereoBlock (filtered, design,
                    gl::allFinite (filtered.getReadPointer (0), n) &&
                        gl::allFinite (filtered.getReadPointer (1), n),
                    midi);
}

void AutoFilterProcessor::processBlock_internal (juce::AudioBuffer<float>& block,
                                                 juce::MidiBuffer& midi) noexcept
{
    const int n = block.getNumSamples();
    if (block.getNumChannels() <= 0)
        return;
    auto* design = beginBlock (n, midi);
    if (design == nullptr)
        return;

    // A stereo block is filtered in place; a mono one through the work buffer, its channel twice.
    const bool stereo = block.getNumChannels() >= 2;
    // Refers to existing memory without copying, so a stereo block is changed directly. It has
    // exactly two channels; further channels of the block keep their input.
    juce::AudioBuffer<float> filtered (
        stereo ? block.getArrayOfWritePointers() : workBuffer.getArrayOfWritePointers(), 2, n);
    if (!stereo)
        for (int c = 0; c < 2; ++c)
            filtered.copyFrom (c, 0, block, 0, 0, n);
    filterStereoBlock (filtered, *design, midi);

    if (!stereo)
        block.copyFrom (0, 0, filtered, 0, 0, n);
}

void AutoFilterProcessor::parameterValueChanged (int index, float)
{
    // The units must match what applyTarget expects: Hz for the cutoff, a 0 to 1 position for Res.
    // Other indexes set no target but still send the notice below.
    if (index == freqIndex)
        handOver.setTarget (cutoffSlot, plainOf (getControlParameter (freqIndex)));
    else if (index == resIndex)
        if (auto* res = getControlParameter (resIndex))
            handOver.setTarget (resSlot, res->convertTo0to1 (res->getPlainValue()));
    changeNotice.send();
}

//==============================================================================
void AutoFilterProcessor::reset()
{
    handOver.requestReset();
}

void AutoFilterProcessor::setPlayHead (juce::AudioPlayHead* newPlayHead)
{
    InternalPlugin::setPlayHead (newPlayHead);
    lfo.setPlayHead (newPlayHead);
    fftProcessor.setPlayHead (newPlayHead);
}

void AutoFilterProcessor::prepareToPlay_internal (double rate, int maximumBlockSize)
{
    handOver.requestReset();
    if (rate > 0.0)
        handOver.setTarget (rateSlot, rate);
    // This length is the limit beginBlock tests: after preparing for 512, a block of 513 samples
    // passes unfiltered. A smaller size keeps the allocated memory.
    workBuffer.setSize (2, juce::jmax (1, maximumBlockSize), false, true, true);
    workBuffer.clear();
    lfoMidi.ensureSize (lfoMidiBytes);
    fftProcessor.prepareToPlay (rate, maximumBlockSize);
    lfo.prepareToPlay (rate, maximumBlockSize);
}

juce::Component* AutoFilterProcessor::createNativeUI()
{
    return new AutoFilterUI (this);
}

void AutoFilterProcessor::loadScene (juce::ValueTree tree)
{
    createFilter (1, (int)tree.getProperty ("filterType", 1));
    lfo.restoreFromTree (tree);
    // createFilter has already sent one, but before the LFO was restored; this one lets listeners
    // pick up the restored wave type.
    sendChangeMessage();
}

void AutoFilterProcessor::saveScene (juce::ValueTree tree)
{
    tree.setProperty ("filterType", filterType.load(), nullptr);
    lfo.saveToTree (tree);
}

//==============================================================================
void AutoFilterProcessor::createFilter (int family, int type)
{
    // Kept even when the pair is unknown, so a scene saves the number asked for, while
    // designFamily and designType go on naming the pair that was built.
    filterType = type;
    {
        const juce::ScopedLock sl (designLock);
        const bool known = FilterDesignTable::hasDesign (family, type);
        const int f = known ? family : designFamily;
        const int t = known ? type : designType;

        auto pair = FilterDesignTable::create (f, t, transitionSamples);
        // Taken before the parameters are read, so a target set by another thread during the build
        // counts as newer and still reaches this design.
        auto built = handOver.stamp();
        if (lfo.enabledParam.getPlainValue() != 0.0f)
            --built[cutoffSlot]; // the LFO's and the offset's cutoff reaches the new design
        // Later steps override earlier ones: first the carried-over settings, then the device
        // rate, then the values bound to Freq and Res.
        pair.shadow->copyParamsFrom (handOver.shadow (applyTarget));
        auto values = pair.shadow->getParams();
        if (const int i = pair.shadow->findParamIndex (Dsp::ParamIdent::SampleRate);
            i >= 0 && deviceRate() > 0.0)
            values[i] = deviceRate();
        // Labels are compared by content. A design whose parameters include no "Q" keeps its
        // carried-over values here, and Res reaches its parameter 2 through resSlot.
        for (int i = 0; i < pair.shadow->getNumParams(); ++i)
        {
            const char* label = pair.shadow->getParamInfo (i).getLabel();
            if (std::strcmp (label, "Fc") == 0)
                values[i] = plainOf (getControlParameter (freqIndex));
            else if (std::strcmp (label, "Q") == 0)
                values[i] = plainOf (getControlParameter (resIndex));
        }
        pair.shadow->setParams (values);
        // Set before the install, which moves the pair away.
        pair.installed->setGlideDesignPeriod (glideDesignPeriod);
        handOver.install (std::move (pair), built);
        designFamily = f;
        designType = t;
    }
    sendChangeMessage();
}

const Dsp::Filter* AutoFilterProcessor::getDesign()
{
    // Asking for the shadow brings it up to date with the targets, so even a read for display
    // needs the lock that createFilter holds while installing.
    const juce::ScopedLock sl (designLock);
    return handOver.shadow (applyTarget);
}
