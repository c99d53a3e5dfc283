// The filter effects on stereo 512-sample blocks at 44.1 kHz, each reported as a fraction of the
// block's real-time duration (its share of one core per instance), beside a peer run here:
// the AutoFilter at its defaults (its LFO sweeping, so a glide always runs) against JUCE's
// state-variable low-pass with its cutoff set every sample along the same sweep (goal 2 x, bar
// 3 x), and at rest ("LFO %" 0: the LFO runs, the design holds); the Parametric EQ at its
// defaults against four JUCE biquads per channel with steady coefficients (goal 1.5 x, bar 2 x);
// the Dynamic Filter gliding "Freq" every block with each family's largest-order low-pass
// (argument: the family, 2 to 7), for comparison with the filter library's glide figures.
#include "core/CustomPlayHead.h"
#include "effects/AutoFilterProcessor.h"
#include "effects/DynFilterProcessor.h"
#include "effects/ParametricEQProcessor.h"
#include "globals/globals.h"
#include "EffectBench.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>
#include <memory>

namespace
{
using namespace glbench;

void autoFilter (benchmark::State& state)
{
    CustomPlayHead head;
    auto filter = preparedEffect<AutoFilterProcessor> (head);
    juce::MidiBuffer midi;
    timeBlocks (state, [&] (juce::AudioBuffer<float>& b) { filter->processBlock (b, midi); });
}

void autoFilterAtRest (benchmark::State& state)
{
    CustomPlayHead head;
    auto filter = preparedEffect<AutoFilterProcessor> (head);
    filter->getControlParameter (AutoFilterProcessor::lfoAmpIndex)->setPlainValue (0.0f);
    juce::MidiBuffer midi;
    timeBlocks (state, [&] (juce::AudioBuffer<float>& b) { filter->processBlock (b, midi); });
}

void autoFilterPeer (benchmark::State& state)
{
    juce::dsp::StateVariableTPTFilter<float> svf;
    svf.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
    svf.prepare ({rate, (juce::uint32)blockSize, 2});
    const float position = AudioSpectrumRange.convertTo0to1 (AutoFilterProcessor::initialFreq);
    const double step = juce::MathConstants<double>::twoPi / rate; // a 1 Hz sweep
    double phase = 0.0;
    timeBlocks (state,
                [&] (juce::AudioBuffer<float>& b)
                {
                    auto* l = b.getWritePointer (0);
                    auto* r = b.getWritePointer (1);
                    for (int i = 0; i < blockSize; ++i)
                    {
                        svf.setCutoffFrequency (
                            AutoFilterProcessor::cutoffFor (std::sin (phase), 1.0f, position, 0.0f));
                        phase += step;
                        l[i] = svf.processSample (0, l[i]);
                        r[i] = svf.processSample (1, r[i]);
                    }
                });
}

void parametricEQ (benchmark::State& state)
{
    CustomPlayHead head;
    auto eq = preparedEffect<ParametricEQProcessor> (head);
    juce::MidiBuffer midi;
    timeBlocks (state, [&] (juce::AudioBuffer<float>& b) { eq->processBlock (b, midi); });
}

void parametricEQPeer (benchmark::State& state)
{
    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    const std::array<Coefficients::Ptr, 4> designs = {
        Coefficients::makeLowShelf (rate, 21.6f, 0.707f, 1.001f),
        Coefficients::makePeakFilter (rate, 100.7f, 0.7f, 1.001f),
        Coefficients::makePeakFilter (rate, 469.0f, 0.7f, 1.001f),
        Coefficients::makeHighShelf (rate, 4730.0f, 0.707f, 1.001f)};
    std::array<std::array<juce::dsp::IIR::Filter<float>, 4>, 2> filters;
    for (auto& channel : filters)
        for (size_t k = 0; k < 4; ++k)
            channel[k].coefficients = designs[k];
    timeBlocks (state,
                [&] (juce::AudioBuffer<float>& b)
                {
                    for (int c = 0; c < 2; ++c)
                    {
                        auto* d = b.getWritePointer (c);
                        for (auto& f : filters[(size_t)c])
                            for (int i = 0; i < blockSize; ++i)
                                d[i] = f.processSample (d[i]);
                    }
                });
}

void dynamicFilterGlide (benchmark::State& state)
{
    CustomPlayHead head;
    auto filter = preparedEffect<DynFilterProcessor> (head);
    const int family = (int)state.range (0);
    auto pair = FilterDesignTable::create (family, 1, DynFilterProcessor::transitionSamples);
    const int order = pair.shadow->findParamIndex (Dsp::ParamIdent::Order);
    pair.shadow->setParam (order, pair.shadow->getParamInfo (order).getMax());
    pair.shadow->setParamByIdent (Dsp::ParamIdent::SampleRate, rate);
    pair.shadow->setParamByIdent (Dsp::ParamIdent::Frequency, 1000.0);
    filter->installDesign (std::move (pair));
    auto* freq = filter->getControlParameter (DynFilterProcessor::freqIndex);
    juce::MidiBuffer midi;
    int blocks = 0;
    timeBlocks (state,
                [&] (juce::AudioBuffer<float>& b)
                {
                    freq->updateValue (++blocks % 2 == 0 ? 0.45f : 0.55f, false, 0.0);
                    filter->parameterValueChanged (DynFilterProcessor::freqIndex, 0.0f);
                    filter->processBlock (b, midi);
                });
    state.SetLabel (FilterDesignTable::familyName (family));
}
} // namespace

BENCHMARK (autoFilter);
BENCHMARK (autoFilterPeer);
BENCHMARK (autoFilterAtRest);
BENCHMARK (parametricEQ);
BENCHMARK (parametricEQPeer);
BENCHMARK (dynamicFilterGlide)->DenseRange (2, 7);
