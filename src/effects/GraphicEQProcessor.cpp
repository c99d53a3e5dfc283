/*
 * Splits the input into parallel band passes, scales each by its own gain and replaces the signal
 * with their sum. Design and gain travel separately: a parameter change or a new sample rate
 * leaves coefficients in filters, which processBlock_internal() takes up before filtering, while
 * it reads the band gains itself. Lookups go by control index, so the constructor has to add mix,
 * Q and bands in that order. A result that is not finite is silenced and resets the filters.
 */
#include "effects/GraphicEQProcessor.h"

#include "effects/GraphicEQUI.h"

#include "realtime/Decibels.h"

#include <cmath>

const ParameterSpec GraphicEQProcessor::qSpec = {"Q", "", 0.1f, 20.0f, 1.0f, 5.0f, 0.41771287f, 4.3189f};

GraphicEQProcessor::GraphicEQProcessor (int bands)
    : InternalPlugin (stereoInOut()), numBands (juce::jmax (0, bands)), filters (juce::jmax (0, bands), 2),
      bandDecibels ((size_t)juce::jmax (0, bands), 0.0f), bandGains ((size_t)juce::jmax (0, bands), 1.0f)
{
    pluginType = graphicEQType;
    addParam (new MidiParam (mixParam));
    addParam (new MidiParam (qSpec));
    for (int i = 0; i < numBands; ++i)
    {
        const auto label = juce::String ((int)bandFrequency (i, numBands));
        const auto name = ("Band " + label).toStdString();
        const ParameterSpec spec{name.c_str(), "dB", -100.0f, 20.0f, 1.0f, 0.0f, 0.5f, 0.0f};
        auto* p = new MidiParam (spec);
        p->setName ("Freq " + label);
        addParam (p);
    }
    initParams();
}

GraphicEQProcessor::~GraphicEQProcessor() = default;

float GraphicEQProcessor::bandFrequency (int band, int bands) noexcept
{
    // Bands are evenly spaced in pitch from 20 Hz. With 10 bands, band 5 has exponent 2.5 and lies
    // at about 632 Hz, and the last, band 9, at about 10 kHz.
    const double exponent = 1.0 + 3.0 * (double)band / (double)juce::jmax (1, bands);
    return juce::jlimit (20.0f, 20000.0f, 2.0f * std::pow (10.0f, (float)exponent));
}

juce::IIRCoefficients GraphicEQProcessor::designBand (float frequency, float q, double rate) noexcept
{
    const double safeQ = std::isfinite (q) ? juce::jlimit (0.01, 20.0, (double)q) : 4.3189;
    // A band pass needs its centre below half the sample rate, so at 32 kHz the centre stops at
    // 15680 Hz.
    return juce::IIRCoefficients::makeBandPass (rate, juce::jmin ((double)frequency, 0.49 * rate), safeQ);
}

double GraphicEQProcessor::designRate() const noexcept
{
    const double shared = transport->getSampleRate();
    return shared > 0.0 ? shared : preparedRate.load();
}

float GraphicEQProcessor::currentQ() noexcept
{
    auto* p = getControlParameter (qIndex);
    return p != nullptr ? p->getPlainValue() : 0.0f;
}

void GraphicEQProcessor::designBand (int band, float q, double rate) noexcept
{
    const auto coefficients = designBand (bandFrequency (band, numBands), q, rate);
    filters.setCoefficients (band, coefficients);
}

void GraphicEQProcessor::parameterValueChanged (int index, float)
{
    const double rate = designRate();
    if (!(rate > 0.0))
        return;
    const float q = currentQ();
    // index counts the processor's parameters while k counts the controls, so the match is
    // searched for. The loop starts at Q, which leaves a mix change without a redesign; a Q change
    // redesigns all bands.
    for (int k = qIndex; k < bandIndex + numBands; ++k)
    {
        auto* p = getControlParameter (k);
        if (p == nullptr || p->getParameterIndex() != index)
            continue;
        if (k == qIndex)
            for (int band = 0; band < numBands; ++band)
                designBand (band, q, rate);
        else
            designBand (k - bandIndex, q, rate);
        return;
    }
}

void GraphicEQProcessor::setPlayHead (juce::AudioPlayHead* newPlayHead)
{
    InternalPlugin::setPlayHead (newPlayHead);
    fftProcessor.setPlayHead (newPlayHead);
}

void GraphicEQProcessor::prepareToPlay_internal (double rate, int maximumBlockSize)
{
    preparedRate = rate;
    // Preparing again at the same whole-number rate keeps the designs and the filter state.
    if (rate != (double)lastSampleRate)
    {
        lastSampleRate = (int)rate;
        if (lastSampleRate != 0)
        {
            const float q = currentQ();
            for (int band = 0; band < numBands; ++band)
                designBand (band, q, rate);
            filters.requestReset();
        }
    }
    fftProcessor.prepareToPlay (rate, maximumBlockSize);
    sumBuffer.setSize (2, juce::jmax (0, maximumBlockSize));
}

void GraphicEQProcessor::processBlock_internal (juce::AudioBuffer<float>& block,
                                                juce::MidiBuffer& midi) noexcept
{
    const int n = block.getNumSamples();
    const int channels = juce::jmin (block.getNumChannels(), 2);
    if (n > sumBuffer.getNumSamples() || n == 0)
        return; // longer than prepared: unchanged

    sumBuffer.clear (0, n);
    for (int band = 0; band < numBands; ++band)
    {
        auto* p = getControlParameter (bandIndex + band);
        const float db = p != nullptr ? p->getPlainValue() : 0.0f;
        auto& known = bandDecibels[(size_t)band];
        // Decibels are converted only when they change. -100 dB and NaN mute the band, as the
        // comparison with -100 fails for both; positive infinity counts as 0 dB.
        if (db != known || !std::isfinite (db))
        {
            known = db;
            bandGains[(size_t)band] =
                !(db > -100.0f) ? 0.0f : (float)gl::decibelsToGain (std::isfinite (db) ? db : 0.0f);
        }
    }
    // Done once ahead of the loop, so both channels use one set of coefficients.
    filters.takeCoefficients();
    for (int c = 0; c < channels; ++c)
        filters.addTo (sumBuffer.getWritePointer (c), c, block.getReadPointer (c), bandGains.data(), n);

    bool finite = true;
    for (int c = 0; c < channels && finite; ++c)
    {
        const auto* data = sumBuffer.getReadPointer (c);
        for (int i = 0; i < n && finite; ++i)
            finite = std::isfinite (data[i]);
    }
    for (int c = 0; c < channels; ++c)
    {
        if (finite)
            block.copyFrom (c, 0, sumBuffer, c, 0, n);
        else
            block.clear (c, 0, n);
    }
    // The filters feed back their own past output, so a NaN would otherwise stay in them from
    // block to block.
    if (!finite)
        filters.reset();

    fftProcessor.processBlock (block, midi);
}

juce::Component* GraphicEQProcessor::createNativeUI()
{
    return new GraphicEQUI (this);
}
