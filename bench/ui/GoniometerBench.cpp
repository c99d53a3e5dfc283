// The stereo scope's paint with 2048 queued samples per channel, at 400 x 400, reported as a
// fraction of its 50 ms repaint period (goal below 0.1).
#include <benchmark/benchmark.h>

#include "ui/Goniometer.h"
#include "style/Style.h"

#include <cmath>

namespace
{
constexpr double timerPeriod = Goniometer::timerPeriodMs / 1000.0;
constexpr int queuedSamples = 2048;

// Installs the style sheet as the default look for as long as it lives. The destructor body runs
// before the member is destroyed, so the default never points at a dead sheet.
struct Gui
{
    Gui() { juce::LookAndFeel::setDefaultLookAndFeel (&sheet); }
    ~Gui() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
    StyleSheet sheet;
};
} // namespace

static void BM_StereoScopePaint (benchmark::State& state)
{
    // Declared before the scope, so it is destroyed after it.
    Gui gui;
    LockFreeQueue left, right;
    // Room for 8192 samples, against 2048 written per pass.
    left.setTotalSize (4 * queuedSamples);
    right.setTotalSize (4 * queuedSamples);
    Goniometer scope (&left, &right);
    scope.setSize (400, 400);

    float l[queuedSamples], r[queuedSamples];
    for (int i = 0; i < queuedSamples; ++i)
    {
        l[i] = 0.7f * std::sin (0.031f * (float)i);
        r[i] = 0.5f * std::sin (0.047f * (float)i + 0.3f);
    }

    juce::Image image (juce::Image::ARGB, scope.getWidth(), scope.getHeight(), true);
    double seconds = 0.0;
    for (auto _ : state)
    {
        // Refilled before the clock starts, so every paint has new samples and the writing is not
        // timed.
        left.write (l, queuedSamples);
        right.write (r, queuedSamples);
        const auto t0 = juce::Time::getHighResolutionTicks();
        {
            // The inner block destroys the graphics context before the second clock reading, so
            // its clean-up is timed too.
            juce::Graphics g (image);
            scope.paintEntireComponent (g, false);
        }
        seconds += juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - t0);
        benchmark::DoNotOptimize (image.getPixelAt (1, 1));
    }
    // A mean paint of 5 ms gives 5 / 50 = 0.1.
    state.counters["of_period"] = seconds / (double)state.iterations() / timerPeriod;
}
BENCHMARK (BM_StereoScopePaint)->Unit (benchmark::kMillisecond);
