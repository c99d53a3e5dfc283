// The stutter's measure viewer: one timer tick (the columns recorded in 50 ms drawn into the
// waveform image) in a 700 x 250 editor; the glitch machine's stutter viewer: one whole paint in
// a 700 x 300 editor. Both with a bar at 60 BPM, as fractions of their timer periods
// ("of_period").
#include "EditorBench.h"

#include "effects/GlitchMachineUI.h"
#include "effects/StutterUI.h"

namespace
{
constexpr int barAt60Bpm = 176400; // 4 beats at 60 BPM, 44.1 kHz

/** A bar of noise as the audio thread would have published it into overview. */
void publishNoiseBar (BarOverview& overview)
{
    juce::Random random (1);
    juce::AudioBuffer<float> recorded (2, barAt60Bpm);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < barAt60Bpm; ++i)
            recorded.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);
    overview.refresh (recorded, 0, barAt60Bpm);
}
} // namespace

static void BM_MeasureViewerTick (benchmark::State& state)
{
    glbench::Gui gui;
    CustomPlayHead head;
    auto p = glbench::preparedEffect<StutterProcessor> (head);
    const int bar = barAt60Bpm;
    publishNoiseBar (p->barOverview);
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

static void BM_StutterViewerPaint (benchmark::State& state)
{
    glbench::Gui gui;
    CustomPlayHead head;
    const auto shared = glbench::publishDeviceRate();
    auto position = gl::SharedTransport::defaultPositionInfo();
    position.bpm = 60.0;
    position.isPlaying = true;
    shared->writePositionInfo (position);
    auto p = glbench::preparedEffect<GlitchProcessor> (head);
    publishNoiseBar (p->barOverview);
    p->shownBarLength = barAt60Bpm;
    p->sliceStart = barAt60Bpm / 4;
    p->sliceEnd = barAt60Bpm / 2;

    GlitchMachineUI editor (p.get());
    auto& viewer = editor.viewer;
    viewer.stopTimer();
    juce::Image image (juce::Image::ARGB, viewer.getWidth(), viewer.getHeight(), true);
    int readPosition = 0;
    glbench::timeAgainstPeriod (state, StutterViewer::timerPeriodMs,
                                [&]
                                {
                                    readPosition = (readPosition + 4410) % barAt60Bpm;
                                    p->readPosition = readPosition;
                                    juce::Graphics g (image);
                                    viewer.paintEntireComponent (g, false);
                                    benchmark::DoNotOptimize (image.getPixelAt (1, 1));
                                });
}
BENCHMARK (BM_StutterViewerPaint)->Unit (benchmark::kMicrosecond);
