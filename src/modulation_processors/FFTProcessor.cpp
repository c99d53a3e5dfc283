/*
 * Places a spectrum analysis core behind a plugin's prepare, process and release calls. Preparing
 * starts the core, releasing or destroying stops it, and in between the audio thread hands it
 * blocks while a consumer asks for spectra or note magnitudes. The audio itself is not modified
 * here.
 */
#include "modulation_processors/FFTProcessor.h"

#include "modulation_processors/FFTGraphView.h"

FFTProcessor::FFTProcessor()
    : InternalPlugin (stereoInOut()), hasSignal (fft.hasSignal), lastBlockTime (fft.lastBlockTime)
{
    pluginType = fftType;

    enabledParam.setPlainValue (1.0f);

    fft.setResolution (defaultResolution + 1);
    autoLoadDefaultProgram = false;
    initParams();
}

FFTProcessor::~FFTProcessor()
{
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

void FFTProcessor::processBlock_internal (juce::AudioBuffer<float>& block, juce::MidiBuffer&) noexcept
{
    // A skipped block leaves lastBlockTime as it was, so views see the audio as stopped. Relaxed
    // order is enough, since the flag and the count guard no other data.
    if (enabledParam.getPlainValue() == 0.0f || (fedOnlyWhileViewed.load (std::memory_order_relaxed) &&
                                                 viewers.load (std::memory_order_relaxed) == 0))
        return;

    fft.processBlock (block);
}

juce::Component* FFTProcessor::createNativeUI()
{
    return new FFTGraphView (this);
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
    return fft.getNoteResponse (lowNote, highNote, step, sharedData->getSampleRate());
}

int FFTProcessor::getNoteResponse (int lowNote, int highNote, int step, float* dest, int destSize) noexcept
{
    return fft.getNoteResponse (lowNote, highNote, step, sharedData->getSampleRate(), dest, destSize);
}
