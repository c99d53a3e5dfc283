/*
 * Mixes a stereo signal with a copy of itself read from a delay line at a swinging distance. The
 * LFO renders one block of swing, which is scaled in place to samples and drives the read. The wet
 * result is smoothed and mixed, the line advances, and the block is checked for non-finite samples
 * before the markers' values go out. The switch handler reaches the audio thread through an atomic
 * request that the next accepted block picks up.
 */
#include "effects/ChorusProcessor.h"

#include "effects/ChorusUI.h"

const ParameterSpec ChorusProcessor::delaySpec{"Delay", "ms", 10.0f, 40.0f, 1.0f, {}, 0.5f, 25.0f};
const ParameterSpec ChorusProcessor::depthSpec{"Depth", "%", 0.0f, 100.0f, 1.0f, {}, 0.5f, 50.0f};
const ParameterSpec ChorusProcessor::stereoSpec{"Stereo", "", 0.0f, 1.0f, 1.0f,
                                                {},       {}, 0.0f, true, MidiParam::toggleMode};

// The parameters are added in the order of ParameterIndex, since the rest of the class finds them
// in params by index.
ChorusProcessor::ChorusProcessor() : EffectWithLFO (chorusType)
{
    addParam (new MidiParam (mixParam));
    setUpMeasures (*addLfoProxy (WaveGenProcessor::freqIndex, "Freq"), "Hz", 0.125f, 2.0f, 0.43067655f,
                   0.25f);
    addParam (new MidiParam (delaySpec));
    addLfoProxy (WaveGenProcessor::ampIndex, "Depth", &depthSpec);
    addParam (new MidiParam (stereoSpec));

    lfo.waveGenerator.stereo = true;
    lfo.waveGenerator.blepMode = WaveGenerator::handOver;
    initParams();
}

ChorusProcessor::~ChorusProcessor() = default;

void ChorusProcessor::prepareToPlay_internal (double sampleRate, int maximumBlockSize)
{
    setPlayConfigDetails (2, 2, sampleRate, maximumBlockSize);
    const int oneSecond = juce::jmax (1, (int)sampleRate);
    line.ringRate = sampleRate;
    line.prepare (maximumBlockSize, oneSecond, 1, oneSecond, 1);
    ringLength = line.getDelayLength();
    lfo.prepareToPlay (sampleRate, maximumBlockSize);
}

juce::Component* ChorusProcessor::createNativeUI()
{
    return new ChorusUI (this);
}

void ChorusProcessor::parameterValueChanged (int index, float)
{
    if (index != stereoIndex)
        return;
    // Only a change counts: a restore that writes the value it has leaves the LFO alone.
    const int stereo = params[stereoIndex]->getPlainValue() != 0.0f ? 1 : 0;
    // A second change before the next block overwrites the pending request, so the latest state
    // wins.
    if (lastStereo.exchange (stereo) != stereo)
        stereoRequest = stereo;
}

void ChorusProcessor::processBlock_internal (juce::AudioBuffer<float>& block, juce::MidiBuffer&) noexcept
{
    const int n = block.getNumSamples();
    if (n <= 0 || n > line.getMaxBlock())
        return;
    giveLfoThePlayHead();
    if (const int stereo = stereoRequest.exchange (-1); stereo >= 0)
        lfo.waveGenerator.stereo = stereo == 1;

    const double r = sharedData->getSampleRate();
    const float delayMs = boundedValue (delayIndex, 10.0f, 40.0f, 25.0f);
    const auto* delay = params[delayIndex];
    const auto* delayValue = delay->getParamObject();
    const float lowEnd =
        delayValue != nullptr ? delayValue->getActiveSet().currentRange.start : delaySpec.minimum;
    const float depthPosition =
        params[depthIndex]->convertTo0to1 (boundedValue (depthIndex, 0.0f, 100.0f, 50.0f));
    const int delaySamples = (int)(delayMs / 1000.0 * r);
    // At 44.1 kHz a delay of 25 ms gives 1102 samples; a low end of 10 ms at depth position 0.5
    // gives a swing of 220.
    const int swingLimit = (int)(juce::jlimit (10.0f, 40.0f, lowEnd) * depthPosition / 1000.0 * r);

    lfo.processInternal (n);
    auto& swing = lfo.outputBuffer;
    // Written before the read, because a 10 ms delay is 441 samples at 44.1 kHz and can reach into
    // a block of 512.
    line.writeInput (block, n);

    // The swing never reaches the write position.
    const int g = swingLimit < delaySamples ? swingLimit : delaySamples - 1;
    // With delay and limit both at 441 samples, g becomes 440, which leaves one sample of distance
    // at full swing. A g of 0 or less clears the swing and gives a plain fixed delay.
    if (g <= 0)
        swing.clear();
    else if (g != 1)
        swing.applyGain (0, n, (float)g);
    line.read (swing, n, delaySamples, false);

    if (blepsOn.load())
    {
        const auto& wg = lfo.waveGenerator;
        // The phase step per sample times the rate, over 2 pi, is the LFO's frequency. The width
        // grows with it: at 1 Hz and 44.1 kHz it is 32 x 256 x 2 / 44100, about 0.37.
        const double lfoHz = (double)wg.sampleRate * wg.effectiveDelta / juce::MathConstants<double>::twoPi;
        const double rate = r > 0.0 ? r : 44100.0;
        smoother.process (lfo.waveGenerator, line.getWet (0), line.getWet (1), n,
                          blepFactor * 256.0 * 2.0 * lfoHz / rate);
    }

    // Read once up front, because copying into the first channel resets the buffer's cleared flag.
    const bool blockIsClear = block.hasBeenCleared();
    if (!blockIsClear)
        block.applyGain (0, n, 0.7f);
    const int channels = juce::jmin (block.getNumChannels(), 2);
    for (int c = 0; c < channels; ++c)
    {
        if (blockIsClear)
            block.copyFrom (c, 0, line.getWet (c), n, 0.7f);
        else
            block.addFrom (c, 0, line.getWet (c), n, 0.7f);
    }
    line.advance (n);

    // A bad input sample also went into the ring and would come back one delay later, so the line
    // and the smoother are reset along with the block.
    if (!ModulatedDelayLine::isFinite (block, n))
    {
        block.clear (0, n);
        line.clearState();
        smoother.reset();
    }
    lastLfoLeft = line.lastSwing[0];
    previousDelay = line.previousDepth;
    ringLength = line.getDelayLength();
}
