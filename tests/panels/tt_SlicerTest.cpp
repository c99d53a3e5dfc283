/*
 * Tests the slicer panel and its LoopWaveform, which draws a kept copy of the deck's level array.
 * Painting does the work: it reads the transport position, and when the bar has changed and
 * slicing is off, it has the deck refill levelArray and copies that into snapshot. The tests
 * therefore move the clock, paint, and compare the two arrays. Others check the layout, sample
 * pixels of hand-filled snapshots, press a slice button and build the panel through the effects
 * host's factory.
 */
#include "panels/tt_Slicer.h"

#include "panels/PanelFactories.h"
#include "sampler/SamplePlayer.h"
#include "support/PeerMouse.h"
#include "support/Snapshot.h"
#include "turntable/TurntableEffectsHost.h"
#include "turntable/TurntableRig.h"
#include "style/StyleSheetProvider.h"

#include <limits>

using namespace gltest;

namespace
{
class tt_SlicerTest : public TurntableRig
{
protected:
    void SetUp() override
    {
        TurntableRig::SetUp();
        StyleSheetProvider::install();
    }

    /** Player 0 looping on deck 0 with a varying clip and its level cache built, so that the
        deck's level array has a shape. */
    void startShapedLoop()
    {
        // The clip is overwritten with a staircase of 2000-sample steps from 0 to 0.8 that repeats
        // every 10000 samples; sample 6500, for instance, gets 3 * 0.2 = 0.6. The cache is built
        // after the writing so that it reflects these values, and the blocks then let the deck
        // play them.
        auto& p = startLinkedLoop (0, 0);
        auto& buffer = p.clip->buffer;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, (float)((i / 2000) % 5) * 0.2f);
        p.clip->buildCachedArray (256.0f);
        runBlocks (4);
    }

    /** Paints w, as its timer's repaint would. */
    static juce::Image paint (LoopWaveform& w) { return w.createComponentSnapshot (w.getLocalBounds()); }

    void moveTransport (double ppq, int beatsPerBar = 4)
    {
        clock.setTransport (120.0, beatsPerBar, ppq, true);
    }
};
} // namespace

TEST_F (tt_SlicerTest, LaysOutTheButtonRowTheWaveformAndTheKnobs)
{
    tt_Slicer slicer (&deck (1));
    EXPECT_EQ (slicer.getName(), "Slicer");
    EXPECT_EQ (slicer.getComponentID(), "Slicer1");
    EXPECT_EQ (slicer.getTooltip(), "Slicer \nJump between points in the last measure");
    // The origin is removed because the size alone is under test.
    EXPECT_EQ (slicer.getBounds().withZeroOrigin(), juce::Rectangle<int> (350, 200));
    EXPECT_EQ (slicer.stutterKnob->getName(), "Stutter");
    EXPECT_EQ (slicer.stutterKnob->param, &deck (1).parameter (Turntable::sliceLengthIndex));
    EXPECT_EQ (slicer.pitchKnob->getName(), "Pitch");
    EXPECT_EQ (slicer.pitchKnob->param, &deck (1).parameter (Turntable::playSpeedIndex));
    ASSERT_EQ (slicer.sliceButtons.size(), 8);
    EXPECT_TRUE (slicer.waveform->isOpaque());

    struct Case
    {
        int w, h;
        juce::Rectangle<int> firstButton, lastButton, waveform, stutter, pitch;
        const char* name;
    };
    // Buttons are an eighth of the width, rounded down: 350 / 8 = 43, so the last starts at 7 * 43
    // = 301 and 6 pixels stay free on the right. The button row and the waveform keep their
    // heights of 22 and 55 even in a smaller panel, which puts the knobs at y 77. A knob's side is
    // the smaller of the height left and half the width: 200 - 77 = 123 in the first case, 250 / 2
    // = 125 in the third.
    const Case cases[] = {
        {350,
         200,
         {0, 0, 43, 22},
         {301, 0, 43, 22},
         {0, 22, 350, 55},
         {0, 77, 123, 123},
         {123, 77, 123, 123},
         "350 x 200"},
        {160,
         120,
         {0, 0, 20, 22},
         {140, 0, 20, 22},
         {0, 22, 160, 55},
         {0, 77, 43, 43},
         {43, 77, 43, 43},
         "160 x 120"},
        {250,
         300,
         {0, 0, 31, 22},
         {217, 0, 31, 22},
         {0, 22, 250, 55},
         {0, 77, 125, 125},
         {125, 77, 125, 125},
         "250 x 300: the knobs keep to the width"},
        // A labelled knob keeps 14 pixels for its label.
        {7, 30, {0, 0, 0, 22}, {0, 0, 0, 22}, {0, 22, 7, 55}, {0, 77, 0, 14}, {0, 77, 0, 14}, "7 x 30"},
        {0, 0, {0, 0, 0, 22}, {0, 0, 0, 22}, {0, 22, 0, 55}, {0, 77, 0, 14}, {0, 77, 0, 14}, "0 x 0"},
    };
    for (const auto& c : cases)
    {
        slicer.setSize (c.w, c.h);
        EXPECT_EQ (slicer.sliceButtons[0]->getBounds(), c.firstButton) << c.name;
        EXPECT_EQ (slicer.sliceButtons[7]->getBounds(), c.lastButton) << c.name;
        EXPECT_EQ (slicer.waveform->getBounds(), c.waveform) << c.name;
        EXPECT_EQ (slicer.stutterKnob->getBounds(), c.stutter) << c.name;
        EXPECT_EQ (slicer.pitchKnob->getBounds(), c.pitch) << c.name;
    }
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (slicer.sliceButtons[i]->param, &deck (1).parameter (Turntable::firstSliceIndex + i)) << i;
        EXPECT_EQ (slicer.sliceButtons[i]->connectedEdges, 3) << i;
    }
    EXPECT_TRUE (slicer.overlapSlider->getBounds().isEmpty()) << "the overlap slider is never laid out";
    slicer.setSize (350, 200);
    EXPECT_TRUE (hasContent (saveSnapshot (slicer, "slicer-no-snapshot")));
}

TEST_F (tt_SlicerTest, TheSnapshotIsRenewedAtABarChangeOnlyWhileSlicingIsOff)
{
    startShapedLoop();
    tt_Slicer slicer (&deck (0));
    auto& waveform = *slicer.waveform;
    auto& trigger = deck (0).parameter (Turntable::sliceTriggerIndex);
    // A refill gives the array two values per pixel of width, so finding these three afterwards
    // proves that painting left the deck's array alone.
    const auto marker = [this] { deck (0).levelArray = {9.0f, 9.0f, 9.0f}; };

    moveTransport (2.0);
    marker();
    paint (waveform);
    EXPECT_TRUE (waveform.snapshot.isEmpty()) << "no snapshot before the first bar change";

    struct Case
    {
        double ppq;
        int beatsPerBar;
        float trigger;
        int bar;
        bool renewed;
        const char* name;
    };
    // The bar is ppq / beatsPerBar cut toward zero: 13.0 / 4 gives 3, and -5.0 / 4 gives -1, not
    // -2. The cases run in order on one waveform. While slicing is on, lastBar stays at 1 although
    // the transport reaches bar 3; if it moved along, the case at 14.0 would see no change and
    // keep the old snapshot. A position that is not a number leaves bar and snapshot as they were.
    const Case cases[] = {
        {4.5, 4, 0.0f, 1, true, "bar 1: first snapshot"},
        {6.0, 4, 0.0f, 1, false, "the same bar"},
        {8.0, 4, 1.0f, 1, false, "bar 2 while slicing"},
        {13.0, 4, 1.0f, 1, false, "bar 3 while slicing"},
        {14.0, 4, 0.0f, 3, true, "slicing over: bar 3"},
        {21.0, 0, 0.0f, 5, true, "no beats per bar counts as 4"},
        {std::numeric_limits<double>::quiet_NaN(), 4, 0.0f, 5, false, "a position that is not a number"},
        {-5.0, 4, 0.0f, -1, true, "a negative position"},
    };
    for (const auto& c : cases)
    {
        trigger.setPlainValue (c.trigger);
        moveTransport (c.ppq, c.beatsPerBar);
        // Copied before painting, as the paint may replace the snapshot.
        const auto before = waveform.snapshot;
        marker();
        EXPECT_TRUE (hasContent (paint (waveform))) << c.name;
        EXPECT_EQ (waveform.lastBar, c.bar) << c.name;
        if (c.renewed)
        {
            EXPECT_EQ (deck (0).levelArray.size(), 2 * waveform.getWidth()) << c.name;
            EXPECT_EQ (waveform.snapshot, deck (0).levelArray) << c.name;
        }
        else
        {
            EXPECT_EQ (deck (0).levelArray.size(), 3) << c.name << ": the deck's array was refilled";
            EXPECT_EQ (waveform.snapshot, before) << c.name;
        }
    }
    // Position 24.0 is bar 6, which differs from the last case's -1, and the trigger is still 0,
    // so this paint renews the snapshot from the playing loop.
    moveTransport (24.0);
    paint (waveform);
    float top = 0.0f;
    for (auto v : waveform.snapshot)
        top = juce::jmax (top, v);
    EXPECT_GT (top, 0.1f) << "the playing loop gave the snapshot a shape";
    saveSnapshot (slicer, "slicer-snapshot");
}

TEST_F (tt_SlicerTest, TheShapeIsCentredWhenSilentAndOnlyTicksShowAfterWidening)
{
    // The waveform stands alone here and its snapshot is filled by hand, so the pixels don't
    // depend on playback.
    LoopWaveform waveform (&deck (0));
    waveform.setSize (200, 55);

    // All zeros: a flat line along the centre, nothing above or below it.
    waveform.snapshot.insertMultiple (0, 0.0f, 400);
    auto silent = saveSnapshot (waveform, "slicer-waveform-silent");
    // The ticks stand at eighths of the width, 25 pixels apart at 200 wide. The columns sampled,
    // 30, 60 and 130, all lie between ticks, so a differing pixel there comes from the shape. Row
    // 27 is the middle of the 55 pixel height.
    const auto background = silent.getPixelAt (30, 15);
    EXPECT_NE (silent.getPixelAt (30, 27), background) << "the centre line";
    EXPECT_EQ (silent.getPixelAt (30, 40), background) << "below the line";

    // Silent, then loud: the loud half fills the height between the margins, the silent
    // half stays a line.
    for (int i = 300; i < 400; ++i)
        waveform.snapshot.set (i, 1.0f);
    // The pixels checked fit a second run of 200 values read at index 200 + x: values 300 to 399
    // then cover columns 100 to 199, so column 130 is loud and column 60 silent.
    auto shaped = saveSnapshot (waveform, "slicer-waveform-shape");
    EXPECT_NE (shaped.getPixelAt (130, 15), background) << "the loud half spans the height";
    EXPECT_NE (shaped.getPixelAt (130, 40), background) << "both ways";
    EXPECT_EQ (shaped.getPixelAt (60, 15), background) << "above the silent half";
    EXPECT_EQ (shaped.getPixelAt (60, 40), background) << "below the silent half";

    // Wider than the snapshot: the ticks alone.
    waveform.setSize (450, 55);
    auto widened = saveSnapshot (waveform, "slicer-waveform-widened");
    // At 450 wide a full snapshot would hold 900 values, and this one still has 400.
    EXPECT_EQ (widened.getPixelAt (30, 27), widened.getPixelAt (30, 15)) << "no shape after widening";
    EXPECT_NE (widened.getPixelAt ((int)(450 * 1 / 8), 27), widened.getPixelAt (30, 27)) << "a tick";
}

TEST_F (tt_SlicerTest, ASliceButtonIsMomentaryAndTheFactoryBuildsThePanel)
{
    tt_Slicer slicer (&deck (0));
    slicer.addToDesktop (0);
    slicer.setVisible (true);
    PeerMouse mouse (slicer);
    auto& slice3 = deck (0).parameter (Turntable::firstSliceIndex + 2);
    // The centre is taken in the panel's own coordinates, which suits PeerMouse, as the button is
    // laid out directly in the panel.
    const auto at = slicer.sliceButtons[2]->getBounds().getCentre();
    mouse.press (at);
    EXPECT_EQ (slice3.getPlainValue(), 1.0f) << "held";
    mouse.release (at);
    EXPECT_EQ (slice3.getPlainValue(), 0.0f) << "released";

    gl::panels::install();
    // The factory hands back a raw pointer, and the unique_ptr takes ownership of it at once.
    std::unique_ptr<juce::Component> built (deck (1).deckEffectsHost->createCustomControl (5));
    auto* panel = dynamic_cast<tt_Slicer*> (built.get());
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->deck, &deck (1));
    // The factory is installed for the whole class, not for one host, so an empty one is put in
    // its place for the tests that follow.
    TurntableEffectsHost::ControlFactory::install ({});
}
