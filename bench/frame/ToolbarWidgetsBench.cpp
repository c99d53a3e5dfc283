#include <benchmark/benchmark.h>

#include "app/frame/CPU_Monitor.h"
#include "app/frame/FrameConstants.h"
#include "app/frame/MetronomeWidget.h"
#include "app/frame/NotificationScreen.h"
#include "app/frame/PresetQuickLaunch.h"
#include "globals/DeploymentSettings.h"
#include "online/OnlineSettings.h"
#include "ui/style/Style.h"

namespace
{
/** The program's look-and-feel for one benchmark, with the web service pointed nowhere. */
struct Gui
{
    Gui()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&sheet);
        for (auto* key : {gl::online::settingKeys::webService, gl::online::settingKeys::store,
                          gl::online::settingKeys::webSite})
            gl::DeploymentSettings::set (key, "http://127.0.0.1:9/");
    }
    ~Gui() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
    StyleSheet sheet;
};

class BenchProcessor : public InternalPlugin
{
public:
    BenchProcessor() : InternalPlugin (stereoInOut())
    {
        autoLoadDefaultProgram = false;
        initParams();
    }
    const juce::String getName() const override { return "Toolbar Bench"; }
    void prepareToPlay_internal (double, int) override {}
    void processBlock_internal (juce::AudioBuffer<float>&, juce::MidiBuffer&) noexcept override {}
    juce::Component* createNativeUI() override { return new juce::Component(); }
};

/** One widget and how many times a second its timer repaints it. */
struct Painted
{
    juce::Component* component;
    int paintsPerSecond;
    juce::Image image;
};

double paintSecond (std::vector<Painted>& widgets)
{
    const auto t0 = juce::Time::getHighResolutionTicks();
    for (auto& w : widgets)
        for (int i = 0; i < w.paintsPerSecond; ++i)
        {
            juce::Graphics g (w.image);
            w.component->paintEntireComponent (g, false);
        }
    return juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - t0);
}
} // namespace

/** One second of the toolbar's widget paints: the metronome with its beat display every 50 ms,
    the CPU meter and the busy overlay every 100 ms, and the ten favourite slots at their
    listener poll rate (every 50 ms, the most they repaint). "of_core" is the paint time over
    that second. Argument 0 paints them all; 1 to 4 the metronome, the meter, the overlay or the
    slots alone. */
static void BM_ToolbarWidgetsPerSecond (benchmark::State& state)
{
    Gui gui;
    BenchProcessor processor;
    processor.cpuLoad = 0.4f;
    processor.loading = true;

    MetronomeWidget metronome;
    metronome.setSize (130, 18);
    CPU_Monitor meter (&processor);
    meter.setSize (50, 18);
    juce::Component bar;
    bar.setSize (868, 330);
    NotificationScreen overlay (&processor);
    bar.addChildComponent (overlay);
    overlay.setSize (10, 10);
    overlay.setVisible (true);
    PresetQuickLaunch row (&processor);
    row.setSize (860, 35);

    const auto image = [] (juce::Component& c)
    {
        return juce::Image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()),
                            true);
    };
    std::vector<Painted> widgets{
        {&metronome, 1000 / gl::frame::metronomeTimerMs, image (metronome)},
        {&meter, 1000 / gl::frame::cpuMeterTimerMs, image (meter)},
        {&overlay, 1000 / gl::frame::overlayTimerMs, image (overlay)},
    };
    for (int i = 0; i < gl::frame::numFavoriteSlots; ++i)
        widgets.push_back ({&row.getSlot (i), 1000 / gl::frame::listenerPollMs, image (row.getSlot (i))});

    // Argument 0: all widgets; 1 to 4: the metronome, the meter, the overlay or the slots alone.
    if (const int only = (int)state.range (0); only > 0)
    {
        const auto first = widgets.begin() + juce::jmin (only - 1, 3);
        const auto last = only == 4 ? widgets.end() : first + 1;
        widgets = std::vector<Painted> (first, last);
    }

    double seconds = 0.0;
    for (auto _ : state)
        seconds += paintSecond (widgets);
    state.counters["of_core"] = seconds / (double)state.iterations();
    processor.loading = false;
}
BENCHMARK (BM_ToolbarWidgetsPerSecond)->DenseRange (0, 4)->Unit (benchmark::kMillisecond);
