#pragma once

// Sample players as the player, deck and mix benchmarks run them.
#include "BenchSetUp.h"
#include "sampler/SamplePlayer.h"

#include <memory>
#include <vector>

namespace glbench
{
/** count players looping loop as one synced bar, prepared with head, player k started at 1000 k. */
inline std::vector<std::unique_ptr<SamplePlayer>>
syncedLoopPlayers (juce::AudioPlayHead& head, const juce::AudioBuffer<float>& loop, int count)
{
    std::vector<std::unique_ptr<SamplePlayer>> list;
    for (int k = 0; k < count; ++k)
    {
        auto& p = *list.emplace_back (std::make_unique<SamplePlayer>());
        p.autoLoadDefaultProgram = false;
        p.setPlayHead (&head);
        p.prepareToPlay (rate, blockSize);
        p.clip->buffer.makeCopyOf (loop);
        p.setLooping (true);
        p.parameter (SamplePlayer::syncedLengthIndex).setPlainValue (1.0f);
        p.play (1000 * k);
    }
    return list;
}

} // namespace glbench
