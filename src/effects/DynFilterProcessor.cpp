/*
 * Runs an exchangeable filter design over audio blocks and keeps three generic parameters tied to
 * whatever design is installed. A parameter change becomes a 0 .. 1 target in handOver;
 * designForBlock applies changed targets to the audio side's design at the next block, and
 * getDesign applies them to the shadow through the same applyTarget. install swaps in a new pair
 * under designLock, records which parameters drive something and has refreshParameters rename
 * them. The constructor installs its first design before adding parameters, because their names
 * come from it.
 */
#include "effects/DynFilterProcessor.h"

#include "effects/DynAutoFilterUI.h"

#include <cmath>

const ParameterSpec DynFilterProcessor::parameterTable[3] = {
    {"Freq", "Hz", 10.0f, 22000.0f, 0.2f},
    {"Gain", "", -24.0f, 24.0f, 1.0f},
    {"Res", "", -4.0f, 4.0f, 1.0f},
};

namespace
{
/** The initial "Freq" in Hz. */
constexpr float initialFreq = 200.0f;
/** The design rate until the first preparation, and the mono work channel's length before it. */
constexpr double initialRate = 44100.0;
// Until a preparation resizes the work channel, a mono block longer than this passes unfiltered.
constexpr int initialBlockSize = 512;

/** A range, name and units parameter 2 or 3 takes from a design that has id. */
struct ParameterShape
{
    Dsp::ParamIdent id;
    const char* name;
    float minimum, maximum;
    const char* units;
};
// The ids and their order match gainIds, so the name shown belongs to the design parameter that is
// driven: a design with both Gain and RippleDb shows "Gain" and drives Gain.
constexpr ParameterShape gainShapes[] = {{Dsp::ParamIdent::Gain, "Gain", -24.0f, 24.0f, "dB"},
                                         {Dsp::ParamIdent::StopbandDb, "Stop", 3.0f, 60.0f, "dB"},
                                         {Dsp::ParamIdent::RippleDb, "Ripple", 0.001f, 12.0f, "dB"}};
constexpr ParameterShape resShapes[] = {{Dsp::ParamIdent::BandwidthHz, "BW", 10.0f, 22040.0f, "Hz"},
                                        {Dsp::ParamIdent::Resonance, "Q", -4.0f, 4.0f, ""},
                                        {Dsp::ParamIdent::Slope, "Slope", -2.0f, 2.0f, ""}};

/** The design ids parameters 1 to 3 drive, the first found winning. */
constexpr Dsp::ParamIdent freqIds[] = {Dsp::ParamIdent::Frequency};
constexpr Dsp::ParamIdent gainIds[] = {Dsp::ParamIdent::Gain, Dsp::ParamIdent::StopbandDb,
                                       Dsp::ParamIdent::RippleDb};
constexpr Dsp::ParamIdent resIds[] = {Dsp::ParamIdent::BandwidthOctaves, Dsp::ParamIdent::BandwidthHz,
                                      Dsp::ParamIdent::Resonance, Dsp::ParamIdent::Slope};

// The order of ids decides, not the order inside the design: with Resonance at position 2 and
// BandwidthHz at 3, resIds yields 3.
template <size_t N> int firstFound (const Dsp::Filter& design, const Dsp::ParamIdent (&ids)[N]) noexcept
{
    for (const auto id : ids)
        if (const int i = design.findParamIndex (id); i >= 0)
            return i;
    return -1;
}

/** Gives p the first shape design has; the name alone (noShapeName) when it has none. */
template <size_t N>
void shapeParameter (MidiParam& p, const Dsp::Filter& design, const ParameterShape (&shapes)[N],
                     const char* noShapeName)
{
    for (const auto& s : shapes)
    {
        if (design.findParamIndex (s.id) < 0)
            continue;
        p.setName (s.name);
        if (auto* v = p.getParamObject())
        {
            auto& set = v->getActiveSet();
            // A skew of 1 makes the range linear, whatever skew the parameter's table row or an
            // earlier design left.
            set.fullRange.skew = 1.0f;
            set.currentRange.skew = 1.0f;
        }
        p.setRange (s.minimum, s.maximum);
        p.setUnits (s.units);
        return;
    }
    // Range and units stay as they were, so they may still be those of an earlier design.
    if (noShapeName != nullptr)
        p.setName (noShapeName);
}
} // namespace

DynFilterProcessor::DynFilterProcessor() : InternalPlugin (stereoInOut())
{
    pluginType = dynamicFilterType;
    enabledParam.setPlainValue (1.0f);
    analyseSpectrum = true;
    monoCopy.setSize (1, initialBlockSize);

    auto pair = FilterDesignTable::create (initialFamily, initialType, transitionSamples);
    // install sets a rate only once sampleRate is positive, and it is still 0 here, so the shadow
    // gets its rate beforehand.
    pair.shadow->setParamByIdent (Dsp::ParamIdent::SampleRate, initialRate);
    // There is no earlier design to carry settings from and no parameter whose value could be
    // pushed, hence both flags are false.
    install (std::move (pair), initialFamily, initialType, false, false);

    auto* mix = addParam (new MidiParam (mixParam));
    if (auto* v = mix->getParamObject())
        v->getActiveSet().defaultValue = 1.0f;
    for (const auto& s : parameterTable)
        addParam (new MidiParam (s));
    {
        const juce::ScopedLock sl (designLock);
        const auto* d = handOver.shadowAsBuilt();
        params[freqIndex]->setName (d->getParamInfo (1).getLabel());
        params[resIndex]->setName (d->getParamInfo (2).getLabel());
    }
    initParams();
    refreshParameters();
    if (params[freqIndex]->getPlainValue() != initialFreq)
        params[freqIndex]->setPlainValue (initialFreq);
}

DynFilterProcessor::~DynFilterProcessor() = default;

//==============================================================================
int DynFilterProcessor::drivenPosition (const Dsp::Filter& design, int index) noexcept
{
    // Positions differ from design to design, so they are looked up on each call; -1 makes
    // applyTarget ignore the value.
    switch (index)
    {
    case freqIndex:
        return firstFound (design, freqIds);
    case gainIndex:
        return firstFound (design, gainIds);
    case resIndex:
        return firstFound (design, resIds);
    default:
        return -1;
    }
}

// Slot 0 carries a rate in Hz, the other slots a 0 .. 1 control value that the design parameter's
// own mapping turns into its native unit. Slot and parameter index are the same number, which is
// why slot can go straight to drivenPosition.
void DynFilterProcessor::applyTarget (Dsp::Filter& design, int slot, double value) noexcept
{
    if (slot == rateSlot)
    {
        if (value > 0.0)
            FilterDesignHandOver::setParam (design, design.findParamIndex (Dsp::ParamIdent::SampleRate),
                                            value);
        return;
    }
    const int position = drivenPosition (design, slot);
    if (position >= 0)
        FilterDesignHandOver::setParam (design, position,
                                        design.getParamInfo (position).toNativeValue (value));
}

void DynFilterProcessor::processBlock_internal (juce::AudioBuffer<float>& block,
                                                juce::MidiBuffer& midi) noexcept
{
    const int n = block.getNumSamples();
    const int channels = block.getNumChannels();
    // The length limit concerns mono alone, since a stereo block needs no work channel.
    if (n <= 0 || channels <= 0 || (channels < 2 && n > monoCopy.getNumSamples()))
        return;
    auto* design = designForBlock();
    if (design == nullptr)
        return;

    float* work[2] = {block.getWritePointer (0), nullptr};
    if (channels >= 2)
    {
        work[1] = block.getWritePointer (1);
    }
    else
    {
        // The design gets two channels in either case. The copy's output is dropped after the
        // check below.
        monoCopy.copyFrom (0, 0, block, 0, 0, n);
        work[1] = monoCopy.getWritePointer (0);
    }
    design->process (n, work);

    // Both work channels are checked, the mono copy included, because either one can reveal a
    // filter state that has gone bad. The scan stops at the first NaN or infinity.
    bool finite = true;
    for (const auto* d : work)
        for (int i = 0; i < n && finite; ++i)
            finite = std::isfinite (d[i]);
    if (!finite)
    {
        for (int c = 0; c < juce::jmin (channels, 2); ++c)
            block.clear (c, 0, n);
        // Without this a NaN held in the filter state would spoil the following blocks too.
        design->reset();
    }

    if (analyseSpectrum.load())
        fftProcessor.processBlock (block, midi);
}

Dsp::Filter* DynFilterProcessor::designForBlock() noexcept
{
    // While Enabled is off beginBlock is not called, so changed targets and a requested reset wait
    // until it is on again.
    return enabledParam.getPlainValue() != 0.0f ? handOver.beginBlock (applyTarget) : nullptr;
}

void DynFilterProcessor::updateTarget (int index) noexcept
{
    // Stores the position in the parameter's range, not its plain value: 0 dB in a linear -24 ..
    // 24 range is stored as 0.5.
    if (auto* p = getControlParameter (index))
        handOver.setTarget (index, p->convertTo0to1 (p->getPlainValue()));
}

void DynFilterProcessor::parameterValueChanged (int index, float)
{
    if (index < freqIndex || index > resIndex)
    {
        changeNotice.send();
        return;
    }
    updateTarget (index);
    // With parameters 1 and 3 driving, the mask is 2 + 8 = 10; index 2 tests 4 and finds nothing,
    // so a change of it sends no message.
    const bool drives = (drivenParameters.load() & (1u << index)) != 0;
    if (drives || index == freqIndex)
        changeNotice.send();
}

//==============================================================================
void DynFilterProcessor::reset()
{
    handOver.requestReset();
}

void DynFilterProcessor::setPlayHead (juce::AudioPlayHead* newPlayHead)
{
    InternalPlugin::setPlayHead (newPlayHead);
    fftProcessor.setPlayHead (newPlayHead);
}

void DynFilterProcessor::prepareToPlay_internal (double rate, int maximumBlockSize)
{
    {
        // install reads sampleRate under the same lock, so it sees the rate target and the stored
        // rate change together.
        const juce::ScopedLock sl (designLock);
        if (rate > 0.0)
            handOver.setTarget (rateSlot, rate);
        sampleRate = rate;
    }
    // The last flag lets a smaller size reuse the memory already allocated.
    monoCopy.setSize (1, juce::jmax (1, maximumBlockSize), false, true, true);
    fftProcessor.prepareToPlay (rate, maximumBlockSize);
    setPlayConfigDetails (2, 2, rate, maximumBlockSize);
}

juce::Component* DynFilterProcessor::createNativeUI()
{
    return new DynAutoFilterUI (this);
}

// install reads the parameters' current values, so they must be restored before this runs. A scene
// that lacks either property, or names a pair without a design, changes nothing.
void DynFilterProcessor::loadScene (juce::ValueTree tree)
{
    if (!tree.hasProperty ("filterFamily") || !tree.hasProperty ("filterType"))
        return;
    const int family = tree.getProperty ("filterFamily");
    const int type = tree.getProperty ("filterType");
    if (FilterDesignTable::hasDesign (family, type))
        install (FilterDesignTable::create (family, type, transitionSamples), family, type, true, true);
}

void DynFilterProcessor::saveScene (juce::ValueTree tree)
{
    // Family 0 marks a pair that was handed in directly and has no table entry to store.
    if (designFamily <= 0)
        return;
    tree.setProperty ("filterFamily", designFamily, nullptr);
    tree.setProperty ("filterType", designType, nullptr);
}

//==============================================================================
bool DynFilterProcessor::installDesign (int family, int type)
{
    auto pair = FilterDesignTable::create (family, type, transitionSamples);
    if (!pair)
        return false;
    install (std::move (pair), family, type, true, false);
    return true;
}

void DynFilterProcessor::installDesign (FilterDesignTable::DesignPair pair)
{
    install (std::move (pair), 0, 0, false, false);
}

void DynFilterProcessor::install (FilterDesignTable::DesignPair pair, int family, int type,
                                  bool carrySettings, bool pushValues)
{
    if (!pair)
        return;
    const juce::ScopedLock sl (designLock);
    // Taken before the settings are copied: a target that another thread sets in between is then
    // newer than this stamp and still reaches the new design.
    auto built = handOver.stamp();
    if (carrySettings)
        pair.shadow->copyParamsFrom (handOver.shadow (applyTarget));
    const double rate = sampleRate.load();
    if (rate > 0.0)
        pair.shadow->setParamByIdent (Dsp::ParamIdent::SampleRate, rate);
    if (pushValues)
    {
        for (int k = freqIndex; k <= resIndex; ++k)
            updateTarget (k);
        // The stamp must follow the updateTarget calls. Lowering a slot's count by one, say from 7
        // to 6, makes its target look unapplied. The rate slot is left alone because the shadow
        // received the rate above.
        built = handOver.stamp();
        for (int k = freqIndex; k <= resIndex; ++k)
            --built[(size_t)k]; // not yet applied: the new design takes every value
    }
    // Worked out before the pair is moved away. Frequency and gain alone give 2 + 4 = 6.
    unsigned driven = 0;
    for (int k = freqIndex; k <= resIndex; ++k)
        if (drivenPosition (*pair.shadow, k) >= 0)
            driven |= 1u << k;

    handOver.install (std::move (pair), built);
    drivenParameters = driven;
    designFamily = family;
    designType = type;
    // False for the constructor's call, where the parameters do not exist yet.
    if (rate > 0.0 || pushValues) // a scene's design names its parameters even before preparation
    {
        refreshParameters();
        changeNotice.send();
    }
}

void DynFilterProcessor::refreshParameters()
{
    // install calls this with the lock already held, which the re-entrant lock allows.
    const juce::ScopedLock sl (designLock);
    const auto* d = handOver.shadowAsBuilt();
    if (d == nullptr || params.size() <= resIndex)
        return;
    shapeParameter (*params[gainIndex], *d, gainShapes, nullptr);
    shapeParameter (*params[resIndex], *d, resShapes, "none");
}

const Dsp::Filter* DynFilterProcessor::getDesign()
{
    // This lock ends on return, so it does not protect the returned pointer; a caller takes
    // designLock around both the call and the use, as DynFilterDisplay::update does.
    const juce::ScopedLock sl (designLock);
    return handOver.shadow (applyTarget);
}
