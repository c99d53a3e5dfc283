#pragma once

// What the editor benchmarks share: the program's look-and-feel and the timing of a view's timer
// work as a fraction of its timer period.
#include "EffectBench.h"
#include "style/Style.h"

namespace glbench
{
/** The program's look-and-feel for one benchmark (the bench main holds JUCE's GUI). */
struct Gui
{
    Gui() { juce::LookAndFeel::setDefaultLookAndFeel (&sheet); }
    ~Gui() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
    StyleSheet sheet;
};

/** Times work () per iteration and reports its mean as a fraction of periodMs ("of_period"). */
template <typename Work> void timeAgainstPeriod (benchmark::State& state, int periodMs, Work&& work)
{
    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto t0 = juce::Time::getHighResolutionTicks();
        work();
        seconds += juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - t0);
    }
    state.counters["of_period"] = seconds / (double)state.iterations() / (periodMs / 1000.0);
}
} // namespace glbench
