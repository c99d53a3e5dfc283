/*
 * Raises SIGSEGV while it still holds the shared data alive.
 */
#include "app/shared/SharedData.h"

#include <csignal>

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::SharedResourcePointer<MySharedData> shared;
    std::raise (SIGSEGV);
    return 0;
}
