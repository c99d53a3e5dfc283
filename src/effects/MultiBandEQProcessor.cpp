/*
 * Filters up to two channels in place through four bands in series and turns gain changes into
 * filter coefficients. Preparation designs every band at the rate it is given, while a later gain
 * change redesigns just its own band at designRate(); both go through the static designBand. Each
 * processed block is checked for non-finite samples before the analyser gets it.
 */
#include "effects/MultiBandEQProcessor.h"

#include "effects/MultiBandEQ_UI.h"

#include <cmath>

namespace
{
// The fixed part of a band; its gain comes from a parameter. low matters only when shelf is true,
// where it chooses between the low and the high shelf.
struct BandDesign
{
    double frequency;
    double q;
    bool shelf;
    bool low;
};
// The row order must match the parameters from lowIndex on and the first index of filters, because
// one band number addresses all three.
constexpr BandDesign bandDesigns[MultiBandEQProcessor::numBands] = {
    {80.0, 0.5, true, true},
    {250.0, 1.4, false, false},
    {2500.0, 1.5, false, false},
    {11000.0, 0.5, true, false},
};
} // namespace

const ParameterSpec MultiBandEQProcessor::parameterTable[6] = {
    {"Low", "dB", -80.0f, 20.0f, 1.0f, 0.0f, 0.5f, 0.0f},
    {"Mid", "dB", -80.0f, 20.0f, 1.0f, 0.0f, 0.5f, 0.0f},
    {"Mid Hi", "dB", -80.0f, 20.0f, 1.0f, 0.0f, 0.5f, 0.0f},
    {"Hi", "dB", -80.0f, 20.0f, 1.0f, 0.0f, 0.5f, 0.0f},
    {"Freq Lo", "Hz", 20.0f, 20000.0f, 0.3f, {}, {}, 200.0f},
    {"Freq Hi", "Hz", 20.0f, 20000.0f, 0.3f, {}, {}, 8000.0f},
};

// The order of the addParam calls sets the indexes: the Mix proxy takes 0 and the table rows take
// 1 to 6, as the enum expects.
MultiBandEQProcessor::MultiBandEQProcessor() : InternalPlugin (stereoInOut())
{
    pluginType = multiBandEQType;
    addParam (new MidiParam (mixParam));
    for (const auto& s : parameterTable)
        addParam (new MidiParam (s));
    initParams();
}

MultiBandEQProcessor::~MultiBandEQProcessor() = default;

juce::IIRCoefficients MultiBandEQProcessor::designBand (int band, float gainDb, double rate) noexcept
{
    const auto& d = bandDesigns[juce::jlimit (0, numBands - 1, band)];
    // Keeps the corner below half the sample rate: at 22050 Hz the 11000 Hz shelf moves to 10804.5
    // Hz.
    const double frequency = juce::jmin (d.frequency, 0.49 * rate);
    // A non-finite gain counts as 0 dB, which leaves the band flat.
    const float safeDb = std::isfinite (gainDb) ? juce::jlimit (-80.0f, 20.0f, gainDb) : 0.0f;
    // The floor of -1000 dB lies far below the limit above, so the gain never becomes 0: -80 dB
    // gives 0.0001 and 20 dB gives 10.
    const float g = juce::Decibels::decibelsToGain (safeDb, -1000.0f);
    if (!d.shelf)
        return juce::IIRCoefficients::makePeakFilter (rate, frequency, d.q, g);
    return d.low ? juce::IIRCoefficients::makeLowShelf (rate, frequency, d.q, g)
                 : juce::IIRCoefficients::makeHighShelf (rate, frequency, d.q, g);
}

double MultiBandEQProcessor::designRate() const noexcept
{
    const double shared = transport->getSampleRate();
    return shared > 0.0 ? shared : preparedRate.load();
}

void MultiBandEQProcessor::designBand (int band) noexcept
{
    const double rate = designRate();
    // Written as a negation so that a NaN rate returns here as well.
    if (!(rate > 0.0))
        return; // the next preparation designs it
    auto* p = getControlParameter (lowIndex + band);
    const auto coefficients = designBand (band, p != nullptr ? p->getPlainValue() : 0.0f, rate);
    for (auto& f : filters[(size_t)band])
        f.setCoefficients (coefficients);
}

void MultiBandEQProcessor::parameterValueChanged (int index, float)
{
    // Compares index with each band parameter's own index, so a change of Mix or of the two
    // frequency parameters matches no band and designs nothing.
    for (int band = 0; band < numBands; ++band)
        if (auto* p = getControlParameter (lowIndex + band); p != nullptr && p->getParameterIndex() == index)
            designBand (band);
}

void MultiBandEQProcessor::setPlayHead (juce::AudioPlayHead* newPlayHead)
{
    InternalPlugin::setPlayHead (newPlayHead);
    fftProcessor.setPlayHead (newPlayHead);
}

void MultiBandEQProcessor::prepareToPlay_internal (double rate, int maximumBlockSize)
{
    // Kept for designRate(), which falls back on it while the shared transport reports no rate.
    preparedRate = rate;
    for (int band = 0; band < numBands; ++band)
    {
        // Without a valid rate the old coefficients stay, but the filter states below are cleared
        // all the same.
        if (rate > 0.0)
        {
            auto* p = getControlParameter (lowIndex + band);
            const auto coefficients = designBand (band, p != nullptr ? p->getPlainValue() : 0.0f, rate);
            for (auto& f : filters[(size_t)band])
                f.setCoefficients (coefficients);
        }
        for (auto& f : filters[(size_t)band])
            f.reset();
    }
    fftProcessor.prepareToPlay (rate, maximumBlockSize);
}

void MultiBandEQProcessor::processBlock_internal (juce::AudioBuffer<float>& block,
                                                  juce::MidiBuffer& midi) noexcept
{
    const int channels = juce::jmin (block.getNumChannels(), numFilteredChannels);
    const int n = block.getNumSamples();
    float* data[numFilteredChannels]{};
    for (int c = 0; c < channels; ++c)
        data[c] = block.getWritePointer (c);
    SeriesIIRFilter::processSeries (filters, data, channels, n);
    bool finite = true;
    // The test on finite in the inner loop stops at the first bad sample and also keeps the second
    // channel from setting the flag back to true.
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n && finite; ++i)
            finite = std::isfinite (data[c][i]);
    if (!finite)
    {
        for (int c = 0; c < channels; ++c)
            block.clear (c, 0, n);
        // A recursive filter feeds its past output back, so a NaN left in its state would spoil
        // every later block.
        for (auto& band : filters)
            for (auto& f : band)
                f.reset();
    }
    fftProcessor.processBlock (block, midi);
}

juce::Component* MultiBandEQProcessor::createNativeUI()
{
    return new MultiBandEQ_UI (this);
}
