// The filter and dynamics editors' timer work and paints, each as a fraction of its timer period
// ("of_period").
#include "EditorBench.h"

#include "effects/BrickWallChart.h"
#include "effects/DynamicsCurveGraph.h"
#include "effects/ParaEQControls.h"
#include "effects/RingModUI.h"

#include <array>
#include <cmath>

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

/** The compressor's curve graph's whole paint (curve, trail, gain bar, labels, frame) at 225 x 150,
    its size in the compressor's editor, with the operating point moving. */
static void BM_DynamicsCurveGraphPaint (benchmark::State& state)
{
    Gui gui;
    CustomPlayHead head;
    auto compressor = glbench::preparedEffect<CompressorProcessor> (head);
    compressor->getControlParameter (CompressorProcessor::thresholdIndex)->setPlainValue (-30.0f);
    DynamicsCurveGraph graph (compressor.get());
    graph.setSize (225, 150);
    juce::Image image (juce::Image::ARGB, graph.getWidth(), graph.getHeight(), true);
    float level = 0.0f;
    timeAgainstPeriod (state, DynamicsCurveGraph::timerPeriodMs,
                       [&]
                       {
                           level = level > 1.0f ? 0.01f : level + 0.01f;
                           compressor->averageInputRms = level;
                           compressor->reducedRms = 0.5f * level;
                           compressor->lastGain = 1.0f - 0.5f * level;
                           juce::Graphics g (image);
                           graph.paintEntireComponent (g, false);
                           benchmark::DoNotOptimize (image.getPixelAt (1, 1));
                       });
}
BENCHMARK (BM_DynamicsCurveGraphPaint)->Unit (benchmark::kMicrosecond);

/** The ring modulator's circle scope's whole paint in a 620 x 400 editor (the scope 413 x 387),
    with 300 values queued before each paint. */
static void BM_CircleScopePaint (benchmark::State& state)
{
    Gui gui;
    CustomPlayHead head;
    auto ringMod = glbench::preparedEffect<RingModProcessor> (head);
    RingModUI editor (ringMod.get());
    editor.setSize (620, 400);
    auto& scope = editor.circleScope;
    scope.stopTimer();
    juce::Image image (juce::Image::ARGB, scope.getWidth(), scope.getHeight(), true);
    std::array<float, 300> values{};
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = 0.8f * (float)std::sin (0.05 * (double)i);
    timeAgainstPeriod (state, CircleScope::timerPeriodMs,
                       [&]
                       {
                           ringMod->scopeQueue.write (values.data(), (int)values.size());
                           juce::Graphics g (image);
                           scope.paintEntireComponent (g, false);
                           benchmark::DoNotOptimize (image.getPixelAt (1, 1));
                       });
}
BENCHMARK (BM_CircleScopePaint)->Unit (benchmark::kMicrosecond);
