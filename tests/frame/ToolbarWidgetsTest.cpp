/*
 * Tests the toolbar's widgets against the fixture's shared clock and a fake processor: tempo and
 * beat display, favourite slots, load meter and busy overlay. The tests set clock or processor
 * state, then drive a widget by hand through its click handler, its timer callback or a snapshot
 * that makes it paint. Painting is not passive here: it moves the meter's level and can hide the
 * overlay, so the number and order of snapshots matter. Results are read back from the clock, the
 * processor or the pixels.
 */
#include "FrameTestSupport.h"

#include "frame/CPU_Monitor.h"
#include "frame/MetronomeWidget.h"
#include "frame/NotificationScreen.h"
#include "frame/PresetQuickLaunch.h"

#include <cmath>

using frametest::FrameProcessor;

namespace
{
class ToolbarWidgetsTest : public frametest::FrameTest
{
protected:
    // Reads the tempo from the shared transport and not from the widget, so a check passes only if
    // the widget really wrote it there.
    double tempo() { return clock.shared->readPositionInfo().bpm; }
};

/** Pixels of the image whose alpha is not zero. */
int paintedPixels (const juce::Image& image)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += image.getPixelAt (x, y).getAlpha() != 0 ? 1 : 0;
    return n;
}
} // namespace

TEST_F (ToolbarWidgetsTest, TapsSetTheTempoFromTheirIntervalAndExpireAfterTwoSeconds)
{
    struct Case
    {
        double firstGapMs;  // from a first tap to a second, or to the expiry check
        double secondGapMs; // to the next tap after an expiry; 0 when the second tap ends it
        double expected;
        const char* name;
    };
    // The tempo is 60000 divided by the gap in milliseconds, kept within 20 to 300: 500 gives 120,
    // 100 gives 600 and so 300, 4000 gives 15 and so 20. The 4000 ms pair still counts although it
    // is longer than two seconds, because no timer callback runs between its taps.
    const Case cases[] = {
        {500.0, 0.0, 120.0, "500 ms"},
        {100.0, 0.0, 300.0, "100 ms: 600 clamped"},
        {4000.0, 0.0, 20.0, "4000 ms: 15 clamped"},
        {2001.0, 500.0, 120.0, "expired, then a new pair 500 ms apart"},
    };
    for (const auto& c : cases)
    {
        // Each case starts again from 100, a tempo that no case expects, so an unchanged tempo can
        // be told from a newly set one.
        clock.setTransport (100.0, 4, 0.0, false);
        MetronomeWidget widget;
        double now = 10000.0;
        // Replaces the widget's time source with a variable captured by reference. Advancing it
        // simulates the gaps without waiting.
        widget.milliseconds = [&] { return now; };

        widget.buttonClicked (&widget.tapButton);
        EXPECT_EQ (widget.tapButton.findColour (juce::TextButton::buttonColourId), juce::Colours::gold)
            << c.name;
        now += c.firstGapMs;
        // In the expiry case the timer callback drops the first tap after 2001 ms. The next tap
        // then starts a new pair and must leave the tempo at 100; only the tap 500 ms later sets
        // 120.
        if (c.secondGapMs > 0.0)
        {
            widget.timerCallback();
            widget.buttonClicked (&widget.tapButton);
            EXPECT_EQ (tempo(), 100.0) << c.name << ": the expired tap set nothing";
            now += c.secondGapMs;
        }
        widget.buttonClicked (&widget.tapButton);
        EXPECT_EQ (tempo(), c.expected) << c.name;
        // Gold marks a tap that waits for its partner, so the colour must be gone once the pair is
        // complete.
        EXPECT_NE (widget.tapButton.findColour (juce::TextButton::buttonColourId), juce::Colours::gold)
            << c.name;
    }
}

TEST_F (ToolbarWidgetsTest, TypedTempoIsClampedAndTheLabelFollowsTheMasterTempo)
{
    struct Case
    {
        const char* text;
        double expected;
    };
    MetronomeWidget widget;
    // Text without a number counts as 0 and is raised to the minimum of 20, as is an empty label.
    // The synchronous notification makes the widget react before the tempo is read.
    for (const auto& c : {Case{"abc", 20.0}, Case{"999", 300.0}, Case{"87.5", 87.5}, Case{"", 20.0}})
    {
        widget.tempoLabel.setText (c.text, juce::sendNotificationSync);
        EXPECT_EQ (tempo(), c.expected) << c.text;
    }

    // The tempo changes behind the widget's back, so the label catches up at the next timer
    // callback. It cuts the fraction off: 133.7 shows as 133, not 134.
    clock.setTransport (133.7, 4, 0.0, false);
    widget.timerCallback();
    EXPECT_EQ (widget.tempoLabel.getText(), "133");
}

TEST_F (ToolbarWidgetsTest, BeatDisplayFillsTheBarUpToTheCurrentBeat)
{
    struct Case
    {
        double bpm;
        int numerator;
        double ppq;
        int cells;
        const char* name;
    };
    // The count is the position within the bar, rounded down, plus one. At 6.5 in 4/4 the
    // remainder is 2.5, which fills 3 cells; at 7.9 in 3/4 it is 1.9, which fills 2; at 8.0 it is
    // 0, which fills 1.
    const Case cases[] = {
        {120.0, 4, 6.5, 3, "4/4 at 6.5"}, {120.0, 4, 3.99, 4, "last beat of the bar"},
        {120.0, 3, 7.9, 2, "3/4 at 7.9"}, {0.0, 4, 6.5, 0, "tempo 0: nothing"},
        {120.0, 4, 8.0, 1, "a new bar"},
    };
    for (const auto& c : cases)
    {
        auto info = gl::SharedTransport::defaultPositionInfo();
        info.bpm = c.bpm;
        info.timeSigNumerator = c.numerator;
        info.ppqPosition = c.ppq;
        EXPECT_EQ (MetronomeDisplay::filledCells (info), c.cells) << c.name;
    }

    clock.setTransport (120.0, 4, 6.5, true);
    MetronomeWidget widget;
    widget.setSize (130, 18);
    const auto image = gltest::saveSnapshot (widget, "metronome_4-4_at_6.5");
    EXPECT_TRUE (gltest::hasContent (image));
    // Display 95..127: cells of 8 pixels; the third is filled, the fourth is not.
    EXPECT_NE (image.getPixelAt (95 + 2 * 8 + 3, 9), image.getPixelAt (95 + 3 * 8 + 3, 9));
}

TEST_F (ToolbarWidgetsTest, QuickLaunchShowsAsManySlotsAsFit)
{
    struct Case
    {
        int width, slots;
    };
    FrameProcessor p;
    PresetQuickLaunch row (&p);
    // The expected counts fit one slot per 100 pixels, held between 4 and 10: 399 still gives 4,
    // 852 gives 8 and 2400 stays at 10.
    for (const auto& c :
         {Case{399, 4}, Case{400, 4}, Case{750, 7}, Case{852, 8}, Case{1500, 10}, Case{2400, 10}})
    {
        EXPECT_EQ (PresetQuickLaunch::visibleSlots (c.width), c.slots) << c.width;
        row.setSize (c.width, 35);
        // The slot width stays fractional and only the edges are cut to whole pixels, so
        // neighbours share an edge and no gap builds up. At width 399 it is 391 / 4 = 97.75: slot
        // 0 runs from 4 to 101 and slot 1 from 101 to 199.
        const double b = (c.width - 8) / (double)c.slots;
        for (int i = 0; i < 10; ++i)
        {
            EXPECT_EQ (row.getSlot (i).isVisible(), i < c.slots) << c.width << " slot " << i;
            if (i < c.slots)
            {
                EXPECT_EQ (row.getSlot (i).getBounds(), juce::Rectangle<int>::leftTopRightBottom (
                                                            (int)(4 + i * b), 4, (int)(4 + (i + 1) * b), 31))
                    << c.width << " slot " << i;
            }
        }
        EXPECT_EQ (row.getSlot (c.slots - 1).getRight(), c.width - 4)
            << c.width << ": the row ends at its margin";
    }
    gltest::saveSnapshot (row, "quick_launch_row");
}

TEST_F (ToolbarWidgetsTest, FavouriteSlotStoresSelectsAndClears)
{
    FrameProcessor p (frametest::presetTestName());
    p.addPresets ({"Alpha", "Beta"});
    // The slot stores whatever preset is current, so the test first makes sure that this is the
    // last one added.
    ASSERT_EQ (p.getProgramName (p.getCurrentProgram()), "Beta");

    // Held by a pointer so that it can be destroyed before a second button for the same slot is
    // built below.
    auto slot = std::make_unique<PresetQuickLaunch::PresetButton> (&p, 0);
    slot->setSize (150, 27);
    ASSERT_TRUE (slot->presetName.isEmpty());
    const auto unset = gltest::saveSnapshot (*slot, "favourite_slot_unset");

    slot->mouseDown (widgettest::mouseAt (*slot, {40, 10}, {40, 10}));
    EXPECT_EQ (slot->presetName, "Beta") << "an unset slot stores the current preset";
    EXPECT_EQ (p.getFavorite (0), "Beta");
    EXPECT_TRUE (gltest::differ (unset, gltest::saveSnapshot (*slot, "favourite_slot_set")));

    // Moves away from Beta first; otherwise the click on the set slot would have nothing to change
    // and would prove nothing. Loads finish later than the call, hence the waits.
    p.setCurrentProgram (0);
    ASSERT_TRUE (gltest::waitForLoad (p));
    ASSERT_EQ (p.getCurrentProgram(), 0);
    slot->mouseDown (widgettest::mouseAt (*slot, {40, 10}, {40, 10}));
    ASSERT_TRUE (gltest::waitForLoad (p));
    EXPECT_EQ (p.getProgramName (p.getCurrentProgram()), "Beta") << "a set slot selects its preset";

    // The click's position chooses the action: x = 140 in a slot 150 wide hits the x at its right
    // end, while x = 40 hits the name.
    slot->mouseDown (widgettest::mouseAt (*slot, {140, 10}, {140, 10}));
    EXPECT_TRUE (slot->presetName.isEmpty()) << "the x clears the slot";
    EXPECT_EQ (p.getFavorite (0), "Beta") << "clearing leaves the stored favourite";
    slot.reset();
    EXPECT_EQ (PresetQuickLaunch::PresetButton (&p, 0).presetName, "Beta") << "a new toolbar reads it again";
}

TEST_F (ToolbarWidgetsTest, CpuMeterJumpsUpAndFallsSmoothly)
{
    struct Case
    {
        float level, load, expected;
        const char* name;
    };
    // A higher load is taken over at once. A lower one is blended as 5 % load plus 95 % old level:
    // 0.005 + 0.855 = 0.86 in the second case, and 0.19 - 0.05 = 0.14 for the load of -1.
    const Case cases[] = {
        {0.0f, 0.9f, 0.9f, "a higher load shows at once"},
        {0.9f, 0.1f, 0.05f * 0.1f + 0.95f * 0.9f, "a lower load decays"},
        {0.5f, 1.5f, 1.0f, "limited to 1"},
        {0.2f, -1.0f, 0.95f * 0.2f - 0.05f, "a negative load decays"},
    };
    for (const auto& c : cases)
        EXPECT_NEAR (CPU_Monitor::nextLevel (c.level, c.load), c.expected, 1e-6f) << c.name;

    FrameProcessor p;
    CPU_Monitor meter (&p);
    meter.setSize (50, 18);
    p.cpuLoad = 0.9f;
    // Taking the snapshot paints the meter, and painting is what advances its level. One snapshot
    // is one step, so the next one must land on exactly 0.86.
    gltest::saveSnapshot (meter, "cpu_meter_90");
    EXPECT_NEAR (meter.getLevel(), 0.9f, 1e-6f);
    p.cpuLoad = 0.1f;
    gltest::saveSnapshot (meter, "cpu_meter_decaying");
    EXPECT_NEAR (meter.getLevel(), 0.86f, 1e-6f);
    // A light load shows its percentage: bright pixels in the middle of the dark meter.
    CPU_Monitor light (&p);
    // A second meter is used because the first would still stand at about 0.86 and hide a load of
    // 3 %.
    light.setSize (50, 18);
    p.cpuLoad = 0.03f;
    const auto image = gltest::saveSnapshot (light, "cpu_meter_light");
    float brightest = 0.0f;
    for (int y = 4; y < 14; ++y)
        for (int x = 15; x < 35; ++x)
            brightest = juce::jmax (brightest, image.getPixelAt (x, y).getBrightness());
    EXPECT_GT (brightest, 0.6f) << "the percentage of a 3 % load can be read";

    // The other meter's snapshot did not touch this one, so its level is still 0.86 and must stay
    // there. Had the NaN entered the blend, later levels would be NaN too.
    p.cpuLoad = NAN;
    gltest::saveSnapshot (meter, "cpu_meter_nan");
    EXPECT_NEAR (meter.getLevel(), 0.86f, 1e-6f) << "a load that is no number changes nothing";
}

TEST_F (ToolbarWidgetsTest, BusyOverlayShowsWhileLoadingAndDrawsNothingForADeletedProcessor)
{
    struct Case
    {
        double progress;
        float width;
    };
    // The width grows from 18 to 116, so half way is 18 + 49 = 67. A negative progress is drawn
    // like 0.
    for (const auto& c : {Case{0.0, 18.0f}, Case{1.0, 116.0f}, Case{0.5, 67.0f}, Case{-1.0, 18.0f}})
        EXPECT_FLOAT_EQ (NotificationScreen::progressWidth (c.progress), c.width) << c.progress;

    // Owned by a pointer so that the processor can be destroyed while the overlay still exists.
    auto p = std::make_unique<FrameProcessor>();
    juce::Component parent;
    parent.setSize (400, 200);
    NotificationScreen overlay (p.get());
    parent.addChildComponent (overlay);
    overlay.setSize (10, 10);
    EXPECT_EQ (overlay.getBounds(), parent.getLocalBounds()) << "the overlay takes its parent's size";

    overlay.timerCallback();
    EXPECT_FALSE (overlay.isVisible()) << "nothing to show";
    p->loading = true;
    // Each timer callback moves the animation on by one, and it wraps after four steps.
    for (int step : {1, 2, 3, 0})
    {
        overlay.timerCallback();
        EXPECT_EQ (overlay.getStep(), step);
    }
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_GT (paintedPixels (gltest::saveSnapshot (overlay, "busy_overlay_loading")), 0);

    p->apiAdaptor.downloader.isTransferring = true;
    p->apiAdaptor.downloader.progress = 0.5;
    gltest::saveSnapshot (overlay, "busy_overlay_downloading");
    p->apiAdaptor.downloader.isTransferring = false;

    // No timer callback runs between the end of the load and the check; the snapshot alone makes
    // the overlay hide.
    p->loading = false;
    gltest::saveSnapshot (overlay, "busy_overlay_done");
    EXPECT_FALSE (overlay.isVisible()) << "it hides itself once the load has ended";

    p.reset();
    // Shown by force, since a hidden overlay would leave the check below without meaning.
    overlay.setVisible (true);
    overlay.timerCallback();
    EXPECT_EQ (paintedPixels (gltest::saveSnapshot (overlay, "busy_overlay_deleted_processor")), 0);
}

TEST_F (ToolbarWidgetsTest, BusyOverlayRepaintsWholeWhenShownThenOnlyWhatItsStepsChange)
{
    FrameProcessor p;
    auto& downloader = p.apiAdaptor.downloader;
    struct Case
    {
        std::function<void()> change;
        const char* name;
    };
    // The changes run in this order and each builds on the state left by the one before. Together
    // they take the overlay through its loading, downloading and uploading displays.
    const Case changes[] = {
        {[] {}, "the next step"},
        {[&] { downloader.isTransferring = true; }, "a download starts"},
        {[&] { downloader.progress = 1.0; }, "the download ends"},
        {[&] { downloader.isTransferring = false; }, "back to loading"},
        {[&]
         {
             p.apiAdaptor.isBusy = true;
             downloader.isTransferring = false;
         },
         "uploading"},
    };
    for (const auto size :
         {juce::Point<int> (868, 330), juce::Point<int> (300, 120), juce::Point<int> (60, 40)})
    {
        const auto sizeName = juce::String (size.x) + " x " + juce::String (size.y);
        // The last change of the previous size leaves the processor busy and the progress at 1, so
        // all four values are reset.
        p.loading = true;
        downloader.isTransferring = false;
        downloader.progress = 0.0;
        p.apiAdaptor.isBusy = false;
        juce::Component parent;
        parent.setSize (size.x, size.y);
        parent.setVisible (true);
        auto& recorder = gltest::RepaintRecorder::install (parent);
        NotificationScreen overlay (&p);
        parent.addChildComponent (overlay);
        overlay.setSize (10, 10);

        // Drops the repaints caused by adding and resizing the overlay, so that only those of the
        // timer callback are judged.
        recorder.dirty.clear();
        overlay.timerCallback();
        EXPECT_TRUE (recorder.dirty.containsRectangle (parent.getLocalBounds()))
            << sizeName << ": shown whole";

        // Read once per size: the same area must cover every change below, whichever display is
        // shown.
        const auto area = overlay.changingArea();
        for (const auto& c : changes)
        {
            const auto before = overlay.createComponentSnapshot (overlay.getLocalBounds());
            c.change();
            recorder.dirty.clear();
            overlay.timerCallback();
            // Bounds equal to the area plus a single rectangle mean that exactly this area was
            // repainted. Bounds alone would also accept scattered pieces.
            EXPECT_EQ (recorder.dirty.getBounds(), area) << sizeName << ", " << c.name;
            EXPECT_EQ (recorder.dirty.getNumRectangles(), 1) << sizeName << ", " << c.name;
            const auto after = overlay.createComponentSnapshot (overlay.getLocalBounds());
            // Compares full renderings from before and after the step. A pixel that differs
            // outside the repainted area would stay stale on screen.
            bool changed = false, changedOutside = false;
            for (int y = 0; y < size.y; ++y)
                for (int x = 0; x < size.x; ++x)
                    if (before.getPixelAt (x, y) != after.getPixelAt (x, y))
                        (area.contains (x, y) ? changed : changedOutside) = true;
            if (size.x == 868) // smaller boxes shorten their texts to the same ellipsis
            {
                EXPECT_TRUE (changed) << sizeName << ", " << c.name;
            }
            EXPECT_FALSE (changedOutside)
                << sizeName << ", " << c.name << ": a change outside " << area.toString();
        }
    }
}
