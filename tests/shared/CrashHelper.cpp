#include "shared/SharedData.h"

#include <csignal>
#include <cstring>

namespace
{
volatile int depth = 0;

/** Recurses until the stack overflows; the read after the call keeps it from becoming a loop. */
[[gnu::noinline]] int overflowTheStack (volatile char* caller)
{
    volatile char frame[4096];
    frame[0] = caller[0];
    depth = depth + 1;
    if (depth < 0)
        return 0;
    return overflowTheStack (frame) + frame[0];
}
} // namespace

/** Crashes with the shared state alive: raises SIGSEGV, or with "overflow" overflows its stack. */
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::SharedResourcePointer<MySharedData> shared;
    if (argc > 1 && std::strcmp (argv[1], "overflow") == 0)
    {
        volatile char start[1] = {0};
        return overflowTheStack (start);
    }
    std::raise (SIGSEGV);
    return 0;
}
