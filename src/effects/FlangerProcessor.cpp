/*
 * Runs a stereo flanger on each block. The LFO's output, scaled to samples, sweeps the read
 * position in a delay ring; the delayed signal is smoothed, fed back, widened and mixed into the
 * block. The steps share the ring's positions, so their order matters: the input is written before
 * the read, and the positions advance only once the feedback is stored.
 */
#include "effects/FlangerProcessor.h"

#include "effects/FlangerUI.h"

#include <cmath>

const ParameterSpec FlangerProcessor::depthSpec{"Depth", "ms", 0.025f, 10.0f, 1.0f, {}, {}, 8.0f};
const ParameterSpec FlangerProcessor::feedbackSpec{"Feedback", "%", 0.0f, 50.0f, 1.0f, {}, {}, 5.0f};
const ParameterSpec FlangerProcessor::spreadSpec{"Spread", "%", 0.0f, 200.0f, 1.0f, {}, 0.5f, 150.0f};

// The calls that add parameters must follow ParameterIndex, because processBlock_internal fetches
// values by those indexes.
FlangerProcessor::FlangerProcessor() : EffectWithLFO (flangerType)
{
    addParam (new MidiParam (mixParam));
    addLfoProxy (WaveGenProcessor::ampIndex, "Depth", &depthSpec);
    addParam (new MidiParam (feedbackSpec));
    setUpMeasures (*addLfoProxy (WaveGenProcessor::freqIndex, "Freq"), "meas", 1.0f / 64.0f, 4.0f, 0.3289303f,
                   1.0f);
    addLfoProxy (WaveGenProcessor::warpIndex, "Warp");
    addParam (new MidiParam (spreadSpec));

    lfo.waveGenerator.stereo = true;
    lfo.waveGenerator.blepMode = WaveGenerator::handOver;
    scopeLeft.setTotalSize (scopeSize);
    scopeRight.setTotalSize (scopeSize);
    initParams();
}

FlangerProcessor::~FlangerProcessor() = default;

void FlangerProcessor::prepareToPlay_internal (double sampleRate, int maximumBlockSize)
{
    setPlayConfigDetails (2, 2, sampleRate, maximumBlockSize);
    line.prepareForBars (sampleRate, samplesPerBarAt (sharedData->getSampleRate()), maximumBlockSize);
    lfo.prepareToPlay (sampleRate, maximumBlockSize);
}

void FlangerProcessor::processBlock_internal (juce::AudioBuffer<float>& block, juce::MidiBuffer&) noexcept
{
    const int n = block.getNumSamples();
    if (n <= 0 || n > line.getMaxBlock())
        return;
    giveLfoThePlayHead();

    // Rings grow with slower tempos and larger blocks until the next preparation.
    line.adoptLargerRings();
    const double r = sharedData->getSampleRate();
    const int bar = samplesPerBarAt (r);
    // Lengths only grow here, so a faster tempo keeps the longer ring. A bar of 96000 samples
    // needs a feedback length of at least 6000.
    line.setLengths (juce::jmax (line.getDelayLength(), bar),
                     juce::jmax (line.getFeedbackLength(), bar / 16));

    const float feedbackPercent =
        boundedValue (feedbackIndex, 0.0f, 50.0f, feedbackSpec.initial.value_or (0.0f));
    const float depthMs = boundedValue (depthIndex, 0.025f, 10.0f, depthSpec.initial.value_or (0.0f));

    lfo.processInternal (n);
    auto& swing = lfo.outputBuffer;

    line.addFeedbackReturn (block, n);
    // Milliseconds become samples: 10 ms at 48000 Hz gives 480.
    const auto depth = (float)(depthMs * r / 1000.0);
    line.writeInput (block, n);
    if (depth == 0.0f)
        swing.clear();
    else if (depth != 1.0f)
        swing.applyGain (0, n, depth);
    line.read (swing, n, depth, false);

    const auto& wg = lfo.waveGenerator;
    const double lfoHz = (double)wg.sampleRate * wg.effectiveDelta / juce::MathConstants<double>::twoPi;
    const double ownRate = getSampleRate() > 0.0 ? getSampleRate() : 44100.0;
    // The correction width grows with the LFO's rate: 1 Hz at 48000 Hz gives 8 * 1024 * 2 / 48000,
    // about 0.34.
    smoother.process (lfo.waveGenerator, line.getWet (0), line.getWet (1), n,
                      blepFactor * 1024.0 * 2.0 * lfoHz / ownRate);

    // Feedback is stored before the spread, so the widening does not build up with each pass.
    line.writeFeedback (n, feedbackPercent / 100.0f);
    const auto* spread = params[spreadIndex];
    const float width = 2.0f * spread->convertTo0to1 (boundedValue (spreadIndex, 0.0f, 200.0f, 150.0f));
    line.spreadWet (n, width);
    line.advance (n);

    ModulatedDelayLine::feedScope (scopeLeft, &scopeRight, line.getWet (0), line.getWet (1), n, scopePhase);

    // Read once before the loop, because the first copyFrom drops the flag for the whole buffer.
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

    // One NaN or infinity in the rings would come back through the feedback, so the block is
    // silenced and the stored state dropped.
    if (!ModulatedDelayLine::isFinite (block, n))
    {
        block.clear (0, n);
        line.clearState();
        smoother.reset();
    }
}

juce::Component* FlangerProcessor::createNativeUI()
{
    return new FlangerUI (this);
}
