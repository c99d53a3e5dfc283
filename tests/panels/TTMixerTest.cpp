/*
 * Tests the turntable mixer and its crossfader curve graph on a rig with two decks. Gestures go in
 * as mouse or key events on a real window, and results are read from parameters, painted pixels or
 * the level in each deck's buffer after blocks have run. Repaints and keyboard focus arrive
 * through the message loop, which therefore has to run before they are checked. The last test
 * keeps an audio thread running blocks while the message thread works and paints four deck panels.
 */
#include "panels/TTMixer.h"

#include "core/MidiMessageParsed.h"
#include "panels/DeckControl.h"
#include "panels/LoopRoller.h"
#include "panels/tt_Slicer.h"
#include "support/PeerMouse.h"
#include "support/RepaintRecorder.h"
#include "support/Snapshot.h"
#include "turntable/TurntableRig.h"
#include "style/Style.h"
#include "style/StyleSheetProvider.h"

#include <atomic>
#include <cmath>
#include <thread>

using namespace gltest;

namespace
{
class TTMixerTest : public TurntableRig
{
protected:
    void SetUp() override
    {
        TurntableRig::SetUp();
        StyleSheetProvider::install();
    }

    void TearDown() override
    {
        // The decks drop their player pointers while they still exist, before the base fixture
        // takes the rig apart.
        for (auto* deck : manager.decks)
            deck->currentPlayer = nullptr;
        TurntableRig::TearDown();
    }

    // Returns any of the manager's parameters by index, not just the crossfader: the tests also
    // use it for the curve, the offset and the cue points.
    MidiParam& crossfader (int index) { return manager.parameter (index); }

    /** The loudest sample of deck d's processed buffer over the last block. */
    float deckLevel (int d)
    {
        // Only channel 0 is measured, so a signal present in the right channel alone would read as
        // silence.
        const auto& b = deck (d).getDeckBuffer();
        return b.getMagnitude (0, 0, b.getNumSamples());
    }

    /** The mixer on the desktop, shown. */
    std::unique_ptr<TTMixer> openMixer()
    {
        auto mixer = std::make_unique<TTMixer> (&manager);
        // Mouse and key events are sent through the window's peer, which a JUCE component has only
        // while it, or a parent, is on the desktop.
        mixer->addToDesktop (0);
        mixer->setVisible (true);
        return mixer;
    }
};

juce::Point<int> centreOf (const juce::Component& c)
{
    // getBounds is relative to the parent, so the point is in the parent's coordinates. It suits a
    // PeerMouse made for a window only if c is a direct child of that window.
    return c.getBounds().getCentre();
}
} // namespace

TEST_F (TTMixerTest, LaysOutItsControlsAtTheOpeningSizeAndAtAnySmallerOne)
{
    TTMixer mixer (&manager);
    EXPECT_EQ (mixer.getName(), "Turntable Mixer");
    EXPECT_EQ (mixer.getComponentID(), "ttMixer");
    EXPECT_EQ (mixer.getTooltip(), "Turntable Mixer \nCrossfading and mixing for the turntables.");
    EXPECT_EQ (mixer.getEffectsHost(), nullptr);
    EXPECT_EQ (mixer.getBounds().withZeroOrigin(), juce::Rectangle<int> (220, 150));
    EXPECT_EQ (mixer.crossfader->param, &crossfader (TurntableManager::crossfadeIndex));
    EXPECT_EQ (mixer.crossfader->style, 0);
    EXPECT_EQ (mixer.leftPan->param, deck (0).deckNode.pan.get());
    EXPECT_EQ (mixer.rightMute->param, deck (1).deckNode.mute.get());
    EXPECT_EQ (mixer.leftMeter->slider->param, deck (0).deckNode.volume.get());
    EXPECT_EQ (mixer.rightMeter->getName(), "Volume Right");
    // A 35-pixel meter captions a short name and keeps the full one as its tooltip.
    for (auto* meter : {mixer.leftMeter.get(), mixer.rightMeter.get()})
    {
        ASSERT_NE (meter->label, nullptr);
        EXPECT_EQ (meter->label->displayName, meter == mixer.leftMeter.get() ? "Vol L" : "Vol R");
        EXPECT_EQ (meter->slider->getTooltip(), meter->getName());
    }
    for (int i = 0; i < 3; ++i)
    {
        auto& point = crossfader (TurntableManager::firstCrossPointIndex + i);
        EXPECT_EQ (mixer.crossPointButtons[i]->param, &point) << i;
        EXPECT_EQ (point.midiMode, MidiParam::momentaryMode) << i;
        // 8 is JUCE's flag for the bottom edge: the buttons span y = 80 to 100 and stand directly
        // on the graph, which starts at 100.
        EXPECT_EQ (mixer.crossPointButtons[i]->connectedEdges, 8) << i;
    }

    struct Case
    {
        const char* name;
        juce::Component* component;
        juce::Rectangle<int> bounds;
    };
    // The crossfader covers y = 112 to 143 of a graph that spans 100 to 143, so only the graph's
    // top 12 rows can be grabbed with the mouse. The cue points stand at the left end, the middle
    // and the right end of the graph: 45, 45 + (130 - 20) / 2 = 100 and 175 - 20 = 155.
    const Case cases[] = {
        {"left meter", mixer.leftMeter.get(), {5, 18, 35, 131}},
        {"right meter", mixer.rightMeter.get(), {180, 18, 35, 131}},
        {"left pan", mixer.leftPan.get(), {40, 15, 31, 31}},
        {"right pan", mixer.rightPan.get(), {149, 15, 31, 31}},
        {"left mute", mixer.leftMute.get(), {73, 20, 20, 20}},
        {"right mute", mixer.rightMute.get(), {126, 20, 20, 20}},
        {"curve graph", mixer.curveGraph.get(), {45, 100, 130, 43}},
        {"crossfader", mixer.crossfader.get(), {45, 112, 130, 31}},
        {"cue point 0", mixer.crossPointButtons[0], {45, 80, 20, 20}},
        {"cue point 1", mixer.crossPointButtons[1], {100, 80, 20, 20}},
        {"cue point 2", mixer.crossPointButtons[2], {155, 80, 20, 20}},
        {"resize corner", mixer.resizeCorner.get(), {208, 138, 12, 12}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.component->getBounds(), c.bounds) << c.name;
        EXPECT_TRUE (c.component->isVisible()) << c.name;
    }
    runMessageLoop (20); // the cue points' icons arrive
    EXPECT_TRUE (hasContent (saveSnapshot (mixer, "mixer-220x150")));

    // The pan knobs never lie on the cue-point buttons.
    for (const auto size :
         {juce::Point<int> (220, 150), juce::Point<int> (286, 108), juce::Point<int> (600, 120)})
    {
        mixer.setSize (size.x, size.y);
        for (auto* pan : {mixer.leftPan.get(), mixer.rightPan.get()})
            for (auto* point : mixer.crossPointButtons)
                EXPECT_FALSE (pan->getBounds().intersects (point->getBounds()))
                    << size.toString() << ": " << pan->getBounds().toString() << " on "
                    << point->getBounds().toString();
        // An empty rectangle intersects nothing, so a knob shrunk to zero width would pass the
        // overlap check above. This rules that out for the left one.
        EXPECT_GT (mixer.leftPan->getWidth(), 0) << size.toString();
    }

    for (const auto size : {juce::Point<int> (0, 0), juce::Point<int> (30, 12), juce::Point<int> (600, 400)})
    {
        mixer.setSize (size.x, size.y);
        for (auto* child : mixer.getChildren())
            EXPECT_GE (juce::jmin (child->getWidth(), child->getHeight()), 0) << size.toString();
    }
    mixer.setSize (600, 400);
    EXPECT_TRUE (hasContent (saveSnapshot (mixer, "mixer-600x400")));
}

TEST_F (TTMixerTest, AManagerWithOneDeckGetsTheLeftHalfOnly)
{
    // The rig's own manager has two decks, so this case needs a manager of its own. It is declared
    // before the mixer and so outlives it.
    TurntableManager single;
    single.createTurntables (1);
    single.decks[0]->autoLoadDefaultProgram = false;
    TTMixer mixer (&single);
    EXPECT_NE (mixer.leftMeter, nullptr);
    for (const juce::Component* missing :
         {(juce::Component*)mixer.rightMeter.get(), (juce::Component*)mixer.rightPan.get(),
          (juce::Component*)mixer.rightMute.get()})
        EXPECT_EQ (missing, nullptr);
    EXPECT_TRUE (hasContent (saveSnapshot (mixer, "mixer-one-deck")));
    // clone hands over a raw pointer that the caller must delete. The copy has to refer to the
    // same manager instead of making another.
    std::unique_ptr<DynamicControl> twin (mixer.clone());
    auto* copy = dynamic_cast<TTMixer*> (twin.get());
    ASSERT_NE (copy, nullptr);
    EXPECT_EQ (copy->manager, &single);
}

TEST_F (TTMixerTest, ADragOnTheCurveSetsCurveAndOffsetFromTheDistanceMoved)
{
    auto mixer = openMixer();
    PeerMouse mouse (*mixer);
    auto& curve = crossfader (TurntableManager::crossfadeCurveIndex);
    auto& offset = crossfader (TurntableManager::crossfadeOffsetIndex);
    // Above the crossfader, which covers the graph's lower part.
    const juce::Point<int> start (110, 105);
    ASSERT_EQ (mixer->getComponentAt (start), mixer->curveGraph.get());

    struct Case
    {
        juce::Point<int> moved; // none: a press alone
        float curve, offset;
        const char* name;
    };
    // The expected values follow two rules. Offset is the horizontal distance / 500, at most 1:
    // 100 gives 0.2 and 900 gives 1. Curve is the vertical distance / 50, at most 6: 150 gives 3,
    // and 400 would give 8 but stops at 6. Direction does not count, and below 20 pixels of
    // vertical travel the curve keeps its value, as the moves of 10 and 19 show. The offset has no
    // such threshold: a purely vertical drag sets it to 0.
    const Case cases[] = {
        {{0, 0}, 4.5f, 0.6f, "a press alone"},        {{100, 10}, 4.5f, 0.2f, "10 down, 100 right"},
        {{-100, -19}, 4.5f, 0.2f, "19 up, 100 left"}, {{0, 20}, 0.4f, 0.0f, "20 down"},
        {{0, 150}, 3.0f, 0.0f, "150 down"},           {{0, 400}, 6.0f, 0.0f, "400 down"},
        {{900, -30}, 0.6f, 1.0f, "far to the right"},
    };
    for (const auto& c : cases)
    {
        // Both values are reset for each case, because the cases with little vertical travel
        // expect to find the starting 4.5 again.
        curve.setPlainValue (4.5f);
        offset.setPlainValue (0.6f);
        mouse.press (start);
        // Without a move no drag event is sent, so the first case is a true press and release,
        // which must leave both values alone.
        if (c.moved != juce::Point<int>())
            mouse.drag (start + c.moved);
        mouse.release (start + c.moved);
        EXPECT_NEAR (curve.getPlainValue(), c.curve, 1e-5f) << c.name;
        EXPECT_NEAR (offset.getPlainValue(), c.offset, 1e-5f) << c.name;
    }
}

TEST_F (TTMixerTest, TheCurvePictureShowsEachDecksAttenuationAndTheCrossfaderBand)
{
    CrossfaderCurveGraph graph (&manager);
    graph.setSize (130, 43);
    auto& fade = crossfader (TurntableManager::crossfadeIndex);

    struct Case
    {
        float offset, curve, crossfade;
        bool inverted;
        /** Pixels that must be empty, filled, filled in deck I's colour only, in deck II's only. */
        std::vector<juce::Point<int>> empty, filled, deckI, deckII;
        const char* name;
    };
    const Case cases[] = {
        {0.0f,
         1.0f,
         0.0f,
         false,
         {{65, 8}, {30, 5}, {100, 5}},
         {{65, 22}, {65, 35}},
         {{30, 30}, {20, 25}},
         {{100, 30}, {110, 25}},
         "offset 0, curve 1: diagonals crossing mid-width"},
        {1.0f, 1.0f, 0.0f, false, {}, {{30, 5}, {65, 30}, {120, 5}}, {}, {}, "offset 1: flat at the top"},
        {0.6f, 0.0f, 0.0f, false, {{30, 20}, {65, 30}, {100, 20}}, {}, {}, {}, "curve 0: along the bottom"},
        {0.0f,
         1.0f,
         0.2f,
         true,
         {{26, 5}, {65, 8}},
         {},
         {{30, 30}},
         {{122, 36}},
         "inverted: band at 0.8, colours swapped"},
    };
    // Hue is a circle from 0 to 1, so the shorter way round counts: 0.98 and 0.01 differ by 0.97
    // directly but are only 0.03 apart.
    const auto hueDistance = [] (float a, float b)
    {
        const float d = std::abs (a - b);
        return juce::jmin (d, 1.0f - d);
    };
    for (const auto& c : cases)
    {
        crossfader (TurntableManager::crossfadeOffsetIndex).setPlainValue (c.offset);
        crossfader (TurntableManager::crossfadeCurveIndex).setPlainValue (c.curve);
        fade.MidiLearner::inverted = c.inverted;
        fade.setPlainValue (c.crossfade);
        // c refers into the array, so the pointer difference is the index of the case and gives
        // each picture its own name. Looping over copies would break it.
        const auto image = saveSnapshot (graph, juce::String ("mixer-curve-") + juce::String (&c - cases));
        const auto highlight = graph.findColour (StyleSheet::highlightColourId);
        const float hues[] = {highlight.withRotatedHue (0.3f).withMultipliedSaturation (1.7f).getHue(),
                              highlight.withRotatedHue (-0.3f).withMultipliedSaturation (1.7f).getHue()};
        for (const auto p : c.empty)
            EXPECT_EQ (image.getPixelAt (p.x, p.y).getAlpha(), 0) << c.name << " at " << p.toString();
        for (const auto p : c.filled)
            EXPECT_GT (image.getPixelAt (p.x, p.y).getAlpha(), 0) << c.name << " at " << p.toString();
        for (int d = 0; d < 2; ++d)
            for (const auto p : d == 0 ? c.deckI : c.deckII)
            {
                const auto pixel = image.getPixelAt (p.x, p.y);
                EXPECT_GT (pixel.getAlpha(), 0) << c.name << " at " << p.toString();
                EXPECT_LT (hueDistance (pixel.getHue(), hues[c.inverted ? 1 - d : d]), 0.03f)
                    << c.name << " at " << p.toString() << ": " << pixel.toString();
            }
        // Inverted, a crossfade of 0.2 is drawn at 1 - 0.2 = 0.8 of the width, and 0.8 x 130 = 104
        // is the column read here. The uninverted place, 0.2 x 130 = 26, is among the points that
        // must be empty.
        if (c.inverted)
        {
            // The band's peak is white over the empty top rows.
            const auto band = image.getPixelAt (104, 5);
            EXPECT_GT (band.getAlpha(), 0x60) << c.name;
            EXPECT_LT (band.getSaturation(), 0.1f) << c.name;
        }
    }
    fade.MidiLearner::inverted = false;
}

TEST_F (TTMixerTest, TheCurveRepaintsOnTheMessageThreadWhenItsParametersChange)
{
    CrossfaderCurveGraph graph (&manager);
    graph.setSize (130, 43);
    graph.setVisible (true);
    auto& recorder = RepaintRecorder::install (graph);
    struct Case
    {
        int index;
        float value;
        bool fromAnotherThread;
        const char* name;
    };
    const Case cases[] = {
        {TurntableManager::crossfadeIndex, 0.8f, false, "Crossfade"},
        {TurntableManager::crossfadeCurveIndex, 2.0f, false, "CrossfadeCurve"},
        {TurntableManager::crossfadeOffsetIndex, 0.3f, false, "CrossfadeOffset"},
        {TurntableManager::crossfadeIndex, 0.1f, true, "Crossfade from another thread"},
        {TurntableManager::firstCrossPointIndex, 1.0f, false, "a cue point is not drawn"},
    };
    for (const auto& c : cases)
    {
        // Lets repaints still pending from setup or the case before arrive first, so that after
        // the clear only this case's change is recorded.
        runMessageLoop (20);
        recorder.dirty.clear();
        auto& p = crossfader (c.index);
        // updateValue is given the value on the 0 to 1 scale, so the plain value is converted
        // first. setPlainValue needs no conversion.
        if (c.fromAnotherThread)
            onAudioThread ([&] { p.updateValue (p.convertTo0to1 (c.value), true, 0.0); });
        else
            p.setPlainValue (c.value);
        runMessageLoop (50);
        // The comparison works both ways: the cue point must leave the list empty, and each of the
        // other parameters must put something in it.
        EXPECT_EQ (recorder.dirty.isEmpty(), c.index == TurntableManager::firstCrossPointIndex) << c.name;
    }
    // JUCE components may be repainted only on the message thread, so the change made on the other
    // thread has to be passed across before the graph reacts.
    EXPECT_EQ (recorder.offMessageThread.load(), 0);
}

TEST_F (TTMixerTest, PanKnobsReturnToTheCentreOnADoubleClick)
{
    auto mixer = openMixer();
    PeerMouse mouse (*mixer);
    for (auto* pan : {mixer->leftPan.get(), mixer->rightPan.get()})
    {
        // 0.5 on the 0 to 1 scale is the plain value 0, the centre. The 60 set next moves the knob
        // away, so the double click has something to undo.
        EXPECT_FLOAT_EQ (pan->param->getDefaultValue(), 0.5f);
        pan->param->setPlainValue (60.0f);
        const auto at = centreOf (*pan);
        // Two presses at the same spot with no wait between them count as a double click.
        for (int click = 0; click < 2; ++click)
        {
            mouse.press (at);
            mouse.release (at);
        }
        EXPECT_NEAR (pan->param->getPlainValue(), 0.0f, 1e-3f) << pan->param->getName (20);
    }
}

TEST_F (TTMixerTest, MuteAndCuePointsActOnTheDecksOnlyWhileHeld)
{
    startLinkedLoop (0, 0);
    startLinkedLoop (1, 1);
    auto mixer = openMixer();
    PeerMouse mouse (*mixer);
    auto& fade = crossfader (TurntableManager::crossfadeIndex);

    // Eight blocks follow each press and each release, so the gains can settle before deckLevel
    // looks at the last block. The checks in whileHeld must run before the release.
    const auto heldAndReleased = [&] (juce::Component& button, auto&& whileHeld, auto&& afterwards)
    {
        mouse.press (centreOf (button));
        runBlocks (8);
        whileHeld();
        mouse.release (centreOf (button));
        runBlocks (8);
        afterwards();
    };

    runBlocks (8);
    ASSERT_GT (deckLevel (0), 0.1f) << "deck I plays at the centre";
    heldAndReleased (
        *mixer->leftMute,
        [&]
        {
            EXPECT_LT (deckLevel (0), 1e-4f) << "held mute";
            EXPECT_GT (deckLevel (1), 0.1f) << "deck II while deck I is muted";
        },
        [&] { EXPECT_GT (deckLevel (0), 0.1f) << "released mute"; });

    fade.setPlainValue (1.0f);
    runBlocks (8);
    ASSERT_LT (deckLevel (0), 1e-4f) << "deck I faded out at the right";
    heldAndReleased (
        *mixer->crossPointButtons[1],
        [&]
        {
            EXPECT_GT (deckLevel (0), 0.1f) << "cue point 1 centres the gains";
            EXPECT_GT (deckLevel (1), 0.1f);
            EXPECT_EQ (fade.getPlainValue(), 1.0f) << "\"Crossfade\" is left as it was";
        },
        [&] { EXPECT_LT (deckLevel (0), 1e-4f) << "released cue point"; });
}

TEST_F (TTMixerTest, DeleteOnAnyChildIsConsumedAsTheRemovalRequest)
{
    auto mixer = openMixer();
    auto* peer = mixer->getPeer();
    ASSERT_NE (peer, nullptr);
    mixer->toFront (true);
    // JUCE offers a key to the focused component first and then to its parents. Putting the focus
    // on the crossfader means that the mixer has to catch the key on its way up.
    mixer->crossfader->setWantsKeyboardFocus (true);
    mixer->crossfader->grabKeyboardFocus();
    // Focus comes from the window system and may take a moment; 2000 ms is the limit, and the loop
    // ends as soon as the focus arrives.
    runMessageLoopUntil ([&] { return mixer->crossfader->hasKeyboardFocus (false); }, 2000);
    ASSERT_TRUE (mixer->crossfader->hasKeyboardFocus (false)) << "the crossfader holds the focus";

    struct Case
    {
        juce::KeyPress key;
        bool consumed;
        const char* name;
    };
    // Only the plain keys are consumed. With a modifier, as in Option Delete, the key must be left
    // for others to handle.
    const Case cases[] = {
        {juce::KeyPress (juce::KeyPress::deleteKey), true, "Delete"},
        {juce::KeyPress (juce::KeyPress::backspaceKey), true, "Backspace"},
        {juce::KeyPress (juce::KeyPress::deleteKey, juce::ModifierKeys::altModifier, 0), false,
         "Option Delete"},
        {juce::KeyPress ('x'), false, "x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (peer->handleKeyPress (c.key), c.consumed) << c.name;
    EXPECT_TRUE (mixer->isOnDesktop()) << "the cell stays";
}

TEST_F (TTMixerTest, TheMixBlocksAllocateNothingWhileTheDeckPanelsWork)
{
    startLinkedLoop (0, 0);
    auto& fade = crossfader (TurntableManager::crossfadeIndex);
    constexpr int cc = 21;
    {
        // The crossfader learns controller 21 on channel 1, so the events that the audio thread
        // sends below move this parameter from within the blocks.
        MidiMessageParsed record (juce::MidiMessage::controllerEvent (1, cc, 64), "");
        fade.mapMidiCommand (record);
        runMessageLoop (30);
    }
    ASSERT_EQ (fade.getNumLearntMessages(), 1);

    auto mixer = openMixer();
    tt_Slicer slicer (&deck (0));
    slicer.addToDesktop (0);
    slicer.setVisible (true);
    slicer.setTopLeftPosition (0, 200);
    DeckControl deckControl (&deck (0));
    deckControl.addToDesktop (0);
    deckControl.setVisible (true);
    deckControl.setTopLeftPosition (400, 0);
    LoopRoller roller (&deck (0));
    roller.addToDesktop (0);
    roller.setVisible (true);
    roller.setTopLeftPosition (400, 250);
    PeerMouse mixerMouse (*mixer), slicerMouse (slicer), deckMouse (deckControl), rollMouse (roller);
    const auto cellOfRow = roller.loopControl->getBounds().getTopLeft() + juce::Point<int> (60, 10);

    std::atomic<bool> stopping{false};
    std::atomic<int> blocks{0};
    juce::MidiBuffer midi;
    // The space is reserved before the thread starts, because addEvent runs under the allocation
    // guard and must not have to grow the buffer.
    midi.ensureSize (1024);
    std::thread audio (
        [&]
        {
            // The guard is created inside the thread function and lives as long as the block loop,
            // while the message thread builds pictures, which needs memory.
            AllocationGuard guard;
            while (!stopping.load())
            {
                midi.clear();
                // The controller alternates between 10 and 120 of 127, about 0.08 and 0.94, so the
                // parameter should be seen both under 0.2 and over 0.8 at the end.
                midi.addEvent (juce::MidiMessage::controllerEvent (1, cc, blocks.load() % 2 == 0 ? 10 : 120),
                               100);
                runBlock (output, midi);
                blocks.fetch_add (1);
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        });

    // The curve, a pan knob, a mute, a cue point, a slice button, the disc (a scratch) and a
    // roll cell (held while the pictures are taken); pictures between presses.
    const std::tuple<juce::Component*, PeerMouse*, juce::Point<int>> presses[] = {
        {mixer.get(), &mixerMouse, {110, 105}},
        {mixer.get(), &mixerMouse, centreOf (*mixer->leftPan)},
        {mixer.get(), &mixerMouse, centreOf (*mixer->leftMute)},
        {mixer.get(), &mixerMouse, centreOf (*mixer->crossPointButtons[2])},
        {&slicer, &slicerMouse, centreOf (*slicer.sliceButtons[2])},
        {&deckControl, &deckMouse, centreOf (deckControl.disc)},
        {&roller, &rollMouse, cellOfRow}};
    constexpr int numPresses = (int)std::size (presses);
    float lowest = 1.0f, highest = 0.0f;
    bool scratched = false, rolled = false;
    // 3 x 7 = 21 rounds, so each target is pressed three times, with the other panels in between.
    for (int round = 0; round < 3 * numPresses; ++round)
    {
        const auto& [window, mouse, at] = presses[round % numPresses];
        clock.setTransport (120.0, 4, 4.0 * round, true);
        mouse->press (at);
        mouse->drag (at + juce::Point<int> (30, 3));
        runMessageLoop (5);
        // The scratch and the roll are read while the button is down, and gathered with "or",
        // because in most rounds another control is being pressed.
        scratched = scratched || deck (0).isMouseScratching();
        rolled = rolled || deck (0).parameter (Turntable::sliceTriggerIndex).getPlainValue() > 0.5f;
        for (auto* shown : {(juce::Component*)mixer.get(), (juce::Component*)&slicer,
                            (juce::Component*)&deckControl, (juce::Component*)&roller})
            shown->createComponentSnapshot (shown->getLocalBounds());
        mouse->release (at + juce::Point<int> (30, 3));
        runMessageLoop (5);
        // The audio thread keeps moving the value, so one reading proves little. The extremes are
        // collected over all rounds and checked after the thread has ended.
        lowest = juce::jmin (lowest, fade.getPlainValue());
        highest = juce::jmax (highest, fade.getPlainValue());
    }
    // The thread uses this test's locals by reference, and destroying a std::thread that is still
    // joinable ends the program. So nothing between its start and this join may leave the test
    // early, which is why the fatal assertion on the learnt message comes before the start.
    stopping = true;
    audio.join();
    EXPECT_GT (blocks.load(), 10);
    EXPECT_LT (lowest, 0.2f) << "learnt MIDI moved \"Crossfade\" down";
    EXPECT_GT (highest, 0.8f) << "and up";
    EXPECT_FALSE (slicer.waveform->snapshot.isEmpty()) << "the slicer took snapshots";
    EXPECT_TRUE (scratched) << "the disc scratched the deck";
    EXPECT_TRUE (rolled) << "a roll was held";
}
