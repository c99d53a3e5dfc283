#include <benchmark/benchmark.h>

#include "modulation_ui/AutomationControl.h"
#include "modulation_ui/WaveGeneratorGraph.h"
#include "style/Style.h"

namespace
{
/** The wave view's repaint period, seconds. */
constexpr double timerPeriod = WaveGeneratorGraph::timerPeriodMs / 1000.0;

/** The program's look-and-feel for one benchmark (the bench main holds JUCE's GUI; a
    function-local static would outlive it). */
struct Gui
{
    Gui() { juce::LookAndFeel::setDefaultLookAndFeel (&sheet); }
    ~Gui() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
    StyleSheet sheet;
};

/** Queues 512 values of a full-scale sine. */
void queueValues (WaveGenerator& generator)
{
    float values[512];
    for (int i = 0; i < 512; ++i)
        values[i] = (float)std::sin (juce::MathConstants<double>::twoPi * i / 128.0);
    generator.displayQueue.write (values, 512);
}

/** Times paints of component into an image of its size, each after 512 new values; reports
    the mean paint as a fraction of the timer period ("of_period"). */
void timePaints (benchmark::State& state, juce::Component& component, WaveGenerator& generator)
{
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    double seconds = 0.0;
    for (auto _ : state)
    {
        queueValues (generator);
        const auto t0 = juce::Time::getHighResolutionTicks();
        {
            juce::Graphics g (image);
            component.paintEntireComponent (g, false);
        }
        seconds += juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - t0);
        benchmark::DoNotOptimize (image.getPixelAt (1, 1));
    }
    state.counters["of_period"] = seconds / (double)state.iterations() / timerPeriod;
}
} // namespace

/** The wave view at 300 x 100 drawing 512 new values per paint. */
static void BM_WaveViewPaint (benchmark::State& state)
{
    Gui gui;
    WaveGenerator generator;
    generator.displayQueue.setTotalSize (1024);
    MidiParam x ("X", {0.0f, 1.0f}), y ("Y", {0.0f, 1.0f});
    WaveGeneratorGraph graph (&generator);
    graph.horizontalParam = &x;
    graph.verticalParam = &y;
    graph.setSize (300, 100);
    timePaints (state, graph, generator);
}
BENCHMARK (BM_WaveViewPaint)->Unit (benchmark::kMicrosecond);

/** The whole automation panel at 420 x 220 with its wave view tracing. */
static void BM_AutomationPanelPaint (benchmark::State& state)
{
    Gui gui;
    WaveGenerator generator;
    generator.displayQueue.setTotalSize (1024);
    AutomationControl panel;
    panel.graph.generator = &generator;
    panel.graph.horizontalParam = &panel.freq;
    panel.graph.verticalParam = &panel.range;
    timePaints (state, panel, generator);
}
BENCHMARK (BM_AutomationPanelPaint)->Unit (benchmark::kMicrosecond);
