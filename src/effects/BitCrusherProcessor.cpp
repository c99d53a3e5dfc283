/*
 * Crushes a copy of the input, adds filtered noise to it, sets the stereo width and writes the
 * result back to the block. Two signals run side by side: work carries the crushed sound and noise
 * the generated one, and they meet only after the filter, which therefore shapes the noise alone.
 * The audio code finds parameters by index, so the constructor has to add them in the order of
 * ParameterIndex. The filter keeps its own state, which scenes store in a child of the tree.
 */
#include "effects/BitCrusherProcessor.h"

#include "effects/BitCrusherUI.h"
#include "effects/DisplayFeed.h"
#include "effects/ModulatedDelayLine.h"
#include "realtime/Decibels.h"

#include <cmath>
#include <limits>

// The rows stand in the order of noiseIndex to noiseModeIndex, because the constructor adds them
// one after another behind the enabled and mix parameters.
const std::array<ParameterSpec, 4> BitCrusherProcessor::parameterTable{{
    {"Noise", "dB", -100.0f, 0.0f, 1.0f, -30.0f, 0.5f, -60.0f},
    {"Bits", "", 2.0f, 24.0f, 1.0f, 8.0f, 0.5f, 2.0f, true},
    {"Rate Reduction", "", 1.0f, 200.0f, 1.0f, 10.0f, {}, 1.0f, true},
    {"Noise Mode", "", 0.0f, 1.0f, 1.0f, {}, 1.0f, 1.0f, true, MidiParam::toggleMode},
}};

const ParameterSpec BitCrusherProcessor::spreadSpec{"Spread", "%", 0.0f, 200.0f, 1.0f, {}, {}, 150.0f};

namespace
{
/** Buffer length before the first preparation. */
constexpr int initialBlockSize = 512;
/** "Bits" at its reported default, for a value that is not a number. */
constexpr float defaultBits = 8.0f;
/** The block is filtered in this many channels. */
constexpr int workChannels = 2;

/** p's plain value limited to lo .. hi; fallback when it is not finite. */
float limitedPlain (const MidiParam& p, float lo, float hi, float fallback) noexcept
{
    const float v = p.getPlainValue();
    // The finite test comes first because jlimit would let a NaN through. An infinity takes the
    // fallback as well, not the nearer limit.
    return std::isfinite (v) ? juce::jlimit (lo, hi, v) : fallback;
}

/** A whole-number parameter's value truncated to an integer: the stored value comes back
    through the skewed position mapping, so 4 may be held as 3.9999995 and counts as 4. */
float wholePlain (const MidiParam& p, float lo, float hi, float fallback) noexcept
{
    return std::floor (limitedPlain (p, lo, hi, fallback) + 1.0e-3f);
}
} // namespace

BitCrusherProcessor::BitCrusherProcessor() : InternalPlugin (stereoInOut())
{
    for (auto* b : {&noiseBuffer, &workBuffer})
    {
        b->setSize (workChannels, initialBlockSize);
        b->clear();
    }
    maxBlock = initialBlockSize;
    pluginType = bitCrusherType;

    addParam (new MidiParam (enabledParam));
    auto* mix = addParam (new MidiParam (mixParam));
    if (auto* v = mix->getParamObject())
        v->getActiveSet().defaultValue = 0.5f;
    for (const auto& s : parameterTable)
        addParam (new MidiParam (s));
    params[rateReductionIndex]->setName ("Rate Redux");

    // These parameters must land on filterEnabledIndex to filterPhaseIndex, so the loop has to
    // stay between the table rows and "Spread". Each one is built on the filter's own parameter.
    for (int i = AutoFilterProcessor::enabledIndex; i <= AutoFilterProcessor::lfoPhaseIndex; ++i)
    {
        auto* target = filter.getControlParameter (i);
        const auto name = "Filter " + static_cast<MidiLearner*> (target)->name;
        addParam (new MidiParam (name, *target))->setName (name);
    }
    addParam (new MidiParam (spreadSpec));
    addParamGroup (filterMixIndex, filterPhaseIndex, "Filter");

    for (auto* q : {&goniometerLeft, &goniometerRight})
        q->setTotalSize (goniometerSize);
    initParams();
}

BitCrusherProcessor::~BitCrusherProcessor() = default;

float BitCrusherProcessor::quantise (float x, float bits) noexcept
{
    const float b = std::isfinite (bits) ? juce::jlimit (2.0f, 24.0f, bits) : defaultBits;
    const float step = std::exp2 (-b);
    // fmod keeps the sign of x, so the remainder comes off towards zero: with 2 bits the step is
    // 0.25, 0.6 becomes 0.5 and -0.6 becomes -0.5.
    return x - std::fmod (x, step);
}

void BitCrusherProcessor::parameterValueChanged (int index, float value)
{
    if (index == filterFreqIndex)
        filter.parameterValueChanged (AutoFilterProcessor::freqIndex, value);
    else if (index == filterResIndex)
        filter.parameterValueChanged (AutoFilterProcessor::resIndex, value);
}

//==============================================================================
void BitCrusherProcessor::setPlayHead (juce::AudioPlayHead* newPlayHead)
{
    InternalPlugin::setPlayHead (newPlayHead);
    filter.setPlayHead (newPlayHead);
}

void BitCrusherProcessor::prepareToPlay_internal (double rate, int maximumBlockSize)
{
    setPlayConfigDetails (2, 2, rate, maximumBlockSize);
    filter.prepareToPlay (rate, maximumBlockSize);
    maxBlock = juce::jmax (1, maximumBlockSize);
    for (auto* b : {&noiseBuffer, &workBuffer})
    {
        b->setSize (workChannels, maxBlock, false, true, true);
        b->clear();
    }
}

juce::Component* BitCrusherProcessor::createNativeUI()
{
    return new BitCrusherUI (this);
}

void BitCrusherProcessor::loadScene (juce::ValueTree tree)
{
    // The filter is restored before the notice goes out, so that listeners read the new state.
    filter.restoreFromTree (tree.getOrCreateChildWithName ("filter", nullptr));
    changeNotice.send();
}

void BitCrusherProcessor::saveScene (juce::ValueTree tree)
{
    filter.saveToTree (tree.getOrCreateChildWithName ("filter", nullptr));
}

//==============================================================================
void BitCrusherProcessor::processBlock_internal (juce::AudioBuffer<float>& block,
                                                 juce::MidiBuffer& midi) noexcept
{
    const int n = block.getNumSamples();
    const int channels = block.getNumChannels();
    // The work and noise buffers hold maxBlock samples, and the views made below do not check
    // that; a longer block would run past their end.
    if (transport->getSampleRate() == 0.0 || n <= 0 || channels <= 0 || n > maxBlock)
        return;

    // Views of n samples, so that the filter's frame sees the block's length.
    juce::AudioBuffer<float> work (workBuffer.getArrayOfWritePointers(), workChannels, n);
    juce::AudioBuffer<float> noise (noiseBuffer.getArrayOfWritePointers(), workChannels, n);
    for (int c = 0; c < workChannels; ++c)
        work.copyFrom (c, 0, block, juce::jmin (c, channels - 1), 0, n);

    const float bits = wholePlain (*params[bitsIndex], 2.0f, 24.0f, defaultBits);
    const int hold = (int)wholePlain (*params[rateReductionIndex], 1.0f, 200.0f, 1.0f);
    for (int c = 0; c < workChannels; ++c)
    {
        float* x = work.getWritePointer (c);
        for (int j = 0; j < n; ++j)
            x[j] = quantise (x[j], bits);
        // Works in place going forward: the first sample of each group is rewritten with its own
        // value, so the later ones still find it. With hold 4, samples 4 to 7 all take x[4]. The
        // groups start anew at each block.
        if (hold >= 2)
            for (int j = 0; j < n; ++j)
                x[j] = x[j - j % hold];
    }

    // Gaussian noise (Box-Muller, two values per pair), reseeded every block from the clock.
    noise.clear();
    const float g =
        juce::jlimit (0.0f, 1.0f, (float)gl::decibelsToGain (params[noiseIndex]->getPlainValue()));
    // A NaN gain passes through jlimit but fails this test and the one after the filter, so it
    // adds no noise.
    if (g > 0.0f)
    {
        random.setSeed (juce::Time::currentTimeMillis() % 1000);
        float* left = noise.getWritePointer (0);
        for (int k = 0; k < n; k += 2)
        {
            float u1 = random.nextFloat();
            // A u1 of 0 would make the logarithm minus infinity and r infinite, so such draws are
            // repeated.
            while (u1 <= std::numeric_limits<float>::min())
                u1 = random.nextFloat();
            const float u2 = random.nextFloat();
            const float r = std::sqrt (-2.0f * std::log (u1));
            const float theta = juce::MathConstants<float>::twoPi * u2;
            left[k] = g * r * std::cos (theta);
            // With an odd n the last pair has room for one value only: for n = 5 it starts at k =
            // 4 and the sine value is dropped.
            if (k + 1 < n)
                left[k + 1] = g * r * std::sin (theta);
        }
        noise.copyFrom (1, 0, noise, 0, 0, n);
        // work is already crushed but has no noise in it yet, so in this mode the noise follows
        // the signal's level and silence stays silent.
        if (params[noiseModeIndex]->getPlainValue() != 0.0f)
            for (int c = 0; c < workChannels; ++c)
                juce::FloatVectorOperations::multiply (noise.getWritePointer (c), work.getReadPointer (c), n);
    }
    filter.processBlock (noise, midi);
    if (g > 0.0f) // off, the filter's own silence (its denormal guard) stays out of the signal
        for (int c = 0; c < workChannels; ++c)
            work.addFrom (c, 0, noise, c, 0, n);

    const float width =
        limitedPlain (*params[spreadIndex], 0.0f, 200.0f, spreadSpec.initial.value_or (100.0f)) / 100.0f;
    if (width != 1.0f)
    {
        float* l = work.getWritePointer (0);
        float* r = work.getWritePointer (1);
        for (int i = 0; i < n; ++i)
        {
            // m is the middle and s the side signal, scaled by width. For l = 0.2 and r = 0.6,
            // width 2 gives m = 0.4 and s = 0.4, hence 0 and 0.8; width 0 gives 0.4 on both sides.
            // Width 1 would return the input, so the loop is skipped then.
            const float m = 0.5f * (l[i] + r[i]);
            const float s = 0.5f * (r[i] - l[i]) * width;
            l[i] = m - s;
            r[i] = m + s;
        }
    }

    // The test stands before the goniometer feed and the write-back, so neither receives a NaN or
    // an infinity. Without the reset, a bad value held in the filter's state could return in later
    // blocks.
    if (!ModulatedDelayLine::isFinite (work, n))
    {
        work.clear();
        filter.reset();
    }

    const float* l = work.getReadPointer (0);
    const float* r = work.getReadPointer (1);
    // The returned phase carries the spacing across block borders: starting at 0 with n = 512,
    // pairs 0, 10 .. 510 are taken and the next phase is 8.
    goniometerPhase = gl::feedEveryStep (goniometerPhase, n, goniometerStep,
                                         [&] (int i)
                                         {
                                             goniometerLeft.push (l[i]);
                                             goniometerRight.push (r[i]);
                                         });

    for (int c = 0; c < juce::jmin (channels, workChannels); ++c)
        block.copyFrom (c, 0, work, c, 0, n);
}
