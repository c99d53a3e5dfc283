// The two equalisers on stereo 512-sample blocks at 44.1 kHz beside the same juce::IIRFilter
// runs done directly. Each reports its cost as a fraction of the block's real-time duration,
// which is also its share of one core per instance; the goal is at most 1.2 x its peer.
#include <benchmark/benchmark.h>

#include "core/CustomPlayHead.h"
#include "effects/GraphicEQProcessor.h"
#include "effects/MultiBandEQProcessor.h"
#include "EffectBench.h"

#include <array>
#include <memory>
#include <vector>

namespace
{
using namespace glbench;

/** A processor with a play head, prepared, its band gains moved off 0 dB. */
template <typename Processor>
std::unique_ptr<Processor> preparedEqualiser (CustomPlayHead& head, int firstBand, int bands)
{
    auto p = std::make_unique<Processor>();
    p->setPlayHead (&head);
    p->prepareToPlay (rate, blockSize);
    // The band parameters must sit at consecutive indices from firstBand. Even bands get +6 dB and
    // odd bands -6 dB; both peers repeat this pattern, so a change here has to be made there as
    // well.
    for (int i = 0; i < bands; ++i)
    {
        auto* param = p->getControlParameter (firstBand + i);
        param->setPlainValue (i % 2 == 0 ? 6.0f : -6.0f);
        // The 0.0f is not the gain: that travels only through the parameter set just above.
        p->parameterValueChanged (param->getParameterIndex(), 0.0f);
    }
    return p;
}

void multiBandEQ (benchmark::State& state)
{
    redirectWebService();
    // Declared before eq so that it is destroyed after it, since the processor keeps the pointer
    // given to setPlayHead.
    CustomPlayHead head;
    auto eq = preparedEqualiser<MultiBandEQProcessor> (head, MultiBandEQProcessor::lowIndex, 4);
    juce::MidiBuffer midi;
    timeBlocks (state, [&] (juce::AudioBuffer<float>& b) { eq->processBlock (b, midi); });
}

void multiBandEQPeer (benchmark::State& state)
{
    // One filter for each band and channel, indexed in that order, because an IIRFilter carries
    // the history of a single signal.
    std::array<std::array<juce::IIRFilter, 2>, 4> filters;
    for (int band = 0; band < 4; ++band)
        for (auto& f : filters[(size_t)band])
            f.setCoefficients (MultiBandEQProcessor::designBand (band, band % 2 == 0 ? 6.0f : -6.0f, rate));
    timeBlocks (state,
                [&] (juce::AudioBuffer<float>& b)
                {
                    // The bands run in series and in place: each one filters what the band before
                    // it left in b.
                    for (int c = 0; c < 2; ++c)
                        for (auto& band : filters)
                            band[(size_t)c].processSamples (b.getWritePointer (c), blockSize);
                });
}

void graphicEQ (benchmark::State& state)
{
    redirectWebService();
    CustomPlayHead head;
    auto eq = preparedEqualiser<GraphicEQProcessor> (head, GraphicEQProcessor::bandIndex, 31);
    juce::MidiBuffer midi;
    timeBlocks (state, [&] (juce::AudioBuffer<float>& b) { eq->processBlock (b, midi); });
}

void graphicEQPeer (benchmark::State& state)
{
    // 31 bands x 2 channels = 62 filters; the right channel of band 3 is at 2 * 3 + 1 = 7.
    std::vector<juce::IIRFilter> filters (62);
    for (int band = 0; band < 31; ++band)
        for (int c = 0; c < 2; ++c)
            filters[(size_t)(2 * band + c)].setCoefficients (
                GraphicEQProcessor::designBand (GraphicEQProcessor::bandFrequency (band, 31), 4.3189f, rate));
    juce::AudioBuffer<float> sum (2, blockSize), work (2, blockSize);
    timeBlocks (state,
                [&] (juce::AudioBuffer<float>& b)
                {
                    // The bands run in parallel and add into sum, so without this the previous
                    // block's output would carry over.
                    sum.clear();
                    for (int band = 0; band < 31; ++band)
                    {
                        // The 6 dB steps as factors: 10^(6/20) = 1.9952623 and 10^(-6/20) =
                        // 0.50118723. Here the gain weights a band's output instead of entering
                        // its design.
                        const float g = band % 2 == 0 ? 1.9952623f : 0.50118723f;
                        for (int c = 0; c < 2; ++c)
                        {
                            // processSamples overwrites its buffer, so every band starts from a
                            // fresh copy of the input.
                            work.copyFrom (c, 0, b, c, 0, blockSize);
                            filters[(size_t)(2 * band + c)].processSamples (work.getWritePointer (c),
                                                                            blockSize);
                            sum.addFrom (c, 0, work, c, 0, blockSize, g);
                        }
                    }
                    // b is written only now, after the last band has read it.
                    for (int c = 0; c < 2; ++c)
                        b.copyFrom (c, 0, sum, c, 0, blockSize);
                });
}
} // namespace

BENCHMARK (multiBandEQ);
BENCHMARK (multiBandEQPeer);
BENCHMARK (graphicEQ);
BENCHMARK (graphicEQPeer);
