// main() of the benchmark programs: a private, temporary set of application folders for the
// process, removed after the last static object is gone, and JUCE's message manager for the
// whole run.
#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <cstring>

namespace
{
char dataRoot[64] = {};

void removeDataRoot()
{
    if (*dataRoot != 0)
        juce::File (dataRoot).deleteRecursively();
}

// The application folders are fixed while static objects are built, so the root is set by a
// constructor that runs before every ordinary static initialiser; registered this early, the
// removal runs after every static destructor (some save settings as they go).
__attribute__ ((constructor (101))) void useTemporaryDataRoot()
{
    char pattern[] = "/tmp/gramolux-bench-XXXXXX";
    if (mkdtemp (pattern) != nullptr)
    {
        std::strncpy (dataRoot, pattern, sizeof (dataRoot) - 1);
        setenv ("GRAMOLUX_DATA_ROOT", dataRoot, 1);
        std::atexit (removeDataRoot);
    }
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
