/*
 * Splits the input into three bands, compresses each with its own stage and sums them again with a
 * dry/wet mix. The band parameters are proxies of the stages' controls, while the crossover
 * frequencies and the mix are read from the equaliser's controls at each block. Preparation
 * allocates the buffers and marks the filters as undesigned, so it has to come before processing.
 * The first scratch buffer then holds the input as stereo and the second collects the output.
 */
#include "effects/MBandCompressorProcessor.h"

#include "effects/MBandCompressorUI.h"
#include "effects/ModulatedDelayLine.h"
#include "realtime/GainRamp.h"

#include <cmath>

// Maps a band parameter's offset to the stage control behind it. The order must agree with
// bandParameterNames, since the constructor pairs the two by offset; parameterValueChanged and
// loadScene use the same table to find their way back.
const std::array<int, MBandCompressorProcessor::parametersPerBand> MBandCompressorProcessor::stageIndexes{
    CompressorProcessor::thresholdIndex, CompressorProcessor::ratioIndex,
    CompressorProcessor::attackIndex,    CompressorProcessor::releaseIndex,
    CompressorProcessor::lookaheadIndex, CompressorProcessor::windowIndex,
    CompressorProcessor::postGainIndex,  CompressorProcessor::kneeIndex};

namespace
{
/** Display names of the band parameters, in offset order, after the band's prefix. */
constexpr const char* bandParameterNames[] = {"Threshold", "Ratio",  "Attack", "Release",
                                              "Lookahead", "Window", "Gain",   "Knee"};
/** Name prefixes of the bands, in band order. */
constexpr const char* bandPrefixes[] = {"Lo", "Mid", "Hi"};
/** The Mix proxies' display names, in band order. */
constexpr const char* mixNames[] = {"Lo Mix", "Mid Mix", "Hi Mix"};
/** The default crossover frequencies (the equaliser's "Freq Lo" and "Freq Hi"), Hz. */
constexpr double defaultLower = 200.0, defaultUpper = 8000.0;
} // namespace

MBandCompressorProcessor::MBandCompressorProcessor() : InternalPlugin (stereoInOut())
{
    pluginType = multibandCompressorType;

    // The Mix proxies keep the shared key "Mix" in scenes; their host ids are their names.
    for (const auto* name : mixNames)
    {
        // All three proxies are built on the same equaliser control, so there is one mix amount
        // for the whole effect, not one per band.
        auto* mix =
            addParam (new MidiParam (name, *equaliser.getControlParameter (MultiBandEQProcessor::mixIndex)));
        mix->setId ("Mix");
        mix->setName (name);
    }
    for (int band = 0; band < numBands; ++band)
        for (int offset = 0; offset < parametersPerBand; ++offset)
        {
            const auto name = juce::String (bandPrefixes[band]) + " " + bandParameterNames[offset];
            auto* target = getStage (band).getControlParameter (stageIndexes[(size_t)offset]);
            addParam (new MidiParam (name, *target))->setName (name);
        }
    initParams();
}

MBandCompressorProcessor::~MBandCompressorProcessor() = default;

CompressorProcessor& MBandCompressorProcessor::getStage (int band) noexcept
{
    // Any index other than the low or mid band yields the high stage, so callers must pass a valid
    // band.
    switch (band)
    {
    case lowBand:
        return lowStage;
    case midBand:
        return midStage;
    default:
        return highStage;
    }
}

const juce::AudioBuffer<float>& MBandCompressorProcessor::getScratchBuffer (int index) const noexcept
{
    return index == 0 ? firstScratch : secondScratch;
}

std::pair<double, double> MBandCompressorProcessor::crossoverFrequencies (float freqLo, float freqHi,
                                                                          double rate) noexcept
{
    // The upper frequency stays below half the sample rate: at 32000 Hz the top is 15680 Hz, at
    // 44100 Hz it is 20000 Hz. A value that is not finite falls back to the default.
    const double top = juce::jmax (20.0, juce::jmin (20000.0, 0.49 * rate));
    const double upper =
        std::isfinite (freqHi) ? juce::jlimit (20.0, top, (double)freqHi) : juce::jmin (defaultUpper, top);
    const double lower = std::isfinite (freqLo) ? juce::jlimit (20.0, 20000.0, (double)freqLo) : defaultLower;
    // Keeps the crossovers at least an octave apart, so the bands cannot swap places. With 5000
    // and 8000 Hz requested, the lower one becomes 4000 Hz.
    return {juce::jmin (lower, 0.5 * upper), upper};
}

void MBandCompressorProcessor::parameterValueChanged (int index, float value)
{
    // The Mix proxies sit below firstBandIndex and need no forwarding, as the block reads the mix
    // itself. For the rest, firstBandIndex + 13 gives band 13 / 8 = 1 and offset 13 % 8 = 5, the
    // mid stage's window.
    if (index < firstBandIndex || index >= numParameters)
        return;
    const int band = (index - firstBandIndex) / parametersPerBand;
    const int offset = (index - firstBandIndex) % parametersPerBand;
    getStage (band).parameterValueChanged (stageIndexes[(size_t)offset], value);
}

//==============================================================================
void MBandCompressorProcessor::setPlayHead (juce::AudioPlayHead* newPlayHead)
{
    InternalPlugin::setPlayHead (newPlayHead);
    for (auto* stage : {&highStage, &midStage, &lowStage})
        stage->setPlayHead (newPlayHead);
    equaliser.setPlayHead (newPlayHead);
}

void MBandCompressorProcessor::prepareToPlay_internal (double rate, int maximumBlockSize)
{
    setPlayConfigDetails (2, 2, rate, maximumBlockSize);
    // Upper limit for later blocks: processBlock_internal returns early on a longer one instead of
    // resizing on the audio thread.
    maxBlock = juce::jmax (0, maximumBlockSize);
    for (auto* b : {&firstScratch, &secondScratch})
        b->setSize (2, maxBlock);
    for (auto& b : bandBuffers)
        b.setSize (2, maxBlock);
    for (auto* stage : {&highStage, &midStage, &lowStage})
        stage->prepareToPlay (rate, maximumBlockSize);
    equaliser.prepareToPlay (rate, maximumBlockSize);

    preparedRate = rate;
    designedRate = 0.0; // the next block designs the crossovers
    resetCrossovers();
}

juce::Component* MBandCompressorProcessor::createNativeUI()
{
    return new MBandCompressorUI (this);
}

void MBandCompressorProcessor::loadScene (juce::ValueTree tree)
{
    // Handles scenes that store a band value only under the stage control's own key. Since the
    // bands' stages are of one type, one such child can set that parameter in more than one band.
    // A parameter with a child under its own id is skipped here.
    for (int i = firstBandIndex; i < numParameters; ++i)
    {
        auto* p = params[i];
        if (tree.getChildWithName (p->id).isValid())
            continue;
        const int offset = (i - firstBandIndex) % parametersPerBand;
        const int band = (i - firstBandIndex) / parametersPerBand;
        const auto& sharedKey = getStage (band).getControlParameter (stageIndexes[(size_t)offset])->id;
        const auto shared = tree.getChildWithName (sharedKey);
        if (!shared.isValid())
            continue;
        // A ValueTree's type is fixed when it is made, so the values are copied into a new child
        // carrying the parameter's id. The scene passed in stays unchanged.
        juce::ValueTree renamed (p->id);
        renamed.copyPropertiesAndChildrenFrom (shared, nullptr);
        juce::ValueTree scene (tree.getType());
        scene.appendChild (renamed, nullptr);
        p->loadScene (scene);
    }
}

//==============================================================================
double MBandCompressorProcessor::designRate() const noexcept
{
    // The shared transport's rate wins over the prepared one. If neither is positive, the block is
    // left as it came.
    const double shared = transport->getSampleRate();
    return shared > 0.0 ? shared : preparedRate;
}

void MBandCompressorProcessor::designCrossovers (double lower, double upper, double rate) noexcept
{
    const auto lowerLow = juce::IIRCoefficients::makeLowPass (rate, lower);
    const auto lowerHigh = juce::IIRCoefficients::makeHighPass (rate, lower);
    const auto upperLow = juce::IIRCoefficients::makeLowPass (rate, upper);
    const auto upperHigh = juce::IIRCoefficients::makeHighPass (rate, upper);
    // The low band never passes the upper split, so it gets an all-pass at that frequency to stand
    // in for the phase shift the split gives the other two. Without it the bands would add up
    // unevenly around the crossover.
    const auto upperAll = juce::IIRCoefficients::makeAllPass (rate, upper);
    for (auto& x : crossovers)
    {
        for (auto& f : x.lowerLowPass)
            f.setCoefficients (lowerLow);
        for (auto& f : x.lowerHighPass)
            f.setCoefficients (lowerHigh);
        for (auto& f : x.upperLowPass)
            f.setCoefficients (upperLow);
        for (auto& f : x.upperHighPass)
            f.setCoefficients (upperHigh);
        x.lowAllPass.setCoefficients (upperAll);
    }
    designedLower = lower;
    designedUpper = upper;
    designedRate = rate;
}

void MBandCompressorProcessor::resetCrossovers() noexcept
{
    for (auto& x : crossovers)
    {
        for (auto* pair : {&x.lowerLowPass, &x.lowerHighPass, &x.upperLowPass, &x.upperHighPass})
            for (auto& f : *pair)
                f.reset();
        x.lowAllPass.reset();
    }
}

void MBandCompressorProcessor::processBlock_internal (juce::AudioBuffer<float>& block,
                                                      juce::MidiBuffer& midi) noexcept
{
    const int n = block.getNumSamples();
    const int channels = block.getNumChannels();
    if (n <= 0)
        return;
    if (channels <= 0 || n > maxBlock)
        return;

    const double rate = designRate();
    if (!(rate > 0.0))
        return;
    const auto [lower, upper] = crossoverFrequencies (
        equaliser.getControlParameter (MultiBandEQProcessor::freqLowIndex)->getPlainValue(),
        equaliser.getControlParameter (MultiBandEQProcessor::freqHighIndex)->getPlainValue(), rate);
    // Coefficients are computed again only when a frequency or the rate has changed;
    // setCoefficients keeps the filters' state, so the sound carries on through a change.
    if (lower != designedLower || upper != designedUpper || rate != designedRate)
        designCrossovers (lower, upper, rate);

    firstScratch.clear();
    secondScratch.clear();
    // A mono block feeds both channels, because jmin (c, channels - 1) is 0 for each.
    for (int c = 0; c < 2; ++c)
        firstScratch.copyFrom (c, 0, block, juce::jmin (c, channels - 1), 0, n);

    // Views of n samples, so that the stages' frames see the block's length.
    auto view = [n] (juce::AudioBuffer<float>& b)
    { return juce::AudioBuffer<float> (b.getArrayOfWritePointers(), 2, n); };
    auto low = view (bandBuffers[lowBand]);
    auto mid = view (bandBuffers[midBand]);
    auto high = view (bandBuffers[highBand]);
    for (int c = 0; c < 2; ++c)
    {
        auto& x = crossovers[(size_t)c];
        low.copyFrom (c, 0, firstScratch, c, 0, n);
        high.copyFrom (c, 0, firstScratch, c, 0, n);
        float* l = low.getWritePointer (c);
        float* h = high.getWritePointer (c);
        for (auto& f : x.lowerLowPass)
            f.processSamples (l, n);
        x.lowAllPass.processSamples (l, n);
        for (auto& f : x.lowerHighPass)
            f.processSamples (h, n);
        // The mid band must be copied exactly here, when the high buffer has passed the lower
        // split but not yet the upper one.
        mid.copyFrom (c, 0, high, c, 0, n);
        float* m = mid.getWritePointer (c);
        for (auto& f : x.upperLowPass)
            f.processSamples (m, n);
        for (auto& f : x.upperHighPass)
            f.processSamples (h, n);
    }

    // Each band: its uncompressed share, then its compressed share, into the sum.
    const float mixPercent = equaliser.getControlParameter (MultiBandEQProcessor::mixIndex)->getPlainValue();
    const float mix = std::isfinite (mixPercent) ? juce::jlimit (0.0f, 1.0f, mixPercent / 100.0f) : 1.0f;
    juce::AudioBuffer<float>* bands[numBands] = {&low, &mid, &high};
    for (int band = 0; band < numBands; ++band)
    {
        auto& b = *bands[band];
        // The dry share has to be added before the stage compresses the buffer in place. When the
        // mix goes from 100 to 50 percent, dry ramps from 0 to 0.5 and wet from 1 to 0.5, so the
        // two gains still sum to 1.
        for (int c = 0; c < 2; ++c)
            gl::addGainRamp (secondScratch.getWritePointer (c), b.getReadPointer (c), n, 1.0f - previousMix,
                             1.0f - mix, false);
        getStage (band).processBlock (b, midi);
        if (b.hasBeenCleared())
            continue;
        for (int c = 0; c < 2; ++c)
            gl::addGainRamp (secondScratch.getWritePointer (c), b.getReadPointer (c), n, previousMix, mix,
                             false);
    }
    // Stored only after the last band, so that all three ramp from the same starting point.
    previousMix = mix;

    // A NaN or infinity would stay in the recursive filters' state and spoil later blocks, so the
    // output is silenced and the crossovers start afresh.
    if (!ModulatedDelayLine::isFinite (secondScratch, n))
    {
        secondScratch.clear();
        resetCrossovers();
    }
    // A mono block receives only the left result, and channels beyond the second keep their input.
    for (int c = 0; c < juce::jmin (channels, 2); ++c)
        block.copyFrom (c, 0, secondScratch, c, 0, n);
}
