// main() of the benchmark programs: a private, temporary set of application folders for the
// process, removed after the last static object is gone, and JUCE's message manager for the
// whole run.
#include "TemporaryDataRoot.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace
{
__attribute__ ((constructor (101))) void useTemporaryDataRoot()
{
    glbench::useTemporaryDataRoot();
}
} // namespace

int main (int argc, char** argv)
{
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        benchmark::Initialize (&argc, argv);
        if (benchmark::ReportUnrecognizedArguments (argc, argv))
            result = 1;
        else
            benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    return result;
}
