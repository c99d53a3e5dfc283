/*
 * Distorts a work copy of the first two channels and writes the result back. The drive buffer
 * takes gain, power curve and clip; each active shaper then works on its own copy of it, and their
 * sum, collected in the harmonics buffer, is filtered, clipped and added to the drive. The
 * embedded equaliser and compressor process that sum, and their controls appear here as proxy
 * parameters whose changes are forwarded. Preparation must come first, since it sizes the work
 * buffers that limit the block length.
 */
#include "effects/OverdriveProcessor.h"

#include "effects/DisplayFeed.h"
#include "effects/ModulatedDelayLine.h"
#include "effects/OverdriveUI.h"
#include "realtime/Decibels.h"
#include "realtime/GainRamp.h"

#include <cmath>

// The constructor adds these rows in turn, so their order must follow the enum from preGainIndex
// to distEIndex.
const std::array<ParameterSpec, 6> OverdriveProcessor::parameterTable{{
    {"Pre Gain", "dB", -100.0f, 24.0f, 1.0f, 0.0f, 0.5f, 0.0f},
    {"Fatten", "%", 0.0f, 100.0f, 1.0f, 25.0f, {}, 0.0f},
    {"Dist B", "%", 0.0f, 100.0f, 1.0f, {}, {}, 0.0f},
    {"Dist C", "%", 0.0f, 100.0f, 1.0f, {}, {}, 0.0f},
    {"Dist D", "%", 0.0f, 100.0f, 1.0f, {}, {}, 0.0f},
    {"Dist E", "%", 0.0f, 100.0f, 1.0f, {}, {}, 0.0f},
}};

const ParameterSpec OverdriveProcessor::gainSpec{"Gain", "dB", 0.0f, 24.0f, 1.0f, {}, {}, 0.0f};

namespace
{
/** Work-buffer length before the first preparation. */
constexpr int initialBlockSize = 512;

/** The compressor settings the overdrive makes (plain values). */
struct CompressorSetting
{
    int index;
    float value;
};
constexpr CompressorSetting compressorSettings[] = {{CompressorProcessor::autoReleaseIndex, 1.0f},
                                                    {CompressorProcessor::attackIndex, 0.25f},
                                                    {CompressorProcessor::windowIndex, 128.0f},
                                                    {CompressorProcessor::softClipIndex, 1.0f}};

/** Copies n samples of source times gain into dest (a gain of 1 copies, 0 clears). */
void copyWithGain (float* dest, const float* source, int n, float gain) noexcept
{
    // Clearing at gain 0 is more than a shortcut: multiplying would turn an infinite sample into
    // NaN, while clearing gives true silence.
    if (gain == 1.0f)
        juce::FloatVectorOperations::copy (dest, source, n);
    else if (gain == 0.0f)
        juce::FloatVectorOperations::clear (dest, n);
    else
        juce::FloatVectorOperations::copyWithMultiply (dest, source, gain, n);
}

/** Adds n samples of source times gain into dest (a gain of 1 adds plainly). */
void addWithGain (float* dest, const float* source, int n, float gain) noexcept
{
    // There is no case for 0 because the caller skips shapers whose amount is 0.
    if (gain == 1.0f)
        juce::FloatVectorOperations::add (dest, source, n);
    else
        juce::FloatVectorOperations::addWithMultiply (dest, source, gain, n);
}

/** CompressorProcessor::softClip on every sample, four at a time. */
void softClipChannels (juce::AudioBuffer<float>& b) noexcept
{
    typedef float Four __attribute__ ((vector_size (16)));
    const Four one = {1.0f, 1.0f, 1.0f, 1.0f};
    const int n = b.getNumSamples();
    for (int c = 0; c < b.getNumChannels(); ++c)
    {
        float* x = b.getWritePointer (c);
        int i = 0;
        // Stops before a group would run past the end: 10 samples make two groups of four, and the
        // scalar loop below does the last two.
        for (; i + 4 <= n; i += 4)
        {
            Four v;
            // Copying through memcpy lets x + i have any float alignment, which a direct vector
            // load would not allow.
            __builtin_memcpy (&v, x + i, sizeof (v));
            // The cubic reaches 1 with slope 0 at v = 1, so it joins the flat limit without a
            // corner; 0.5 becomes 0.6875.
            const Four cubic = 1.5f * v - 0.5f * v * v * v;
            // Chooses per lane. Infinities end at 1 or -1, but NaN fails both comparisons and
            // stays NaN, to be caught by the finite check in processBlock_internal.
            v = v > one ? one : (v < -one ? -one : cubic);
            __builtin_memcpy (x + i, &v, sizeof (v));
        }
        for (; i < n; ++i)
            x[i] = CompressorProcessor::softClip (x[i]);
    }
}

/** The normalised position of p's plain value. */
float positionOf (const MidiParam& p) noexcept
{
    return p.convertTo0to1 (p.getPlainValue());
}
} // namespace

OverdriveProcessor::OverdriveProcessor() : InternalPlugin (stereoInOut())
{
    for (auto* b : {&shaperBuffer, &harmonicsBuffer, &driveBuffer})
    {
        b->setSize (2, initialBlockSize);
        b->clear();
    }
    if (enabledParam.getPlainValue() != 0.0f)
        enabledParam.setPlainValue (0.0f);
    pluginType = overdriveType;

    // The addParam calls from here on fix the indexes: 0 and 1 for these two, 2 to 7 for the
    // table, 8 to 13 for the proxies and 14 for the gain.
    addParam (new MidiParam (enabledParam));
    addParam (new MidiParam (mixParam));
    for (const auto& s : parameterTable)
        addParam (new MidiParam (s));

    struct Proxy
    {
        MidiParam* target;
        const char* name;
    };
    // The first four must stay in the equaliser's own band order, because parameterValueChanged
    // maps them by their distance from loIndex.
    const Proxy proxies[] = {
        {equaliser.getControlParameter (MultiBandEQProcessor::lowIndex), "Lo"},
        {equaliser.getControlParameter (MultiBandEQProcessor::midIndex), "Mid"},
        {equaliser.getControlParameter (MultiBandEQProcessor::midHighIndex), "Mid-Hi"},
        {equaliser.getControlParameter (MultiBandEQProcessor::highIndex), "Hi"},
        {compressor.getControlParameter (CompressorProcessor::thresholdIndex), "Threshold"},
        {compressor.getControlParameter (CompressorProcessor::ratioIndex), "Ratio"}};
    for (const auto& p : proxies)
        addParam (new MidiParam (*p.target))->setName (p.name);
    addParam (new MidiParam (gainSpec));

    // Shaper k has order 2 + k and is driven by parameter distBIndex + k, so "Dist B" adds the
    // second harmonic and "Dist E" the fifth.
    for (int k = 0; k < numShapers; ++k)
        shapers[(size_t)k].setOrder (2 + k);
    for (const auto& s : compressorSettings)
        if (auto* p = compressor.getControlParameter (s.index); p->getPlainValue() != s.value)
            p->setPlainValue (s.value);
    initParams();
}

OverdriveProcessor::~OverdriveProcessor() = default;

float OverdriveProcessor::fattenExponent (float position) noexcept
{
    // Position 0 gives exponent 1, which leaves the signal as it is, 0.5 gives 0.5 and 1 gives
    // 1/3. At full "Fatten" a sample of 0.25 thus rises to about 0.63.
    const float p = std::isfinite (position) ? juce::jlimit (0.0f, 1.0f, position) : 0.0f;
    return 1.0f / (1.0f + 2.0f * p);
}

void OverdriveProcessor::parameterValueChanged (int index, float value)
{
    // Index 10 ("Mid-Hi") is 2 past loIndex and becomes the equaliser's index 3, midHighIndex. The
    // gains, "Fatten" and the "Dist" amounts need no handling here, since each block reads them
    // afresh.
    if (index >= loIndex && index <= hiIndex)
        equaliser.parameterValueChanged (MultiBandEQProcessor::lowIndex + (index - loIndex), value);
    else if (index == thresholdIndex)
        compressor.parameterValueChanged (CompressorProcessor::thresholdIndex, value);
    else if (index == ratioIndex)
        compressor.parameterValueChanged (CompressorProcessor::ratioIndex, value);
}

//==============================================================================
void OverdriveProcessor::setPlayHead (juce::AudioPlayHead* newPlayHead)
{
    InternalPlugin::setPlayHead (newPlayHead);
    compressor.setPlayHead (newPlayHead);
    equaliser.setPlayHead (newPlayHead);
}

void OverdriveProcessor::prepareToPlay_internal (double rate, int maximumBlockSize)
{
    setPlayConfigDetails (2, 2, rate, maximumBlockSize);
    // Also the longest block that will be processed; at least 1 so that the buffers are never
    // empty.
    maxBlock = juce::jmax (1, maximumBlockSize);
    for (auto* b : {&shaperBuffer, &harmonicsBuffer, &driveBuffer})
        b->setSize (2, maxBlock, true, true, true);
    for (auto& s : shapers)
        s.prepare (maxBlock);
    compressor.prepareToPlay (rate, maxBlock);
    equaliser.prepareToPlay (rate, maxBlock);
    if (rate > 0.0)
    {
        const auto coefficients =
            juce::IIRCoefficients::makeHighPass (rate, juce::jmin (dcCutoff, 0.49 * rate));
        for (auto& f : dcFilters[0])
        {
            f.setCoefficients (coefficients);
            f.reset();
        }
    }
}

juce::Component* OverdriveProcessor::createNativeUI()
{
    return new OverdriveUI (this);
}

void OverdriveProcessor::loadScene (juce::ValueTree tree)
{
    compressor.restoreFromTree (tree);
    equaliser.restoreFromTree (tree);

    auto* preGain = params[preGainIndex];
    preGain->setUnits (parameterTable[0].units);
    if (auto* v = preGain->getParamObject())
    {
        auto& set = v->getActiveSet();
        const auto shape = parameterTable[0].range();
        for (auto* r : {&set.fullRange, &set.currentRange})
        {
            r->start = shape.start;
            r->end = shape.end;
            r->skew = shape.skew;
            r->symmetricSkew = false;
        }
        // The optional is dereferenced without a test, so the first table row must keep a default
        // position.
        set.defaultValue = *parameterTable[0].defaultPosition;
    }
}

void OverdriveProcessor::saveScene (juce::ValueTree tree)
{
    compressor.saveToTree (tree);
    equaliser.saveToTree (tree);
}

//==============================================================================
void OverdriveProcessor::clearHarmonicsState() noexcept
{
    for (auto& s : shapers)
        s.reset();
    for (auto& f : dcFilters[0])
        f.reset();
}

void OverdriveProcessor::processBlock_internal (juce::AudioBuffer<float>& block,
                                                juce::MidiBuffer& midi) noexcept
{
    const int n = block.getNumSamples();
    const int channels = block.getNumChannels();
    // The views below borrow memory of maxBlock samples, so a longer block would run past its end.
    // As maxBlock starts at 0, this also turns away blocks that arrive before the first
    // preparation.
    if (n <= 0 || channels <= 0 || n > maxBlock)
        return;

    // Views of n samples, so that the members' frames see the block's length.
    juce::AudioBuffer<float> drive (driveBuffer.getArrayOfWritePointers(), 2, n);
    juce::AudioBuffer<float> harmonics (harmonicsBuffer.getArrayOfWritePointers(), 2, n);
    juce::AudioBuffer<float> shaped (shaperBuffer.getArrayOfWritePointers(), 2, n);

    const auto g = (float)gl::decibelsToGain (params[preGainIndex]->getPlainValue());
    for (int c = 0; c < 2; ++c)
        copyWithGain (drive.getWritePointer (c), block.getReadPointer (juce::jmin (c, channels - 1)), n, g);

    const float e = fattenExponent (positionOf (*params[fattenIndex]));
    for (int c = 0; c < 2; ++c)
    {
        float* x = drive.getWritePointer (c);
        // The power is taken of the magnitude and the sign put back, since a negative base with a
        // fractional exponent gives NaN. With exponent 0.5, -0.25 becomes -0.5. Exponent 1 changes
        // nothing, so the costly loop is skipped.
        if (e != 1.0f)
            for (int i = 0; i < n; ++i)
                x[i] = std::copysign (std::pow (std::abs (x[i]), e), x[i]);
    }
    // Brings the drive into -1 to 1, the range in which the Chebyshev polynomials also stay within
    // -1 to 1.
    softClipChannels (drive);

    // The harmonics buffer still holds the previous block, so the first active shaper overwrites
    // it and later ones add. With "Dist B" at 0 and "Dist C" at 50, the order 3 shaper overwrites
    // with gain 0.5.
    bool first = true;
    for (int k = 0; k < numShapers; ++k)
    {
        const float percent = params[distBIndex + k]->getPlainValue();
        const float a = std::isfinite (percent) ? juce::jlimit (0.0f, 1.0f, percent / 100.0f) : 0.0f;
        if (a == 0.0f)
            continue;
        // The shapers work in place, so each needs a fresh copy of the drive; otherwise one would
        // distort the output of the one before.
        for (int c = 0; c < 2; ++c)
            shaped.copyFrom (c, 0, drive, c, 0, n);
        shapers[(size_t)k].processBlock (shaped);
        for (int c = 0; c < 2; ++c)
        {
            if (first)
                copyWithGain (harmonics.getWritePointer (c), shaped.getReadPointer (c), n, a);
            else
                addWithGain (harmonics.getWritePointer (c), shaped.getReadPointer (c), n, a);
        }
        first = false;
    }
    // With no shaper active the old contents must go, or the last block's harmonics would be added
    // again.
    if (first)
        harmonics.clear();
    // Even orders can add a constant offset; the high-pass takes it out before the clip, which it
    // would otherwise push to one side.
    SeriesIIRFilter::processSeries (dcFilters, harmonics.getArrayOfWritePointers(), 2, n);
    softClipChannels (harmonics);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::add (drive.getWritePointer (c), harmonics.getReadPointer (c), n);

    // Tested before the equaliser and the compressor so that a bad sample cannot enter their
    // states. The shapers and the high-pass have already seen it, hence their reset.
    if (!ModulatedDelayLine::isFinite (drive, n))
    {
        drive.clear();
        clearHarmonicsState();
    }

    equaliser.processBlock (drive, midi);
    compressor.processBlock (drive, midi);

    const auto outputGain = (float)gl::decibelsToGain (params[gainIndex]->getPlainValue());
    gl::applyGainRamp (drive, outputGain, outputGain);

    const float* left = drive.getReadPointer (0);
    const float* right = drive.getReadPointer (1);
    // Carrying the phase over keeps the spacing even across blocks. From phase 0, a block of 64
    // samples pushes 0, 10 and so on to 60; the next would be 70, so the new phase is 6.
    scopePhase = gl::feedEveryStep (scopePhase, n, scopeStep,
                                    [&] (int i) { scopeQueue.push (0.5f * left[i] + 0.5f * right[i]); });

    for (int c = 0; c < juce::jmin (channels, 2); ++c)
        block.copyFrom (c, 0, drive, c, 0, n);
}
