/*
 * Keeps a stereo wet copy of the block apart from the input, runs it through the embedded filter,
 * the reverb and the pre-delay ring, and sums the two at fixed gains. Changes to the reverb's
 * settings travel from parameterValueChanged to the audio thread as four atomics and a flag, which
 * the next processed block consumes. The pre-delay time is instead read from its parameter during
 * the block. prepareToPlay_internal has to run first: the ring has no length before it, and
 * processBlock_internal leaves blocks untouched until then.
 */
#include "effects/ReverbProcessor.h"

#include "effects/Reverb_Editor.h"
#include "effects/ModulatedDelayLine.h"
#include "realtime/CircularBufferCopy.h"

#include <cmath>

const ParameterSpec ReverbProcessor::parameterTable[5] = {
    {"PreDelay", "ms", 0.0f, 200.0f, 1.0f, 15.0f, 0.0f, 0.0f},
    {"Size", "%", 0.0f, 100.0f, 1.0f, {}, 0.5f, 50.0f},
    {"Damping", "%", 0.0f, 100.0f, 1.0f, {}, 0.5f, 50.0f},
    {"Width", "%", 0.0f, 100.0f, 1.0f, {}, 0.5f, 50.0f},
    {"Freeze", "", 0.0f, 1.0f, 1.0f, {}, 0.0f, 0.0f},
};

namespace
{
/** Wet buffer length before the first preparation. */
constexpr int initialBlockSize = 512;
} // namespace

ReverbProcessor::ReverbProcessor() : InternalPlugin (stereoInOut())
{
    pluginType = reverbType;
    filter.enabledParam.setPlainValue (1.0f);
    wetBuffer.setSize (2, initialBlockSize);
    wetBuffer.clear();

    if (enabledParam.getPlainValue() != 0.0f)
        enabledParam.setPlainValue (0.0f);
    // The order of these calls fixes the indexes: "Mix" first, then the table's rows, as
    // ParameterIndex counts them.
    addParam (new MidiParam (mixParam));
    for (const auto& s : parameterTable)
        addParam (new MidiParam (s));

    // Reads the parameters by index, so it has to follow the loop that adds them.
    reverb.setParameters (currentParameters());
    initParams();
}

ReverbProcessor::~ReverbProcessor() = default;

juce::Reverb::Parameters ReverbProcessor::parametersFor (float sizePercent, float dampingPercent,
                                                         float widthPercent, float freeze) noexcept
{
    juce::Reverb::Parameters p;
    p.roomSize = juce::jlimit (0.0f, 1.0f, sizePercent / 100.0f);
    p.damping = juce::jlimit (0.0f, 1.0f, dampingPercent / 100.0f);
    p.width = juce::jlimit (0.0f, 1.0f, widthPercent / 100.0f);
    p.freezeMode = juce::jlimit (0.0f, 1.0f, freeze);
    // The reverb returns only its wet part, because processBlock_internal adds the input itself
    // with dryGain.
    p.wetLevel = 1.0f;
    p.dryLevel = 0.0f;
    return p;
}

juce::Reverb::Parameters ReverbProcessor::currentParameters() const noexcept
{
    return parametersFor (params[sizeIndex]->getPlainValue(), params[dampingIndex]->getPlainValue(),
                          params[widthIndex]->getPlainValue(), params[freezeIndex]->getPlainValue());
}

//==============================================================================
void ReverbProcessor::parameterValueChanged (int index, float)
{
    // "Mix" and "PreDelay" lie below sizeIndex and need no new record. The size test covers calls
    // that come while the constructor is still adding parameters.
    if (index < sizeIndex || index > freezeIndex || params.size() <= freezeIndex)
        return;
    pendingSize = params[sizeIndex]->getPlainValue();
    pendingDamping = params[dampingIndex]->getPlainValue();
    pendingWidth = params[widthIndex]->getPlainValue();
    pendingFreeze = params[freezeIndex]->getPlainValue();
    // Raised after the four values, so a block that sees the flag also sees them. If another
    // change lands while the block is reading, the flag is raised again and the following block
    // takes the complete set.
    parametersPending = true;
}

void ReverbProcessor::restartWetPath() noexcept
{
    // The write position can stay where it is, since a ring full of zeros reads the same from
    // anywhere.
    reverb.reset();
    preDelayBuffer.clear();
    wetBuffer.clear();
    filter.reset();
}

void ReverbProcessor::processBlock_internal (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi) noexcept
{
    const int n = block.getNumSamples();
    const int channels = juce::jmin (block.getNumChannels(), 2);
    const int ringLength = preDelayBuffer.getNumSamples();
    // The ring must hold at least one whole block, or the write below would overrun what the read
    // still needs.
    if (n <= 0 || channels <= 0 || n > wetBuffer.getNumSamples() || ringLength < n)
        return;

    if (parametersPending.exchange (false))
        reverb.setParameters (parametersFor (pendingSize, pendingDamping, pendingWidth, pendingFreeze));

    // A view of n samples, so that the filter's frame sees the block's length.
    juce::AudioBuffer<float> wet (wetBuffer.getArrayOfWritePointers(), 2, n);
    // Sampled before anything is written, because writing to the block drops its cleared state. A
    // cleared block still runs the wet path on silence, so reverb tails ring out.
    const bool blockIsClear = block.hasBeenCleared();
    if (blockIsClear)
        wet.clear();
    else
        for (int c = 0; c < 2; ++c)
            wet.copyFrom (c, 0, block, juce::jmin (c, channels - 1), 0, n);

    filter.processEmbeddedBlock (wet, midi);
    reverb.processStereo (wet.getWritePointer (0), wet.getWritePointer (1), n);

    // Pre-delay: write the wet block into the ring, read it back delay samples earlier.
    const float delay = (float)((double)params[preDelayIndex]->getPlainValue() * getSampleRate() / 1000.0);
    // A longer delay would make the read run into samples written by this very block instead of
    // old ones.
    const float maximumDelay = (float)(ringLength - n);
    const float d = juce::jlimit (0.0f, maximumDelay, std::isfinite (delay) ? delay : 0.0f);
    // Adding ringLength keeps the dividend from going negative. At 48 kHz with a ring of 24000, 15
    // ms is 720 samples, so a write position of 0 reads from 23280.
    const int readPos = (int)((float)ringLength + ((float)preDelayWritePos - d)) % ringLength;
    // Writing comes before reading so that delays shorter than a block, down to 0, find their
    // samples already in the ring.
    CopyToCircularBuffer (&preDelayBuffer, preDelayWritePos, &wet, 1.0f, 1.0f);
    CopyFromCircularBuffer (&wet, &preDelayBuffer, readPos, 1.0f, 1.0f);
    preDelayWritePos = (preDelayWritePos + n) % ringLength;

    if (!blockIsClear)
        block.applyGain (0, n, dryGain);
    for (int c = 0; c < channels; ++c)
    {
        if (blockIsClear)
            block.copyFrom (c, 0, wet.getReadPointer (c), n, wetGain);
        else
            block.addFrom (c, 0, wet, c, 0, n, wetGain);
    }

    // Tested after the mix, so a bad value from the input or the wet path is caught here. Without
    // the restart it could keep circulating through the reverb's feedback and the ring.
    if (!ModulatedDelayLine::isFinite (block, n))
    {
        block.clear (0, n);
        restartWetPath();
    }
}

//==============================================================================
void ReverbProcessor::setPlayHead (juce::AudioPlayHead* newPlayHead)
{
    InternalPlugin::setPlayHead (newPlayHead);
    filter.setPlayHead (newPlayHead);
}

void ReverbProcessor::prepareToPlay_internal (double rate, int maximumBlockSize)
{
    setPlayConfigDetails (2, 2, rate, maximumBlockSize);
    const int block = juce::jmax (1, maximumBlockSize);
    filter.prepareToPlay (rate, block);

    // The block is added to the longest pre-delay so that the cap in processBlock_internal never
    // shortens it. At 48 kHz a block of 512 gives 24000 samples, from the half second; a block of
    // 16384 gives 9600 + 16384 = 25984.
    const int ringLength =
        juce::jmax ((int)(rate * ringSeconds), (int)std::ceil (rate * maximumPreDelaySeconds) + block);
    preDelayBuffer.setSize (2, ringLength, false, true, true);
    preDelayBuffer.clear();
    preDelayWritePos = 0;
    wetBuffer.setSize (2, block, false, true, true);
    wetBuffer.clear();

    reverb.setSampleRate (rate);
    reverb.setParameters (currentParameters());
    // The reverb has just taken the current values, so a record still waiting is out of date.
    parametersPending = false;
    reverb.reset();
}

juce::Component* ReverbProcessor::createNativeUI()
{
    return new Reverb_Editor (this);
}

void ReverbProcessor::loadScene (juce::ValueTree tree)
{
    filter.restoreFromTree (tree);
}

void ReverbProcessor::saveScene (juce::ValueTree tree)
{
    filter.saveToTree (tree);
}
