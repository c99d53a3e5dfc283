// A full repaint of the main editor (the frame, its toolbar with the metronome shown, the main
// interface and its output meter) into an image, with OpenGL off, as a fraction of the meters'
// 40 ms frame.
#include "app/frame/AP_Editor.h"
#include "app/main/GramoLuxProcessor.h"
#include "BenchSetUp.h"
#include "ui/LevelMeters.h"
#include "ui/style/Style.h"

#include <benchmark/benchmark.h>

static void BM_MainEditorFullRepaint (benchmark::State& state)
{
    StyleSheet sheet;
    juce::LookAndFeel::setDefaultLookAndFeel (&sheet);
    glbench::redirectWebService();
    gl::DeploymentSettings::set ("editorOpenGL", "0");
    auto shared = glbench::publishDeviceRate();
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        GramoLuxProcessor processor;
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        processor.autoLoadDefaultProgram = false;
        processor.isMainProcessor = true;
        std::unique_ptr<AP_Editor> editor (dynamic_cast<AP_Editor*> (processor.createEditor()));
        editor->layout.showMetronome();
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);

        double seconds = 0.0;
        for (auto _ : state)
        {
            const auto t0 = juce::Time::getHighResolutionTicks();
            juce::Graphics g (image);
            editor->paintEntireComponent (g, false);
            seconds += juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - t0);
        }
        state.counters["of_frame"] =
            seconds / (double)state.iterations() / (AudioLevelIndicator::timerPeriodMs / 1000.0);
    }
    juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
BENCHMARK (BM_MainEditorFullRepaint)->Unit (benchmark::kMillisecond);
