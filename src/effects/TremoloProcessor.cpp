/*
 * Multiplies the input by a gain curve that an LFO renders for each block. The constructor exposes
 * the LFO's amplitude, frequency and warp as parameters; the audio callback syncs the LFO to the
 * shared transport, renders it, then reshapes its output buffer in place into the gain.
 */
#include "effects/TremoloProcessor.h"

#include "effects/TremoloUI.h"

#include "effects/ModulatedDelayLine.h"

const ParameterSpec TremoloProcessor::depthSpec{"Depth", "%", 0.0f, 100.0f, 1.0f, {}, {}, 8.0f};

TremoloProcessor::TremoloProcessor() : EffectWithLFO (tremoloType)
{
    lfo.waveGenerator.blepMode = WaveGenerator::mixHere;
    MinBlepGenerator::buildBlep();

    addParam (new MidiParam ("Mix", mixParam));
    addLfoProxy (WaveGenProcessor::ampIndex, "Depth", &depthSpec);
    setUpMeasures (*addLfoProxy (WaveGenProcessor::freqIndex, "Freq"), "Hz", 1.0f / 256.0f, 0.5f, 0.98872381f,
                   0.1f);
    addLfoProxy (WaveGenProcessor::warpIndex, "Warp");

    lfo.waveGenerator.stereo = false;
    initParams();
}

TremoloProcessor::~TremoloProcessor() = default;

void TremoloProcessor::prepareToPlay_internal (double sampleRate, int maximumBlockSize)
{
    setPlayConfigDetails (2, 2, sampleRate, maximumBlockSize);
    // The LFO is prepared for this many samples, so processBlock_internal() leaves longer blocks
    // unchanged.
    preparedBlockSize = maximumBlockSize;
    lfo.prepareToPlay (sampleRate, maximumBlockSize);
}

void TremoloProcessor::processBlock_internal (juce::AudioBuffer<float>& block, juce::MidiBuffer&) noexcept
{
    const int n = block.getNumSamples();
    if (n <= 0 || n > preparedBlockSize)
        return;

    if (sharedData->getSampleRate() != 0.0)
    {
        auto position = sharedData->readPositionInfo();
        // Only the local copy is patched, so that the LFO gets a usable tempo and metre: 120 and 4
        // stand in for zeros.
        if (position.bpm == 0.0)
            position.bpm = 120.0;
        if (position.timeSigNumerator == 0)
            position.timeSigNumerator = 4;
        lfo.syncToPlayCurrentPosition (position);
    }
    giveLfoThePlayHead();
    lfo.processInternal (n);

    const float d = params[depthIndex]->convertTo0to1 (boundedValue (depthIndex, 0.0f, 100.0f, 8.0f));
    auto& gain = lfo.outputBuffer;
    for (int c = 0; c < juce::jmin (block.getNumChannels(), 2); ++c)
    {
        float* g = gain.getWritePointer (c);
        // The gain is (lfo + 1 - d) / 2: an LFO sample of 0.5 with d = 0.25 gives 0.625.
        juce::FloatVectorOperations::add (g, 1.0f - d, n);
        juce::FloatVectorOperations::multiply (g, 0.5f, n);
        juce::FloatVectorOperations::multiply (block.getWritePointer (c), g, n);
    }
    // One bad sample silences the whole block, which keeps NaN and infinity from reaching later
    // stages.
    if (!ModulatedDelayLine::isFinite (block, n))
        block.clear (0, n);
}

juce::Component* TremoloProcessor::createNativeUI()
{
    return new TremoloUI (this);
}
