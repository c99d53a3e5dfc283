// The stutter's measure viewer: one timer tick (the columns recorded in 50 ms drawn into the
// waveform image) in a 700 x 250 editor with a bar at 60 BPM, as a fraction of its 50 ms period
// ("of_period").
#include "EditorBench.h"

#include "effects/StutterUI.h"

static void BM_MeasureViewerTick (benchmark::State& state)
{
    glbench::Gui gui;
    CustomPlayHead head;
    auto p = glbench::preparedEffect<StutterProcessor> (head);
    const int bar = 176400; // 4 beats at 60 BPM, 44.1 kHz
    juce::Random random (1);
    juce::AudioBuffer<float> recorded (2, bar);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < bar; ++i)
            recorded.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);
    p->barOverview.refresh (recorded, 0, bar);
    p->shownBarLength = bar;

    StutterUI editor (p.get());
    editor.measureViewer.stopTimer();
    const int samplesPerTick = 44100 * StutterUI::MeasureViewer::timerPeriodMs / 1000;
    int writePosition = 0;
    glbench::timeAgainstPeriod (state, StutterUI::MeasureViewer::timerPeriodMs,
                                [&]
                                {
                                    writePosition = (writePosition + samplesPerTick) % bar;
                                    p->shownWritePosition = writePosition;
                                    editor.measureViewer.timerCallback();
                                    benchmark::DoNotOptimize (editor.measureViewer.getDrawnPosition());
                                });
}
BENCHMARK (BM_MeasureViewerTick)->Unit (benchmark::kMicrosecond);
