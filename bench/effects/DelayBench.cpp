// The delay on stereo 512-sample blocks at 44.1 kHz with both lines active (its defaults: half
// a bar and a quarter bar at 120 BPM, each line through its swept band pass), beside the same
// work in JUCE: two juce::dsp::DelayLine<float> lines with feedback, each followed by a
// juce::dsp::StateVariableTPTFilter<float> band pass (goal 1.5 x). Each reports its cost as a
// fraction of the block's real-time duration, its share of one core per instance.
#include "effects/DelayProcessor.h"
#include "EffectBench.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace
{
using namespace glbench;

void delay (benchmark::State& state)
{
    CustomPlayHead head;
    auto d = preparedEffect<DelayProcessor> (head);
    juce::MidiBuffer midi;
    timeBlocks (state, [&] (juce::AudioBuffer<float>& b) { d->processBlock (b, midi); });
}

void delayPeer (benchmark::State& state)
{
    struct Line
    {
        juce::dsp::DelayLine<float> line{(int)(10.0 * rate)};
        juce::dsp::StateVariableTPTFilter<float> filter;
        juce::AudioBuffer<float> output{2, blockSize};
        float delaySamples = 0.0f, gain = 0.0f, feedback = 0.005f;
    };
    std::array<Line, 2> lines;
    const juce::dsp::ProcessSpec spec{rate, (juce::uint32)blockSize, 2};
    const float delays[] = {44100.0f, 22050.0f}, cutoffs[] = {3000.0f, 18000.0f};
    for (size_t i = 0; i < lines.size(); ++i)
    {
        auto& l = lines[i];
        l.line.prepare (spec);
        l.line.setDelay (delays[i]);
        l.filter.prepare (spec);
        l.filter.setType (juce::dsp::StateVariableTPTFilterType::bandpass);
        l.filter.setCutoffFrequency (cutoffs[i]);
        l.gain = juce::Decibels::decibelsToGain (-10.0f) * juce::Decibels::decibelsToGain (-3.0f);
    }
    timeBlocks (state,
                [&] (juce::AudioBuffer<float>& b)
                {
                    for (auto& l : lines)
                    {
                        for (int c = 0; c < 2; ++c)
                        {
                            const auto* in = b.getReadPointer (c);
                            auto* out = l.output.getWritePointer (c);
                            for (int k = 0; k < blockSize; ++k)
                            {
                                out[k] = l.line.popSample (c);
                                l.line.pushSample (c, in[k] + l.feedback * out[k]);
                            }
                        }
                        juce::dsp::AudioBlock<float> block (l.output);
                        l.filter.process (juce::dsp::ProcessContextReplacing<float> (block));
                    }
                    for (int c = 0; c < 2; ++c)
                        for (auto& l : lines)
                            for (int s = 0; s < 2; ++s)
                                b.addFrom (c, 0, l.output, s, 0, blockSize, l.gain);
                });
}
} // namespace

BENCHMARK (delay);
BENCHMARK (delayPeer);
