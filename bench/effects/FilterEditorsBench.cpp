// The filter editors' timer work, each as a fraction of its 50 ms timer period ("of_period").
#include "EditorBench.h"

#include "effects/BrickWallChart.h"
#include "effects/ParaEQControls.h"

using glbench::Gui;
using glbench::timeAgainstPeriod;

/** The AutoFilter chart's whole paint (response, spectrum view, glare, dot, bevel) at 313 x 297. */
static void BM_BrickWallChartPaint (benchmark::State& state)
{
    Gui gui;
    CustomPlayHead head;
    auto filter = glbench::preparedEffect<AutoFilterProcessor> (head);
    filter->createFilter (1, 1);
    BrickWallChart chart (filter.get());
    chart.setSize (313, 297);
    juce::Image image (juce::Image::ARGB, chart.getWidth(), chart.getHeight(), true);
    timeAgainstPeriod (state, BrickWallChart::timerPeriodMs,
                       [&]
                       {
                           juce::Graphics g (image);
                           chart.paintEntireComponent (g, false);
                           benchmark::DoNotOptimize (image.getPixelAt (1, 1));
                       });
}
BENCHMARK (BM_BrickWallChartPaint)->Unit (benchmark::kMicrosecond);

/** The Parametric EQ graph's curve update at 200 x 185 with all four bands on. */
static void BM_ParaEQGraphUpdate (benchmark::State& state)
{
    Gui gui;
    CustomPlayHead head;
    auto eq = glbench::preparedEffect<ParametricEQProcessor> (head);
    for (auto& band : eq->bands)
        band.getControlParameter (DynFilterProcessor::gainIndex)->setPlainValue (6.0f);
    ParaFreqGraph graph (eq.get());
    graph.setSize (200, 185);
    timeAgainstPeriod (state, ParaFreqGraph::timerPeriodMs,
                       [&]
                       {
                           graph.update();
                           benchmark::DoNotOptimize (graph.curve.getBounds());
                       });
}
BENCHMARK (BM_ParaEQGraphUpdate)->Unit (benchmark::kMicrosecond);
