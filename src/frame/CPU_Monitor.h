#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/InternalPlugin.h"

/** The toolbar's CPU meter: the processor's load as a bar and a percentage, jumping up at once
    and falling smoothly, repainted every 100 ms. The load is read without a lock. Message
    thread. */
class CPU_Monitor : public juce::Component, public juce::Timer
{
public:
    explicit CPU_Monitor (InternalPlugin* processor);
    ~CPU_Monitor() override;

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    /** The displayed level after one paint at load: a higher load at once, else
        0.05 x load + 0.95 x level; within 0 to 1. */
    static float nextLevel (float level, float load) noexcept;

    float getLevel() const noexcept { return level; }

private:
    juce::WeakReference<InternalPlugin> processor;
    float level = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CPU_Monitor)
};
