// The spectrum view's timer work at the analyser's default resolution: one analysis and
// curve update plus one paint, reported as a fraction of the view's 100 ms period (goal
// below 0.1).
#include <benchmark/benchmark.h>

#include "modulation_processors/FFTGraphView.h"
#include "support/ProcessorHarness.h"
#include "style/Style.h"

namespace
{
constexpr double timerPeriod = FFTGraphView::timerPeriodMs / 1000.0;

struct Gui
{
    Gui() { juce::LookAndFeel::setDefaultLookAndFeel (&sheet); }
    ~Gui() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
    StyleSheet sheet;
};
} // namespace

/** A 300 x 300 view over an analyser at 16000 fed with a sine chord; each iteration feeds
    one block, then runs update and paint. */
static void BM_SpectrumViewUpdateAndPaint (benchmark::State& state)
{
    gltest::redirectWebService();
    Gui gui;
    gltest::ProcessorEnvironment environment;
    FFTProcessor analyser;
    environment.prepare (analyser);
    FFTGraphView view (&analyser);
    view.active = true;
    view.opacity = FFTGraphView::maximumOpacity;

    juce::AudioBuffer<float> block (2, gltest::blockSize);
    juce::MidiBuffer midi;
    long long position = 0;
    const auto feed = [&]
    {
        for (const auto hz : {220.0, 1000.0, 5000.0})
        {
            gltest::fillSine (block, hz, gltest::rate, 0.3f, position);
            analyser.processBlock (block, midi);
        }
        position += gltest::blockSize;
    };
    for (int i = 0; i < 40; ++i)
        feed();

    juce::Image image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
    double seconds = 0.0;
    for (auto _ : state)
    {
        feed();
        const auto t0 = juce::Time::getHighResolutionTicks();
        view.update();
        {
            juce::Graphics g (image);
            view.paintEntireComponent (g, false);
        }
        seconds += juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - t0);
        benchmark::DoNotOptimize (image.getPixelAt (1, 1));
    }
    state.counters["of_period"] = seconds / (double)state.iterations() / timerPeriod;
}
BENCHMARK (BM_SpectrumViewUpdateAndPaint)->Unit (benchmark::kMillisecond);
