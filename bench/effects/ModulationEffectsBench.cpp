// The chorus, flanger, vibrato and tremolo on stereo 512-sample blocks at 44.1 kHz beside
// JUCE's peers: juce::dsp::Chorus for the chorus and (as a flanger: centre 8 ms, feedback
// 0.05) for the flanger, a linearly interpolating juce::dsp::DelayLine read at a delay moved
// every sample for the vibrato. Each reports its cost as a fraction of the block's real-time
// duration, which is also its share of one core per instance; the LFO's render alone is
// timed beside them.
#include "EffectBench.h"

#include "core/CustomPlayHead.h"
#include "effects/ChorusProcessor.h"
#include "effects/FlangerProcessor.h"
#include "effects/TremoloProcessor.h"
#include "effects/VibratoProcessor.h"
#include "globals/DeploymentSettings.h"
#include "online/OnlineSettings.h"

#include <juce_dsp/juce_dsp.h>

#include <chrono>
#include <cmath>
#include <memory>

namespace
{
using glbench::blockSeconds;
using glbench::blockSize;
using glbench::rate;
using glbench::timeBlocks;

/** The web service unreachable and the shared device at 44100 / 512, for the processors. */
void setUpProcess (MySharedData&)
{
    glbench::redirectWebService();
    (void)glbench::publishDeviceRate(); // the caller holds the shared state
}

/** Runs a default Processor through its frame. */
template <typename Processor> void ours (benchmark::State& state)
{
    juce::SharedResourcePointer<MySharedData> shared;
    setUpProcess (*shared);
    CustomPlayHead head;
    Processor p;
    p.setPlayHead (&head);
    p.prepareToPlay (rate, blockSize);
    juce::MidiBuffer midi;
    // The transport plays at 120 BPM, moved on by each block as the master clock does.
    auto position = gl::SharedTransport::defaultPositionInfo();
    position.isPlaying = true;
    timeBlocks (state,
                [&] (juce::AudioBuffer<float>& b)
                {
                    shared->writePositionInfo (position);
                    position.ppqPosition += 2.0 * blockSeconds;
                    p.processBlock (b, midi);
                });
}

void jucePeerChorus (benchmark::State& state, float centreMs, float depth, float feedback, float hz)
{
    juce::dsp::Chorus<float> chorus;
    chorus.prepare ({rate, (juce::uint32)blockSize, 2});
    chorus.setRate (hz);
    chorus.setDepth (depth);
    chorus.setCentreDelay (centreMs);
    chorus.setFeedback (feedback);
    chorus.setMix (0.5f);
    timeBlocks (state,
                [&] (juce::AudioBuffer<float>& b)
                {
                    juce::dsp::AudioBlock<float> block (b);
                    chorus.process (juce::dsp::ProcessContextReplacing<float> (block));
                });
}

void chorus (benchmark::State& state)
{
    ours<ChorusProcessor> (state);
}
void chorusPeer (benchmark::State& state)
{
    jucePeerChorus (state, 25.0f, 0.5f, 0.0f, 2.0f);
}
void flanger (benchmark::State& state)
{
    ours<FlangerProcessor> (state);
}
void flangerPeer (benchmark::State& state)
{
    jucePeerChorus (state, 8.0f, 0.8f, 0.05f, 0.5f);
}
void vibrato (benchmark::State& state)
{
    ours<VibratoProcessor> (state);
}

void vibratoPeer (benchmark::State& state)
{
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> line (4096);
    line.prepare ({rate, (juce::uint32)blockSize, 2});
    double phase = 0.0;
    const double step = juce::MathConstants<double>::twoPi * 2.0 / rate;
    timeBlocks (state,
                [&] (juce::AudioBuffer<float>& b)
                {
                    float* channels[2] = {b.getWritePointer (0), b.getWritePointer (1)};
                    for (int k = 0; k < blockSize; ++k)
                    {
                        line.setDelay ((float)(220.5 + 156.1 * std::sin (phase)));
                        phase += step;
                        for (int c = 0; c < 2; ++c)
                        {
                            line.pushSample (c, channels[c][k]);
                            channels[c][k] = line.popSample (c);
                        }
                    }
                    phase = std::fmod (phase, juce::MathConstants<double>::twoPi);
                });
}

void tremolo (benchmark::State& state)
{
    ours<TremoloProcessor> (state);
}

/** The embedded LFO's render alone (a sine), which every effect here pays once per block. */
void lfoRender (benchmark::State& state)
{
    juce::SharedResourcePointer<MySharedData> shared;
    setUpProcess (*shared);
    CustomPlayHead head;
    WaveGenProcessor lfo;
    lfo.setPlayHead (&head);
    lfo.prepareToPlay (rate, blockSize);
    timeBlocks (state, [&] (juce::AudioBuffer<float>&) { lfo.processInternal (blockSize); });
}
} // namespace

BENCHMARK (chorus);
BENCHMARK (chorusPeer);
BENCHMARK (flanger);
BENCHMARK (flangerPeer);
BENCHMARK (vibrato);
BENCHMARK (vibratoPeer);
BENCHMARK (tremolo);
BENCHMARK (lfoRender);
