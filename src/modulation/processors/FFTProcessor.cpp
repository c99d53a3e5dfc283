/*
 * Feeds audio blocks to an FFT analyser and forwards spectrum queries to it. The analyser is
 * switched on by prepareToPlay_internal and off by releaseResources or the destructor, and blocks
 * reach it only while the enabled parameter is non-zero.
 */
#include "modulation/processors/FFTProcessor.h"

FFTProcessor::FFTProcessor()
    : InternalPlugin (stereoInOut()), hasSignal (fft.hasSignal), lastBlockTime (fft.lastBlockTime)
{
    pluginType = fftType;

    if (auto* o = enabledParam.getParamObject(); o != nullptr && o->value.load() != 1.0f)
        enabledParam.updateValue (1.0f, true, 0.0);

    fft.setResolution (defaultResolution + 1);
    autoLoadDefaultProgram = false;
    initParams();
}

FFTProcessor::~FFTProcessor()
{
    // Stopped here too, for an owner that destroys the processor without calling releaseResources.
    fft.setRunning (false);
}

void FFTProcessor::releaseResources()
{
    fft.setRunning (false);
}

void FFTProcessor::prepareToPlay_internal (double rate, int maximumBlockSize)
{
    setPlayConfigDetails (2, 2, rate, maximumBlockSize);
    fft.setRunning (true);
}

void FFTProcessor::processBlock_internal (juce::AudioBuffer<float>& block, juce::MidiBuffer&)
{
    // A missing parameter object counts as disabled, so the analyser gets no block.
    const auto* o = enabledParam.getParamObject();
    if (o == nullptr || o->value.load (std::memory_order_relaxed) == 0.0f)
        return;

    fft.processBlock (block);
}

juce::Component* FFTProcessor::createNativeUI()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

void FFTProcessor::setResolution (int request, bool)
{
    fft.setResolution (request);
}

void FFTProcessor::calculateFFT() noexcept
{
    fft.calculateFFT();
}

juce::Array<float> FFTProcessor::getNoteResponse (int lowNote, int highNote, int step)
{
    // The sample rate is read at each query, so a later query follows a changed rate.
    return fft.getNoteResponse (lowNote, highNote, step, sharedData->getSampleRate());
}

int FFTProcessor::getNoteResponse (int lowNote, int highNote, int step, float* dest, int destSize) noexcept
{
    return fft.getNoteResponse (lowNote, highNote, step, sharedData->getSampleRate(), dest, destSize);
}
