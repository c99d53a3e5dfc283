/*
 * Delays the block through a ring read at a moving position and puts the delayed signal in the
 * block's place. The order inside a block matters: the feedback return joins the input before the
 * input is written, the modulated read follows, and only then are the feedback and the stereo
 * spread taken from what was read. The ring advances last, once every step has used the same
 * position.
 */
#include "effects/VibratoProcessor.h"

#include "effects/VibratoUI.h"

const ParameterSpec VibratoProcessor::depthSpec{"Depth", "ms", 0.05f, 10.0f, 1.0f, {}, {}, 5.0f};
const ParameterSpec VibratoProcessor::feedbackSpec{"Feedback", "%", 0.0f, 50.0f, 1.0f, {}, {}, 5.0f};
const ParameterSpec VibratoProcessor::spreadSpec{"Spread", "%", 0.0f, 200.0f, 1.0f, {}, {}, 150.0f};

VibratoProcessor::VibratoProcessor() : EffectWithLFO (vibratoType)
{
    // The adding order has to match ParameterIndex, because the block code and the editor look
    // parameters up by those indexes.
    addParam (new MidiParam ("Mix", mixParam));
    addParam (new MidiParam (depthSpec));
    addParam (new MidiParam (feedbackSpec));
    setUpMeasures (*addLfoProxy (WaveGenProcessor::freqIndex, "Freq"), "Hz", 1.0f / 256.0f, 0.5f, 0.98872f,
                   0.25f);
    addLfoProxy (WaveGenProcessor::warpIndex, "Warp");
    addParam (new MidiParam (spreadSpec));

    lfo.waveGenerator.stereo = false;
    initParams();
}

VibratoProcessor::~VibratoProcessor() = default;

void VibratoProcessor::prepareToPlay_internal (double sampleRate, int maximumBlockSize)
{
    setPlayConfigDetails (2, 2, sampleRate, maximumBlockSize);
    line.prepareForBars (sampleRate, samplesPerBarAt (sampleRate), maximumBlockSize);
    lfo.prepareToPlay (sampleRate, maximumBlockSize);
}

void VibratoProcessor::processBlock_internal (juce::AudioBuffer<float>& block, juce::MidiBuffer&) noexcept
{
    const int n = block.getNumSamples();
    // Nothing has run yet, so a refused block leaves the LFO and the rings where they were.
    if (n <= 0 || n > line.getMaxBlock())
        return;
    giveLfoThePlayHead();

    // The rings follow the tempo both ways.
    line.adoptLargerRings();
    const double r = getSampleRate();
    const int bar = samplesPerBarAt (r);
    line.setLengths (bar, bar / 16);

    const float feedbackPercent =
        boundedValue (feedbackIndex, 0.0f, 50.0f, feedbackSpec.initial.value_or (0.0f));
    const float depthMs = boundedValue (depthIndex, 0.05f, 10.0f, depthSpec.initial.value_or (0.0f));

    lfo.processInternal (n);
    auto& swing = lfo.outputBuffer;

    line.addFeedbackReturn (block, n);
    // Milliseconds to samples: 5 ms at 48 kHz is 240. The LFO is scaled by the same figure, so
    // more depth means a longer delay and a wider swing.
    const auto depth = (float)(depthMs * r / 1000.0);
    line.writeInput (block, n);
    if (depth == 0.0f)
        swing.clear();
    else if (depth != 1.0f)
        swing.applyGain (0, n, depth);
    line.read (swing, n, depth, true);

    line.writeFeedback (n, feedbackPercent / 100.0f);
    line.spreadWet (n, boundedValue (spreadIndex, 0.0f, 200.0f, 150.0f) / 100.0f);
    line.advance (n);

    for (int c = 0; c < block.getNumChannels(); ++c)
        block.copyFrom (c, 0, line.getWet (c % 2), n);

    const bool stereo = block.getNumChannels() >= 2;
    ModulatedDelayLine::feedScope (scopeLeft, stereo ? &scopeRight : nullptr, block.getReadPointer (0),
                                   stereo ? block.getReadPointer (1) : nullptr, n, scopePhase);

    // Clearing the line as well keeps a bad value from coming back through the feedback ring.
    if (!ModulatedDelayLine::isFinite (block, n))
    {
        block.clear (0, n);
        line.clearState();
    }
}

juce::Component* VibratoProcessor::createNativeUI()
{
    return new VibratoUI (this);
}
