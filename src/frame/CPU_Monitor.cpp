/*
 * Draws a processor's load as a coloured bar with a percentage. The timer merely asks for
 * repaints; paint reads the load and moves the stored level one step, so the speed of the fall
 * follows the number of paints.
 */
#include "frame/CPU_Monitor.h"

#include "frame/FrameConstants.h"
#include "globals/ColourIds.h"

#include <cmath>

using namespace gl::colourIds;

namespace
{
constexpr float minimumBarAlpha = 0.5f;
} // namespace

CPU_Monitor::CPU_Monitor (InternalPlugin* p) : processor (p)
{
    startTimer (gl::frame::cpuMeterTimerMs);
}

CPU_Monitor::~CPU_Monitor()
{
    stopTimer();
}

float CPU_Monitor::nextLevel (float current, float load) noexcept
{
    // From 0.8 with a load of 0.2, one step gives 0.01 + 0.76 = 0.77; a load of 1.3 jumps up and
    // is cut to 1.
    const float next = load > current ? load : 0.05f * load + 0.95f * current;
    return juce::jlimit (0.0f, 1.0f, next);
}

void CPU_Monitor::paint (juce::Graphics& g)
{
    g.fillAll (findColour (darkColourId));
    // A deleted processor reads as null and is treated like a load that is not a number: only the
    // background is drawn and the level stays.
    const float load = processor != nullptr ? processor->cpuLoad.load (std::memory_order_relaxed) : NAN;
    if (std::isnan (load))
        return;

    level = nextLevel (level, load);
    auto bar = juce::Colours::green;
    // Red grows with the load above one half: 0.75 mixes in 0.5 of it.
    if (level > 0.5f)
        bar = bar.interpolatedWith (juce::Colours::red, juce::jlimit (0.0f, 1.0f, (load - 0.5f) * 2.0f));
    // A light load stays readable: the bar is never fainter than half opaque and the
    // percentage is drawn opaque.
    bar = bar.withAlpha (juce::jmax (minimumBarAlpha, level));
    g.setColour (bar);
    g.fillRect (0.0f, 0.0f, (float)getWidth() * level, (float)getHeight());

    g.setColour (bar.withBrightness (1.0f - level).withSaturation (0.5f).withAlpha (1.0f));
    g.drawText (juce::String ((int)(level * 100.0f)) + "%", getLocalBounds(), juce::Justification::centred,
                true);
    g.setColour (findColour (lightColourId));
    g.drawRect (getLocalBounds(), 1);
}

void CPU_Monitor::timerCallback()
{
    repaint();
}
