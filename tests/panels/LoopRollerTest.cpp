/*
 * Tests the LoopRoller panel in its player form and its deck form, together with the row of length
 * cells, the phase strip and the speed slider inside it. The pure calculations are checked first
 * from tables, then the same rules are checked through mouse presses, parameter writes and painted
 * images. Drawing tests mostly compare two images that differ in one input, so they depend on no
 * exact colours. Tests that change a deck's phase, speed or transport position put the neutral
 * values back at their end. The last two tests bring in a second thread, for rolling during audio
 * and for a parameter changed off the message thread.
 */
#include "panels/LoopRoller.h"

#include "DeckPanelTest.h"
#include "support/EditorHarness.h"
#include "support/PeerMouse.h"
#include "support/RepaintRecorder.h"
#include "support/Snapshot.h"
#include "turntable/Turntable.h"
#include "turntable/TurntableManager.h"

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

using namespace gltest;

namespace
{
/** The writes to a set of parameters as "name=value" texts, in the order the parameters
    told their listeners. */
class WriteRecorder
{
public:
    // Listening starts here, so values set before the recorder is made do not appear in the texts.
    // The parameters must outlive the recorder, whose shims unregister from them when destroyed.
    explicit WriteRecorder (std::initializer_list<MidiParam*> params)
    {
        for (auto* p : params)
            shims.push_back (std::make_unique<Shim> (*p, writes));
    }

    // Declared before the shims, which hold a reference to it, so that it is destroyed after them.
    juce::StringArray writes;

private:
    // Held by pointer because the parameter keeps the shim's address, which must not change when
    // the vector grows.
    struct Shim : juce::AudioProcessorParameter::Listener
    {
        Shim (MidiParam& p, juce::StringArray& out) : param (p), texts (out) { param.addListener (this); }
        ~Shim() override { param.removeListener (this); }
        void parameterValueChanged (int, float) override
        {
            // Reads the plain value back from the parameter instead of using the 0 to 1 value
            // passed in, so the texts show real lengths. The list has no lock, so the recorded
            // parameters must be written on one thread at a time.
            texts.add (param.getName (100) + "=" + juce::String (param.getPlainValue()));
        }
        void parameterGestureChanged (int, bool) override {}

        MidiParam& param;
        juce::StringArray& texts;
    };
    std::vector<std::unique_ptr<Shim>> shims;
};

// Adds nothing to the deck fixture. GoogleTest makes a new fixture for each test, so decks changed
// in one test do not reach the next, but they do keep their changes from one table row to another.
class LoopRollerTest : public DeckPanelTest
{
};
} // namespace

TEST_F (LoopRollerTest, TheRowFitsCellsOfAboutThirtyPixelsAndNamesTheirLengths)
{
    struct Case
    {
        int width, count;
        float cellWidth;
        const char* name;
    };
    // The two arrows take 20 pixels together and the rest is divided by 30, with at most eleven
    // cells sharing it. At 200 that is 180 / 30 = 6 cells of 30; at 79 the 59 pixels left hold one
    // cell, which takes them all; at 49 the 29 left hold none. At 1000 the limit applies and each
    // cell widens to 980 / 11.
    const Case cases[] = {
        {200, 6, 30.0f, "200 wide: six cells"},
        {350, 11, 30.0f, "350 wide: eleven cells"},
        {1000, 11, 980.0f / 11.0f, "never more than eleven"},
        {79, 1, 59.0f, "79 wide: one wide cell"},
        {49, 0, 0.0f, "49 wide: no cell"},
        {0, 0, 0.0f, "0 wide"},
        {-5, 0, 0.0f, "negative width"},
    };
    for (const auto& c : cases)
    {
        const auto cells = TrackLoopControl::cellsFor (c.width);
        EXPECT_EQ (cells.count, c.count) << c.name;
        EXPECT_FLOAT_EQ (cells.width, c.cellWidth) << c.name;
    }

    auto player = makePlayer();
    LoopRoller panel (player.get());
    // Each cell doubles the one before it, starting at 1/64, so cell 10 is 16. Cell 11 would be
    // 32, which has no label and gives an empty text.
    const char* labels[] = {"1/64", "1/32", "1/16", "1/8", "1/4", "1/2", "1", "2", "4", "8", "16", ""};
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ (TrackLoopControl::labelFor (panel.loopControl->cellLength (k)), labels[k]) << "cell " << k;
    EXPECT_EQ (TrackLoopControl::labelFor (0.2f), "") << "a length the row does not name";
}

TEST_F (LoopRollerTest, PressesOnTheRowRollTheChosenLengthUntilTheRelease)
{
    enum Kind
    {
        press,
        drag,
        release
    };
    struct Action
    {
        Kind kind;
        int x;
    };
    struct Case
    {
        int rowWidth;
        bool rollingBefore;
        std::vector<Action> actions;
        float base;
        juce::StringArray writes;
        const char* name;
    };
    // Each click adds a press and a release at the same x, so repeated clicks step an arrow
    // several times.
    const auto click = [] (int x, int times = 1)
    {
        std::vector<Action> actions;
        for (int i = 0; i < times; ++i)
            actions.insert (actions.end(), {{press, x}, {release, x}});
        return actions;
    };
    const auto join = [] (std::vector<Action> a, const std::vector<Action>& b)
    {
        a.insert (a.end(), b.begin(), b.end());
        return a;
    };
    // On a 200 wide row x below 10 is the left arrow, then six cells of 30 follow, and the length
    // is the base times 2 to the power of the cell. Two clicks on the right arrow raise the base
    // from 1/64 to 1/16; x = 115 then gives (115 - 10) / 30 = cell 3, so 1/16 * 8 = 0.5. The
    // trigger is written before the length on a press. The base stops at 0.5 with six cells,
    // because 0.5 * 32 = 16, and at 1/64 with eleven, because 1/64 * 1024 = 16.
    const Case cases[] = {
        {350, false, click (345), 0.015625f, {}, "the right arrow stays at 1/64 with 11 cells"},
        {200, false, click (5), 0.015625f, {}, "the left arrow stops at 1/64"},
        {200,
         false,
         join (click (195, 2), click (115)),
         0.0625f,
         {"Slice Trigger=1", "Slice Length=0.5", "Slice Trigger=0"},
         "cell 3 at base 1/16"},
        {200, true, click (5), 0.015625f, {"Slice Trigger=0"}, "an arrow press and release end a roll"},
        {200,
         false,
         click (190),
         0.015625f,
         {"Slice Trigger=1", "Slice Length=0.5", "Slice Trigger=0"},
         "the row's last pixel is its last cell"},
        {200,
         false,
         click (10),
         0.015625f,
         {"Slice Trigger=1", "Slice Length=0.015625", "Slice Trigger=0"},
         "the row's first pixel is its first cell"},
        {200, false, click (195, 10), 0.5f, {}, "the right arrow stops where the last of six cells is 16"},
        {200, false, join (click (195, 3), click (9)), 0.0625f, {}, "the left arrow halves"},
        {200,
         false,
         {{press, 15}, {drag, 5000}, {drag, -5000}, {drag, 75}, {release, 75}},
         0.015625f,
         {"Slice Trigger=1", "Slice Length=0.015625", "Slice Length=16", "Slice Length=0.015625",
          "Slice Length=0.0625", "Slice Trigger=0"},
         "drags far outside give the range's limits"},
        {40, false, click (20), 0.015625f, {}, "a row without cells rolls nothing"},
    };
    for (const auto& c : cases)
    {
        auto player = makePlayer();
        auto& trigger = player->parameter (SamplePlayer::sliceTriggerIndex);
        auto& length = player->parameter (SamplePlayer::sliceLengthIndex);
        // Set before the recorder exists, so the starting state is not taken for a write by the
        // mouse.
        trigger.setPlainValue (c.rollingBefore ? 1.0f : 0.0f);
        LoopRoller panel (player.get());
        // The row is 45 pixels narrower than the panel. In the player form it also starts at the
        // panel's origin, so the x values of the table serve as panel coordinates unchanged.
        panel.setSize (c.rowWidth + 45, 200);
        ASSERT_EQ (panel.loopControl->getWidth(), c.rowWidth) << c.name;
        panel.addToDesktop (0);
        panel.setVisible (true);
        PeerMouse mouse (panel);
        // Declared after the player, so it stops listening before the player and its parameters
        // are destroyed at the end of the round.
        WriteRecorder recorder ({&trigger, &length});
        for (const auto& a : c.actions)
        {
            // A y of 50 lies well inside the row, which is 155 high in a panel of 200.
            const juce::Point<int> at (a.x, 50);
            if (a.kind == press)
                mouse.press (at);
            else if (a.kind == drag)
                mouse.drag (at);
            else
                mouse.release (at);
        }
        EXPECT_EQ (panel.loopControl->getBaseLength(), c.base) << c.name;
        // Compares the whole list, so an extra write or a changed order fails as well as a wrong
        // value.
        EXPECT_EQ (recorder.writes, c.writes) << c.name << ": " << recorder.writes.joinIntoString (", ");
    }
}

TEST_F (LoopRollerTest, BothFormsLayOutTheirWidgetsAtAnySize)
{
    auto player = makePlayer();
    // Comes before the panel is built; the player form's component ID ends in this index.
    player->setIndex (5);
    LoopRoller playerForm (player.get());
    LoopRoller deckForm (&deck (1));
    struct Form
    {
        LoopRoller& panel;
        const char *id, *small;
        MidiParam &length, &trigger;
        bool deck;
    };
    // Holds what differs between the forms: the deck form has a phase strip and a
    // PlaySpeedControl, and its small slider works the friction where the player's works a
    // parameter named Speed.
    const Form forms[] = {
        {playerForm, "LoopRoll5", "Speed", player->parameter (SamplePlayer::sliceLengthIndex),
         player->parameter (SamplePlayer::sliceTriggerIndex), false},
        {deckForm, "LoopRoller", "Friction", deck (1).parameter (Turntable::sliceLengthIndex),
         deck (1).parameter (Turntable::sliceTriggerIndex), true},
    };
    for (const auto& f : forms)
    {
        const auto* form = f.id;
        EXPECT_EQ (f.panel.getName(), "Loop Roll") << form;
        EXPECT_EQ (f.panel.getComponentID(), f.id) << form;
        EXPECT_EQ (f.panel.getBounds(), juce::Rectangle<int> (0, 0, 350, 200)) << form;
        EXPECT_EQ (f.panel.getTooltip(), "Loop Controls \nControl loops rolls, and play speed") << form;
        EXPECT_FALSE (f.panel.getWantsKeyboardFocus()) << form;
        EXPECT_EQ (f.panel.phaseMonitor != nullptr, f.deck) << form;
        EXPECT_EQ (dynamic_cast<PlaySpeedControl*> (f.panel.speedSlider.get()) != nullptr, f.deck) << form;
        EXPECT_EQ (f.panel.speedSlider->getName(), "Speed") << form;
        EXPECT_EQ (f.panel.speedSlider->style, 1) << form;
        auto* speed = f.panel.speedSlider->param;
        // The default is stored as a 0 to 1 position, so it is converted to a plain value before
        // it is compared with 0.
        EXPECT_NEAR (speed->convertFrom0to1 (speed->getDefaultValue()), 0.0f, 1e-4f)
            << form << ": a double click returns the speed to 0";
        EXPECT_EQ (f.panel.smallSlider.param->getName (100), f.small) << form;
        EXPECT_EQ (f.panel.lengthSlider.param, &f.length) << form;
        EXPECT_EQ (f.panel.lengthSlider.getName(), "length") << form;
        EXPECT_EQ (f.panel.rollButton.param, &f.trigger) << form;
        EXPECT_EQ (f.panel.syncButton.getName(), "sync") << form;
        EXPECT_EQ (f.panel.syncButton.connectedEdges, 2) << form;
        EXPECT_EQ (f.panel.slipButton.connectedEdges, 1) << form;

        struct Case
        {
            int w, h;
            juce::Rectangle<int> monitor, row, length, roll, speed, small;
        };
        // The deck's row starts 16 pixels lower to leave space for the 14 pixel phase strip; its
        // height is the same in both forms.
        const int top = f.deck ? 16 : 0;
        using R = juce::Rectangle<int>;
        // The row measures w - 45 by h - 45 and neither side goes below 0. The length slider is a
        // quarter of the width, 350 / 4 = 87, and the roll button follows after a gap of 2. The
        // other widgets keep their fixed sizes and are placed from the right and bottom edges, so
        // in a tiny panel they move to negative positions: at 30 wide the speed slider starts at
        // 30 - 40 = -10.
        const Case cases[] = {
            {350, 200, R (0, 0, 305, 14), R (0, top, 305, 155), R (0, 173, 87, 25), R (89, 173, 25, 25),
             R (310, 0, 40, 200), R (245, 175, 60, 20)},
            {245, 100, R (0, 0, 200, 14), R (0, top, 200, 55), R (0, 73, 61, 25), R (63, 73, 25, 25),
             R (205, 0, 40, 100), R (140, 75, 60, 20)},
            {30, 20, R (0, 0, 0, 14), R (0, top, 0, 0), R (0, -7, 7, 25), R (9, -7, 25, 25),
             R (-10, 0, 40, 20), R (-75, -5, 60, 20)},
            {0, 0, R (0, 0, 0, 14), R (0, top, 0, 0), R (0, -27, 0, 25), R (2, -27, 25, 25),
             R (-40, 0, 40, 0), R (-105, -25, 60, 20)},
        };
        for (const auto& c : cases)
        {
            f.panel.setSize (c.w, c.h);
            const auto size = juce::String (form) + " at " + juce::String (c.w) + " x " + juce::String (c.h);
            if (f.deck)
            {
                EXPECT_EQ (f.panel.phaseMonitor->getBounds(), c.monitor) << size;
            }
            EXPECT_EQ (f.panel.loopControl->getBounds(), c.row) << size;
            EXPECT_EQ (f.panel.lengthSlider.getBounds(), c.length) << size;
            EXPECT_EQ (f.panel.rollButton.getBounds(), c.roll) << size;
            EXPECT_EQ (f.panel.speedSlider->getBounds(), c.speed) << size;
            EXPECT_EQ (f.panel.smallSlider.getBounds(), c.small) << size;
            EXPECT_FALSE (f.panel.syncButton.isVisible()) << size;
            EXPECT_FALSE (f.panel.slipButton.isVisible()) << size;
            // The image is not looked at; painting just has to cope with each size, including 0 x
            // 0.
            paintedImage (f.panel);
        }
        f.panel.setSize (245, 100);
        EXPECT_TRUE (hasContent (saveSnapshot (f.panel, juce::String ("loop-roll-small-") + form))) << form;
        f.panel.setSize (350, 200);
        EXPECT_TRUE (hasContent (saveSnapshot (f.panel, juce::String ("loop-roll-") + form))) << form;
    }
}

TEST_F (LoopRollerTest, ThePlayerFormLeavesTheFirstCueAsItWas)
{
    auto player = makePlayer();
    auto& cue = player->parameter (SamplePlayer::firstCueIndex);
    // Two modes are tried because a constructor that forced one of them would go unnoticed with a
    // cue already in that mode.
    for (const int mode : {(int)MidiParam::momentaryMode, (int)MidiParam::normalMode})
    {
        cue.midiMode = mode;
        LoopRoller panel (player.get());
        EXPECT_EQ (cue.midiMode, mode);
    }
}

TEST_F (LoopRollerTest, TheRowDrawsItsCellsOnlyWhenWideAndTallEnough)
{
    auto player = makePlayer();
    auto& trigger = player->parameter (SamplePlayer::sliceTriggerIndex);
    auto& length = player->parameter (SamplePlayer::sliceLengthIndex);
    LoopRoller panel (player.get());
    auto& row = *panel.loopControl;
    // Sets the trigger on every call, so an image never depends on what the previous call left
    // behind.
    const auto paintRow = [&] (bool rolling)
    {
        trigger.setPlainValue (rolling ? 1.0f : 0.0f);
        return paintedImage (row);
    };
    // Treats the image as blank only if every pixel is fully transparent; a single faint pixel
    // counts as drawn.
    const auto blank = [] (const juce::Image& image)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                    return false;
        return true;
    };
    struct Case
    {
        int w, h;
        bool drawn, cells;
        const char* name;
    };
    // From 30 pixels each way the arrows and frame are drawn, but a cell needs 20 + 30 = 50 in
    // width. Below that, rolling has nothing to light and the two images must be equal.
    const Case cases[] = {
        {200, 100, true, true, "200 wide"},
        {50, 100, true, true, "50 wide: one cell"},
        {49, 100, true, false, "49 wide: arrows and frame"},
        {30, 30, true, false, "30 by 30"},
        {29, 100, false, false, "29 wide: nothing"},
        {200, 29, false, false, "29 high: nothing"},
        {0, 0, false, false, "0 by 0"},
    };
    // The shortest length belongs to cell 0, which is there as soon as the row has any cell at
    // all.
    length.setPlainValue (TrackLoopControl::shortestLength);
    for (const auto& c : cases)
    {
        row.setSize (c.w, c.h);
        const auto idle = paintRow (false), rolling = paintRow (true);
        EXPECT_EQ (!blank (idle), c.drawn) << c.name;
        EXPECT_EQ (differ (idle, rolling), c.cells) << c.name << ": the rolling cell";
    }

    // Lengths come back from the skewed range a little off their powers of two.
    row.setSize (350, 100);
    for (int k = 0; k < TrackLoopControl::maxCells; ++k)
    {
        // At 350 wide the row holds all eleven cells, so each length tried here has a cell on
        // screen.
        length.setPlainValue (row.cellLength (k));
        EXPECT_TRUE (differ (paintRow (false), paintRow (true))) << "cell " << k << " does not light";
    }

    row.setSize (200, 100);
    trigger.setPlainValue (1.0f);
    // With the base at 1/64 this is cell 3, as 1/64 * 8 = 0.125.
    length.setPlainValue (0.125f);
    EXPECT_TRUE (hasContent (saveSnapshot (row, "loop-roll-row-rolling-1-8")));
    trigger.setPlainValue (0.0f);
}

TEST_F (LoopRollerTest, ThePhaseStripShowsHowFarTheDeckIsFromTheMasterBar)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        float deckPhase;
        double beats;
        int beatsPerBar;
        float shown;
        const char* name;
    };
    // The master's phase is the beat position modulo the bar, divided by the bar, and the deck's
    // lead over it wraps into 0 to 1. For 0.6 at beat 9 of 4 the master is at 1 / 4, leaving 0.35;
    // for 0.25 at beat 2 the lead is -0.25, shown as 0.75. A lead within 0.01 either way, or an
    // input that is not finite, gives 0.5, the value that draws no bar.
    const Case cases[] = {
        {0.25f, 0.0, 4, 0.25f, "deck ahead of a master at the bar's start"},
        {0.25f, 2.0, 4, 0.75f, "deck behind: the difference wraps"},
        {0.6f, 9.0, 4, 0.35f, "the master's bar is its position modulo the bar"},
        {0.5f, 2.0, 4, 0.5f, "in phase: p = 1, no bar"},
        {0.505f, 2.0, 4, 0.5f, "within 0.01 of a bar: no bar"},
        {0.495f, 2.0, 4, 0.5f, "0.01 behind: no bar"},
        {0.52f, 2.0, 4, 0.02f, "0.02 ahead"},
        {0.5f, 1.0, 0, 0.25f, "0 beats per bar count as 4"},
        {0.5f, 1.0, -3, 0.25f, "negative beats per bar count as 4"},
        {0.25f, 1.0, 2, 0.75f, "two beats per bar"},
        {0.25f, -1.0, 4, 0.25f, "a negative position counts as the bar's start"},
        {0.25f, nan, 4, 0.5f, "a position that is not a number: no bar"},
        {std::numeric_limits<float>::infinity(), 0.0, 4, 0.5f, "an infinite phase: no bar"},
    };
    for (const auto& c : cases)
        EXPECT_NEAR (PhaseMonitor::shownPhase (c.deckPhase, c.beats, c.beatsPerBar), c.shown, 1e-5f)
            << c.name;

    PhaseMonitor none (nullptr), monitor (&deck (0));
    // An opaque component promises JUCE that it paints every pixel, since nothing behind it is
    // drawn first.
    EXPECT_TRUE (monitor.isOpaque());
    EXPECT_EQ (monitor.getTimerInterval(), 100);
    auto position = gl::SharedTransport::defaultPositionInfo();
    // Two beats into a four beat bar put the master at 0.5, so a deck phase of 0.5 is in phase
    // below.
    position.ppqPosition = 2.0;
    deck (0).transport->writePositionInfo (position);
    const auto paintStrip = [] (PhaseMonitor& strip, float phase)
    {
        // The strip without a deck has no phase to set; its image is the reference for a strip
        // with no bar.
        if (strip.deck != nullptr)
            strip.deck->barPhase = phase;
        strip.setSize (200, 14);
        return paintedImage (strip);
    };
    const auto noBar = paintStrip (none, 0.0f);
    EXPECT_TRUE (hasContent (noBar)) << "the strip without a deck";
    EXPECT_FALSE (differ (paintStrip (monitor, 0.5f), noBar)) << "in phase";
    EXPECT_FALSE (differ (paintStrip (monitor, 0.505f), noBar)) << "within 0.01";
    EXPECT_TRUE (differ (paintStrip (monitor, 0.75f), noBar)) << "a quarter ahead";
    deck (0).transport->writePositionInfo (gl::SharedTransport::defaultPositionInfo());
    deck (0).barPhase = 0.0f;
}

TEST_F (LoopRollerTest, TheSpeedSliderShowsTheDecksActualSpeed)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN(),
                    inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float speed, offset;
        int end;
        const char* name;
    };
    // The offset is the speed minus 1, held within 16 either way. The bar starts in the middle of
    // the 200 pixel height and moves 90 pixels for each unit of offset: 1.5 gives 100 + 0.5 * 90 =
    // 145. Its end is not cut to the slider, so an offset of 16 gives 100 + 1440 = 1540.
    const Case cases[] = {
        {1.0f, 0.0f, 100, "normal speed: no bar"},
        {2.0f, 1.0f, 190, "double speed ends 10 pixels above the bottom"},
        {0.0f, -1.0f, 10, "stopped ends 10 pixels below the top"},
        {1.5f, 0.5f, 145, "half as fast again"},
        {nan, 0.0f, 100, "not a number counts as normal speed"},
        {inf, 0.0f, 100, "an infinity counts as normal speed"},
        {100.0f, 16.0f, 1540, "limited to 16 faster"},
        {-100.0f, -16.0f, -1340, "limited to 16 slower"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (PlaySpeedControl::speedOffset (c.speed), c.offset) << c.name;
        EXPECT_EQ (PlaySpeedControl::barEnd (c.offset, 200), c.end) << c.name;
    }

    auto* freqShift = deck (0).freqShift->getParamObject();
    ASSERT_NE (freqShift, nullptr);
    // Has the same parameter as the slider below but no deck, so the two can differ only by the
    // speed bar.
    PlaySpeedControl none (&deck (0).parameter (Turntable::playSpeedIndex), nullptr);
    PlaySpeedControl slider (&deck (0).parameter (Turntable::playSpeedIndex), &deck (0));
    EXPECT_EQ (slider.getTimerInterval(), 100);
    none.style = slider.style = 1; // as the panel shows it
    const auto paintSlider = [] (PlaySpeedControl& s, std::atomic<float>& speed, float value)
    {
        // Stored straight into the parameter's atomic, so a value that is not a number reaches the
        // painting as it is.
        speed = value;
        s.setSize (40, 200);
        return paintedImage (s);
    };
    const auto noBar = paintSlider (none, freqShift->value, 1.0f);
    EXPECT_FALSE (differ (paintSlider (slider, freqShift->value, 1.0f), noBar)) << "normal speed";
    EXPECT_FALSE (differ (paintSlider (slider, freqShift->value, nan), noBar)) << "not a number";
    const auto doubled = paintSlider (slider, freqShift->value, 2.0f);
    // Compares one row of pixels across the full width of 40, which locates the bar without naming
    // its colour.
    const auto rowDiffers = [&] (int y)
    {
        for (int x = 0; x < 40; ++x)
            if (doubled.getPixelAt (x, y) != noBar.getPixelAt (x, y))
                return true;
        return false;
    };
    // At double speed the bar runs from 100 up to but not including 190, so 150 lies inside it and
    // 189 is its last row.
    EXPECT_TRUE (rowDiffers (150)) << "the bar below the middle";
    EXPECT_TRUE (rowDiffers (189)) << "the bar's last row";
    for (int y = 190; y < 200; ++y)
        EXPECT_FALSE (rowDiffers (y)) << "row " << y << " is below the bar";
    EXPECT_FALSE (rowDiffers (90)) << "the bar runs downwards only";
    EXPECT_TRUE (hasContent (saveSnapshot (slider, "loop-roll-speed-double")));
    freqShift->value = 1.0f;
}

TEST_F (LoopRollerTest, TheDeckFormRollsTheDeckBelowItsPhaseStrip)
{
    LoopRoller panel (&deck (0));
    panel.setSize (245, 200);
    panel.addToDesktop (0);
    panel.setVisible (true);
    auto& trigger = deck (0).parameter (Turntable::sliceTriggerIndex);
    auto& length = deck (0).parameter (Turntable::sliceLengthIndex);
    WriteRecorder recorder ({&trigger, &length});
    PeerMouse mouse (panel);
    // A y of 10 falls on the phase strip, which ends at 14; the row begins at 16.
    mouse.press ({100, 10});
    mouse.release ({100, 10});
    EXPECT_TRUE (recorder.writes.isEmpty()) << "a press on the phase strip";
    // The row is 245 - 45 = 200 wide, so x = 100 is cell 3 and the length 1/64 * 8 = 0.125.
    mouse.press ({100, 60});
    // Checked between press and release, since the roll lasts only while the button is held.
    EXPECT_EQ (trigger.getPlainValue(), 1.0f);
    mouse.release ({100, 60});
    EXPECT_EQ (recorder.writes,
               juce::StringArray ({"Slice Trigger=1", "Slice Length=0.125", "Slice Trigger=0"}))
        << recorder.writes.joinIntoString (", ");

    auto position = gl::SharedTransport::defaultPositionInfo();
    position.ppqPosition = 1.0;
    deck (0).transport->writePositionInfo (position);
    deck (0).barPhase = 0.5f; // a quarter bar behind
    deck (0).freqShift->getParamObject()->value = 1.6f;
    trigger.setPlainValue (1.0f);
    EXPECT_TRUE (hasContent (saveSnapshot (panel, "loop-roll-deck-rolling")));
    trigger.setPlainValue (0.0f);
    deck (0).freqShift->getParamObject()->value = 1.0f;
    deck (0).barPhase = 0.0f;
    deck (0).transport->writePositionInfo (gl::SharedTransport::defaultPositionInfo());
}

TEST_F (LoopRollerTest, ThePlayerRollsWithoutAllocatingWhileThePanelWorks)
{
    auto player = makePlayer();
    ASSERT_TRUE (loadSine (*player, 4.0));
    player->play (0);
    LoopRoller panel (player.get());
    panel.addToDesktop (0);
    panel.setVisible (true);
    PeerMouse mouse (panel);
    // Declared last and therefore destroyed first, before the mouse, the panel and the player it
    // works on.
    GuardedAudioThread audio (*player);
    for (int round = 0; round < 12; ++round)
    {
        // The panel opens at 350 x 200, so its row is 305 wide. The presses go from x = 15 to 290
        // and all land on cells; the drag of 30 moves about one cell on, and in the last round it
        // ends beyond the row.
        const juce::Point<int> at (15 + 25 * round, 60);
        mouse.press (at);
        mouse.drag (at.translated (30, 0));
        // Lets blocks run while the roll is held, so the roll is heard by the audio thread before
        // the panel is painted and the mouse released.
        audio.waitForBlocks (2);
        paintedImage (panel);
        mouse.release (at);
        audio.waitForBlocks (1);
    }
    EXPECT_EQ (player->parameter (SamplePlayer::sliceTriggerIndex).getPlainValue(), 0.0f);
    // The rounds ask for 3 blocks each, 36 in all, so this bound shows that the audio kept running
    // beside the mouse work.
    EXPECT_GT (audio.blocksRun(), 20);
}

TEST_F (LoopRollerTest, ARollLearntOnTheAudioThreadRepaintsTheRowOnTheMessageThread)
{
    LoopRoller panel (&deck (1));
    auto& recorder = RepaintRecorder::install (*panel.loopControl);
    struct Case
    {
        int index;
        float position;
        const char* name;
    };
    // The positions are on the parameter's 0 to 1 scale. Their order makes each row a real change:
    // the trigger goes on, the length moves, then the trigger goes off again.
    const Case cases[] = {{Turntable::sliceTriggerIndex, 1.0f, "trigger on"},
                          {Turntable::sliceLengthIndex, 0.3f, "length"},
                          {Turntable::sliceTriggerIndex, 0.0f, "trigger off"}};
    for (const auto& c : cases)
    {
        // Lets repaints still pending from set-up or the previous row arrive before the record is
        // cleared, so they are not credited to this row.
        runMessageLoop (5);
        recorder.dirty.clear();
        std::thread audio (
            [&]
            {
                // Covers the whole update, so telling the panel about the change may not allocate
                // on this thread.
                AllocationGuard guard;
                deck (1).parameter (c.index).updateValue (c.position, true, 0.0);
            });
        // The update has finished before the message loop runs, so the repaint must have been
        // handed over and not made on the spot.
        audio.join();
        EXPECT_TRUE (runMessageLoopUntil ([&] { return !recorder.dirty.isEmpty(); }, 1000)) << c.name;
        // Counts repaints asked for from another thread; a single one would mean that the change
        // touched the component directly.
        EXPECT_EQ (recorder.offMessageThread.load(), 0) << c.name;
    }
}
