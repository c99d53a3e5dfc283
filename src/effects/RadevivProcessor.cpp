/*
 * Passes up to two channels through a graphic equaliser, then through a saturator and a low-pass
 * that can each be switched in. The constructor lays out the parameter list, where Q and the bands
 * are built from the equaliser's own parameters and share their ids. For each block the two
 * switches are read from that list by index, the work is done in workBuffer and the result is
 * copied back. Preparation sets the block length that workBuffer can take and designs the
 * low-pass.
 */
#include "effects/RadevivProcessor.h"

#include "effects/RadevivProcessorUI.h"

#include <cmath>

// The rows pair by position with the colours and shown names in the constructor. Row 0 becomes
// parameter 2 and row 1 parameter 4.
const std::array<ParameterSpec, 2> RadevivProcessor::switchTable{{
    {"Use Limiter", "", 0.0f, 1.0f, 1.0f, {}, 0.0f, 0.0f, false, MidiParam::toggleMode},
    {"Filter Mix", "", 0.0f, 1.0f, 1.0f, {}, 1.0f, 1.0f, false, MidiParam::toggleMode},
}};

namespace
{

/** A compressor setting the constructor makes, plain, in the parameter's units. */
struct CompressorSetting
{
    int index;
    float value;
};
constexpr CompressorSetting compressorSettings[] = {{CompressorProcessor::autoReleaseIndex, 1.0f},
                                                    {CompressorProcessor::attackIndex, 0.25f},
                                                    {CompressorProcessor::windowIndex, 128.0f},
                                                    {CompressorProcessor::softClipIndex, 1.0f},
                                                    {CompressorProcessor::autoMakeupIndex, 1.0f}};
} // namespace

RadevivProcessor::RadevivProcessor() : InternalPlugin (stereoInOut())
{
    pluginType = radevivType;
    if (enabledParam.getPlainValue() != 0.0f)
        enabledParam.setPlainValue (0.0f);

    addParam (new MidiParam (enabledParam));
    addParam (new MidiParam (mixParam));
    if (auto* v = mixParam.getParamObject())
        v->getActiveSet().defaultValue = 1.0f;

    const juce::Colour switchColours[] = {juce::Colours::teal.withBrightness (0.5f),
                                          juce::Colours::purple.withBrightness (0.3f)};
    const char* shownNames[] = {"Limit", "Filter"};
    std::array<MidiParam*, 2> switches{};
    // The switches are built together but added further down, because Q has its place between
    // them.
    for (size_t i = 0; i < switchTable.size(); ++i)
    {
        switches[i] = new MidiParam (switchTable[i]);
        switches[i]->setName (shownNames[i]);
        if (auto* v = switches[i]->getParamObject())
            v->setColor (switchColours[i]);
    }
    // The equaliser's ids ("Band20", not the shown "Freq 20") are the keys of the proxies too.
    const auto proxyOf = [this] (int equaliserIndex)
    {
        auto* source = equaliser.getControlParameter (equaliserIndex);
        auto* proxy = addParam (new MidiParam (*source));
        proxy->setId (source->id);
    };
    // The order of the calls fixes the indexes and must match ParameterIndex: enabled 0, mix 1,
    // limiter 2, Q 3, filter 4, bands 5 to 35. A call moved here would make the audio code and the
    // editor read the wrong parameter.
    addParam (switches[0]);
    proxyOf (GraphicEQProcessor::qIndex);
    addParam (switches[1]);
    for (int i = 0; i < numBands; ++i)
        proxyOf (GraphicEQProcessor::bandIndex + i);

    equaliser.autoLoadDefaultProgram = false;
    compressor.autoLoadDefaultProgram = false;
    for (const auto& s : compressorSettings)
    {
        auto* p = compressor.getControlParameter (s.index);
        // The table holds plain values while updateValue takes a position in 0 .. 1, hence the
        // conversion through the parameter's own range. A setting already in place is left alone.
        if (p->getPlainValue() != s.value)
            p->updateValue (p->convertTo0to1 (s.value), true, 0.0);
    }

    // maxBlock still has its initial 512 here, so blocks up to that length have storage even
    // before the first preparation.
    workBuffer.setSize (2, maxBlock);
    workBuffer.clear();
    initParams();
}

RadevivProcessor::~RadevivProcessor() = default;

float RadevivProcessor::saturate (float x) noexcept
{
    // The quotient stays within -1 .. 1 and hardly touches small samples: 0.1 gives about 0.0995,
    // 3 gives about 0.949. The soft clip then works on that bounded value.
    return CompressorProcessor::softClip (x / std::sqrt (x * x + 1.0f));
}

//==============================================================================
void RadevivProcessor::setPlayHead (juce::AudioPlayHead* newPlayHead)
{
    InternalPlugin::setPlayHead (newPlayHead);
    compressor.setPlayHead (newPlayHead);
    equaliser.setPlayHead (newPlayHead);
}

void RadevivProcessor::prepareToPlay_internal (double rate, int maximumBlockSize)
{
    setPlayConfigDetails (2, 2, rate, maximumBlockSize);
    // The limit and the storage change together: processBlock_internal tests n against maxBlock
    // and relies on the buffer already being that long, so that its own setSize need not allocate.
    maxBlock = juce::jmax (1, maximumBlockSize);
    workBuffer.setSize (2, maxBlock, false, true, true);
    compressor.prepareToPlay (rate, maximumBlockSize);
    equaliser.prepareToPlay (rate, maximumBlockSize);
    if (rate > 0.0)
    {
        // The corner must stay below half the rate. At 44100 Hz it is the full 8000 Hz; at 16000
        // Hz it is 0.49 * 16000 = 7840 Hz. A Q of 1 / sqrt (2) gives the Butterworth response,
        // without a peak at the corner.
        const auto coefficients = juce::IIRCoefficients::makeLowPass (
            rate, juce::jmin (lowPassFrequency, 0.49 * rate), 1.0 / juce::MathConstants<double>::sqrt2);
        // Both channels share one design but need a filter each, as each filter carries its own
        // channel's history.
        lowPassLeft.setCoefficients (coefficients);
        lowPassRight.setCoefficients (coefficients);
    }
}

juce::Component* RadevivProcessor::createNativeUI()
{
    return new RadevivProcessorUI (this);
}

void RadevivProcessor::loadScene (juce::ValueTree tree)
{
    compressor.restoreFromTree (tree);
    equaliser.restoreFromTree (tree);
}

void RadevivProcessor::saveScene (juce::ValueTree tree)
{
    compressor.saveToTree (tree);
    equaliser.saveToTree (tree);
}

//==============================================================================
void RadevivProcessor::processBlock_internal (juce::AudioBuffer<float>& block,
                                              juce::MidiBuffer& midi) noexcept
{
    const int n = block.getNumSamples();
    const int channels = juce::jmin (block.getNumChannels(), 2);
    if (n <= 0 || channels <= 0 || n > maxBlock)
        return;

    // Each switch is read once per block, so both channels get the same treatment and a change
    // takes effect at a block's start.
    const auto switchedOn = [this] (int index) { return params[index]->getValue() != 0.0f; };
    const bool saturating = switchedOn (useLimiterIndex);
    const bool filtering = switchedOn (filterMixIndex);

    // Within the prepared length the storage stays (its contents are rewritten below).
    workBuffer.setSize (2, n, false, false, true);
    // clear also marks the buffer as silent. If that mark is still there after the equaliser, the
    // two stages below have nothing to work on and are skipped; getWritePointer would remove it.
    if (block.hasBeenCleared())
        workBuffer.clear();
    else
        for (int c = 0; c < 2; ++c)
            workBuffer.copyFrom (c, 0, block, juce::jmin (c, channels - 1), 0, n);

    equaliser.processBlock (workBuffer, midi);

    if (saturating && !workBuffer.hasBeenCleared())
        for (int c = 0; c < 2; ++c)
        {
            float* x = workBuffer.getWritePointer (c);
            for (int i = 0; i < n; ++i)
                x[i] = saturate (x[i]);
        }
    if (filtering && !workBuffer.hasBeenCleared())
    {
        lowPassLeft.processSamples (workBuffer.getWritePointer (0), n);
        lowPassRight.processSamples (workBuffer.getWritePointer (1), n);
    }

    // Channels past the second stay as they came in.
    for (int c = 0; c < channels; ++c)
        block.copyFrom (c, 0, workBuffer, c, 0, n);
}
