/*
 * Keeps a sixteen-step probability pattern in relaxed atomics, so an edit and a simultaneous read
 * meet on single floats without a lock. Edits address a step by its fraction of the bar, reads by
 * index, and scenes use one key per step in both directions.
 */
#include "modulation/ProbabilitySequencer.h"

#include <cmath>

ProbabilitySequencer::ProbabilitySequencer()
{
    for (auto& p : probabilities)
        p.store (0.0f, std::memory_order_relaxed);
    random.setSeed (juce::Time::currentTimeMillis() % 1000);
}

void ProbabilitySequencer::setProbabilityAtPosition (float position, float value) noexcept
{
    if (std::isnan (position))
        return;
    // The 0.99 cap keeps the index in range: 16 * 0.99 = 15.84 gives step 15, while 1.0 would
    // index entry 16.
    const int step = (int)(numSteps * juce::jlimit (0.0f, 0.99f, position));
    const float v = std::isnan (value) ? 0.0f : juce::jlimit (0.0f, 1.0f, value);
    probabilities[(size_t)step].store (v, std::memory_order_relaxed);
}

float ProbabilitySequencer::getProbability (int step) const noexcept
{
    if (step < 0 || step >= numSteps)
        return 0.0f;
    return probabilities[(size_t)step].load (std::memory_order_relaxed);
}

int ProbabilitySequencer::stepOfSixteenths (double sixteenths) noexcept
{
    if (!std::isfinite (sixteenths))
        return -1;
    // 18.7 gives 2; -3.5 gives -3, for which getProbability returns 0.
    return (int)std::fmod (std::trunc (sixteenths), (double)numSteps);
}

juce::Identifier ProbabilitySequencer::keyFor (int step)
{
    return juce::Identifier ("prob" + juce::String (step));
}

void ProbabilitySequencer::saveScene (juce::ValueTree tree) const
{
    for (int i = 0; i < numSteps; ++i)
        tree.setProperty (keyFor (i), (double)getProbability (i), nullptr);
}

void ProbabilitySequencer::loadScene (juce::ValueTree tree)
{
    for (int i = 0; i < numSteps; ++i)
        probabilities[(size_t)i].store ((float)(double)tree.getProperty (keyFor (i), 0.0),
                                        std::memory_order_relaxed);
}
