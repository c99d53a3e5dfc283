// The stutter, the glitch machine and the chance gate on stereo 512-sample blocks at 44.1 kHz,
// the transport playing at 120 BPM and moved on by each block as the master clock does. No JUCE
// processor does the same work, so each reports its cost alone, as a fraction of the block's
// real-time duration: its share of one core per instance.
//   stutter: its defaults (an eighth-bar grain two octaves up), the grain stepping on by one
//            grain length at each end, the level matched (a cut and a fade every few blocks);
//   glitchMachine: a chance of 1 on every step, half of the slices reversed and transposed;
//   chanceGate: a chance of one half on every step.
#include "EffectBench.h"

#include "effects/GaterProcessor.h"
#include "effects/GlitchProcessor.h"
#include "effects/StutterProcessor.h"

namespace
{
using namespace glbench;

/** Times p through its frame with the shared transport moving on by each block. */
void timeWithTransport (benchmark::State& state, InternalPlugin& p)
{
    juce::SharedResourcePointer<MySharedData> shared;
    juce::MidiBuffer midi;
    auto position = gl::SharedTransport::defaultPositionInfo();
    position.isPlaying = true;
    timeBlocks (state,
                [&] (juce::AudioBuffer<float>& b)
                {
                    shared->writePositionInfo (position);
                    position.ppqPosition += 2.0 * blockSeconds;
                    p.processBlock (b, midi);
                });
    shared->writePositionInfo (gl::SharedTransport::defaultPositionInfo());
}

void stutter (benchmark::State& state)
{
    CustomPlayHead head;
    auto p = preparedEffect<StutterProcessor> (head);
    p->getControlParameter (StutterProcessor::grainMoveIndex)->setPlainValue (1.0f);
    p->setDynamics (true);
    timeWithTransport (state, *p);
}

void glitchMachine (benchmark::State& state)
{
    CustomPlayHead head;
    auto p = preparedEffect<GlitchProcessor> (head);
    for (auto& chance : p->sequencer.probabilities)
        chance = 1.0f;
    p->getControlParameter (GlitchProcessor::reverseChanceIndex)->setPlainValue (50.0f);
    p->getControlParameter (GlitchProcessor::pitchChanceIndex)->setPlainValue (50.0f);
    p->getControlParameter (GlitchProcessor::pitchShiftIndex)->setPlainValue (7.0f);
    timeWithTransport (state, *p);
}

void chanceGate (benchmark::State& state)
{
    CustomPlayHead head;
    auto p = preparedEffect<GaterProcessor> (head);
    for (auto& chance : p->sequencer.probabilities)
        chance = 0.5f;
    timeWithTransport (state, *p);
}
} // namespace

BENCHMARK (stutter);
BENCHMARK (glitchMachine);
BENCHMARK (chanceGate);
