#include <benchmark/benchmark.h>

#include "frame/CPU_Monitor.h"
#include "frame/FrameConstants.h"
#include "frame/MetronomeWidget.h"
#include "frame/NotificationScreen.h"
#include "frame/PresetQuickLaunch.h"
#include "BenchSetUp.h"
#include "support/RepaintRecorder.h"
#include "style/Style.h"

#include <functional>
#include <memory>
#include <vector>

namespace
{
/** The program's look-and-feel for one benchmark, with the web service pointed nowhere. */
struct Gui
{
    Gui()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&sheet);
        glbench::redirectWebService();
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

    /** Ten programs, "Preset 0" to "Preset 9", without preset files. */
    int getNumPrograms() override { return gl::frame::numFavoriteSlots; }
    int getCurrentProgram() override { return current; }
    void setCurrentProgram (int index) override { current = index; }
    const juce::String getProgramName (int index) override { return "Preset " + juce::String (index); }

    int current = 0;
};

/** One widget in a host of its own, as the toolbar holds it, and how many times a second its
    timers run. A tick changes what the widget shows and runs its timers; what they ask to
    repaint is then painted, as a window would. */
struct Painted
{
    Painted (juce::Component& widget, int width, int height, int ticksPerSecond,
             std::function<void()> tickToRun, std::function<void()> startOfSecond = {})
        : ticks (ticksPerSecond), tick (std::move (tickToRun)), start (std::move (startOfSecond)),
          image (juce::Image::ARGB, width, height, true)
    {
        host.setSize (width, height);
        host.addAndMakeVisible (widget);
        host.setVisible (true);
        recorder = &gltest::RepaintRecorder::install (host);
    }

    /** Runs one second of ticks and paints; returns the seconds it took. */
    double second()
    {
        if (start)
            start();
        recorder->dirty.clear();
        const auto t0 = juce::Time::getHighResolutionTicks();
        for (int i = 0; i < ticks; ++i)
        {
            tick();
            if (recorder->dirty.isEmpty())
                continue;
            juce::Graphics g (image);
            g.reduceClipRegion (recorder->dirty);
            recorder->dirty.clear();
            host.paintEntireComponent (g, false);
        }
        return juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - t0);
    }

    juce::Component host;
    gltest::RepaintRecorder* recorder = nullptr;
    int ticks;
    std::function<void()> tick, start;
    juce::Image image;
};
} // namespace

/** One second of the toolbar's widgets at their timer rates, each painting what it asks to
    repaint: the metronome with its beat display every 50 ms (a new tempo and beat at every
    tick), the CPU meter and the busy overlay every 100 ms (the overlay shown anew at the start
    of the second, over an 868 x 330 toolbar), and the ten favourite slots at their listener
    poll rate (every 50 ms, each told of a processor change at every poll, and once a second
    a new current preset, which turns one slot's highlight off and another's on). "of_core" is
    the time over that second. Argument 0 runs them all; 1 to 4 the metronome, the meter, the
    overlay or the slots alone. */
static void BM_ToolbarWidgetsPerSecond (benchmark::State& state)
{
    Gui gui;
    BenchProcessor processor;
    processor.cpuLoad = 0.4f;
    processor.loading = true;
    juce::SharedResourcePointer<MySharedData> shared;

    MetronomeWidget metronome;
    metronome.setSize (130, 18);
    CPU_Monitor meter (&processor);
    meter.setSize (50, 18);
    NotificationScreen overlay (&processor);
    PresetQuickLaunch row (&processor);
    row.setSize (860, 35);
    for (juce::Timer* t :
         std::initializer_list<juce::Timer*>{&metronome, &metronome.display, &meter, &overlay})
        t->stopTimer();
    for (int i = 0; i < gl::frame::numFavoriteSlots; ++i)
        row.getSlot (i).stopTimer();

    int beat = 0;
    const auto metronomeTick = [&]
    {
        auto info = gl::SharedTransport::defaultPositionInfo();
        info.bpm = 120.0 + (double)(beat % 2);
        info.ppqPosition = (double)(beat++ % 4);
        shared->writePositionInfo (info);
        metronome.timerCallback();
        metronome.display.timerCallback();
    };
    for (int i = 0; i < gl::frame::numFavoriteSlots; ++i)
        row.getSlot (i).presetName = processor.getProgramName (i);
    int poll = 0;
    const auto slotsTick = [&]
    {
        if (poll++ % (1000 / gl::frame::listenerPollMs) == 0)
            processor.setCurrentProgram ((processor.getCurrentProgram() + 1) % gl::frame::numFavoriteSlots);
        for (int i = 0; i < gl::frame::numFavoriteSlots; ++i)
        {
            row.getSlot (i).audioProcessorChanged (&processor, juce::AudioProcessorListener::ChangeDetails{});
            row.getSlot (i).timerCallback();
        }
    };

    std::vector<std::unique_ptr<Painted>> widgets;
    widgets.push_back (
        std::make_unique<Painted> (metronome, 130, 18, 1000 / gl::frame::metronomeTimerMs, metronomeTick));
    widgets.push_back (std::make_unique<Painted> (meter, 50, 18, 1000 / gl::frame::cpuMeterTimerMs,
                                                  [&] { meter.timerCallback(); }));
    widgets.push_back (std::make_unique<Painted> (
        overlay, 868, 330, 1000 / gl::frame::overlayTimerMs, [&] { overlay.timerCallback(); },
        [&] { overlay.setVisible (false); }));
    overlay.setSize (10, 10);
    widgets.push_back (std::make_unique<Painted> (row, 860, 35, 1000 / gl::frame::listenerPollMs, slotsTick));

    // Argument 0: all widgets; 1 to 4: the metronome, the meter, the overlay or the slots alone.
    if (const int only = (int)state.range (0); only > 0)
    {
        auto chosen = std::move (widgets[(size_t)juce::jmin (only, 4) - 1]);
        widgets.clear();
        widgets.push_back (std::move (chosen));
    }

    double seconds = 0.0;
    for (auto _ : state)
        for (auto& w : widgets)
            seconds += w->second();
    state.counters["of_core"] = seconds / (double)state.iterations();
    processor.loading = false;
}
BENCHMARK (BM_ToolbarWidgetsPerSecond)->DenseRange (0, 4)->Unit (benchmark::kMillisecond);
