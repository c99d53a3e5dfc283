// A full repaint of the main editor (the frame, its toolbar with the metronome shown, the main
// interface with its deck and player cells and its output meter) into an image, with OpenGL
// off and the panels and the play head installed as the application installs them, once the
// cells' creation flashes have faded, as a fraction of the meters' 40 ms frame.
#include "frame/AP_Editor.h"
#include "app_main/GramoLuxProcessor.h"
#include "core/CustomPlayHead.h"
#include "BenchSetUp.h"
#include "panels/PanelFactories.h"
#include "ui/LevelMeters.h"
#include "style/Style.h"

#include <benchmark/benchmark.h>

static void BM_MainEditorFullRepaint (benchmark::State& state)
{
    StyleSheet sheet;
    juce::LookAndFeel::setDefaultLookAndFeel (&sheet);
    glbench::redirectWebService();
    gl::DeploymentSettings::set ("editorOpenGL", "0");
    gl::panels::install();
    auto shared = glbench::publishDeviceRate();
    glbench::startTransport (*shared);
    {
        CustomPlayHead playHead;
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        GramoLuxProcessor processor;
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        processor.autoLoadDefaultProgram = false;
        processor.isMainProcessor = true;
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (glbench::rate, glbench::blockSize);
        std::unique_ptr<AP_Editor> editor (dynamic_cast<AP_Editor*> (processor.createEditor()));
        editor->layout.showMetronome();
        // Measured as a user sees it: after the cells' creation flashes have faded (about 2 s).
        juce::MessageManager::getInstance()->runDispatchLoopUntil (3000);
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        {
            // The first paint also fills the cached layers, which later paints only copy.
            juce::Graphics g (image);
            editor->paintEntireComponent (g, false);
        }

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
