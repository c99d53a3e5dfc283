/*
 * Checks a deck's platter panel, and the bracket painter paintGroup, against tables of expected
 * values. The panel tests open their panel through openPanel, work it by clicks, mouse presses or
 * direct buttonClicked calls, and then read the widgets or the deck behind them. The touch mode,
 * the parameters and the MIDI adaptor belong to the deck, so a test prepares the deck first and
 * lets the panel follow. Timed checks advance now by hand and run a platter block before they
 * look.
 */
#include "panels/TT_MidiAdaptorUI.h"

#include "MidiPanelTest.h"
#include "globals/ColourIds.h"
#include "support/Snapshot.h"

using namespace gltest;

namespace
{
/** A 216 x 430 platter panel of deck 0 on the desktop. */
class TT_MidiAdaptorUITest : public MidiPanelTest
{
protected:
    // The mode goes into the deck before the panel is built, so the panel starts in that mode
    // without a click; the "at start" cases rest on this order. The caller owns the panel.
    std::unique_ptr<TT_MidiAdaptorUI> openPanel (int mode)
    {
        deck (0).midiTouchMode = mode;
        auto panel = std::make_unique<TT_MidiAdaptorUI> (&deck (0));
        show (*panel, 216, 430);
        return panel;
    }
};
} // namespace

TEST_F (TT_MidiAdaptorUITest, LaysOutTheModeRowsTheDiscAndTheFilter)
{
    auto panel = openPanel (0);
    EXPECT_EQ (panel->getName(), "Scratch");
    EXPECT_EQ (panel->getComponentID(), "Scratch0");
    struct Case
    {
        juce::Component* c;
        juce::Rectangle<int> bounds;
        const char* name;
    };
    // With 12 pixels free on the left, 204 of the 216 remain: halves of 102 for the mode buttons,
    // and a third of 68 for a learn button beside 136 - 4 = 132. The scratch row and the first
    // tick row share one rectangle, as one is hidden while the other shows. The disc ends at 152,
    // 4 pixels before the sliders, which run from 156 to 216.
    const Case cases[] = {
        {&panel->positionButton, {12, 20, 102, 20}, "Position: half 102"},
        {&panel->velocityButton, {114, 20, 102, 20}, "Velocity"},
        {&panel->touchButton, {12, 48, 132, 20}, "touch: third 68"},
        {&panel->touchLearn, {148, 48, 68, 20}, "touch learn"},
        {&panel->scratchSlider, {12, 72, 132, 20}, "scratch"},
        {&panel->scratchLearn, {148, 72, 68, 20}, "scratch learn"},
        {&panel->tickForwardButton, {12, 72, 132, 20}, "tick forward"},
        {&panel->forwardLearn, {148, 72, 68, 20}, "forward learn"},
        {&panel->tickBackButton, {12, 92, 132, 20}, "tick back"},
        {&panel->backLearn, {148, 92, 68, 20}, "back learn"},
        {panel->disc.get(), {12, 137, 140, 211}, "disc: the side sliders end at the right edge"},
        {&panel->speedGraph, {12, 338, 204, 40}, "speed graph at the first layout"},
        {&panel->frictionSlider, {156, 137, 60, 105}, "friction"},
        {&panel->sensitivitySlider, {156, 242, 60, 105}, "sensitivity"},
        {&panel->filterSwitch, {12, 400, 70, 20}, "filter switch"},
        {&panel->filterFrequencyKnob, {82, 380, 35, 50}, "filter frequency"},
        {&panel->filterWidthKnob, {117, 380, 35, 50}, "filter width"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.c->getBounds(), c.bounds) << c.name;
    EXPECT_EQ (panel->disc->getDeck(), &deck (0));
    EXPECT_EQ (panel->speedGraph.deck, &deck (0));
    EXPECT_TRUE (hasContent (saveSnapshot (*panel, "midi-platter-velocity")));
    deck (0).midiTouchMode = 1;
    // The handler is called directly to bring the open panel into line with the mode just written
    // to the deck, so the second snapshot shows the tick rows.
    panel->buttonClicked (&panel->positionButton);
    EXPECT_TRUE (hasContent (saveSnapshot (*panel, "midi-platter-position")));
}

TEST_F (TT_MidiAdaptorUITest, TheModeShowsItsRowsAndTheModeButtonsSetIt)
{
    struct Case
    {
        int modeBefore;
        // A pointer to member lets the table name a button before a panel exists, as each case
        // builds its own. Null means no click.
        juce::TextButton TT_MidiAdaptorUI::*button;
        int modeAfter;
        const char* name;
    };
    const Case cases[] = {
        {0, nullptr, 0, "Velocity at start"},
        {1, nullptr, 1, "Position at start"},
        {0, &TT_MidiAdaptorUI::positionButton, 1, "Position chosen"},
        {1, &TT_MidiAdaptorUI::positionButton, 1, "Position chosen again stays on"},
        {1, &TT_MidiAdaptorUI::velocityButton, 0, "Velocity chosen"},
    };
    for (const auto& c : cases)
    {
        auto panel = openPanel (c.modeBefore);
        if (c.button != nullptr)
            click (*panel, (*panel).*c.button);
        // One flag decides the rest: Position shows the four tick controls and hides the scratch
        // row, Velocity does the reverse. The two mode buttons are each other's opposite even
        // after a second click on the one already on.
        const bool position = c.modeAfter == 1;
        EXPECT_EQ (deck (0).midiTouchMode.load(), c.modeAfter) << c.name;
        EXPECT_EQ (panel->positionButton.getToggleState(), position) << c.name;
        EXPECT_EQ (panel->velocityButton.getToggleState(), !position) << c.name;
        EXPECT_EQ (panel->scratchSlider.isVisible(), !position) << c.name;
        EXPECT_EQ (panel->scratchLearn.isVisible(), !position) << c.name;
        // The label is a component of its own with its own visibility, so it has to be hidden
        // along with the slider or its text would stay over the tick row.
        ASSERT_NE (panel->scratchSlider.label, nullptr) << c.name;
        EXPECT_EQ (panel->scratchSlider.label->isVisible(), !position) << c.name;
        for (juce::Component* tick :
             {(juce::Component*)&panel->tickForwardButton, (juce::Component*)&panel->forwardLearn,
              (juce::Component*)&panel->tickBackButton, (juce::Component*)&panel->backLearn})
            EXPECT_EQ (tick->isVisible(), position) << c.name;
    }
}

TEST_F (TT_MidiAdaptorUITest, LearnButtonsArmTheirParameterOrTheTickLearn)
{
    auto panel = openPanel (0);
    struct Case
    {
        juce::TextButton TT_MidiAdaptorUI::*button;
        int parameter;
        const char* name;
    };
    const Case cases[] = {
        {&TT_MidiAdaptorUI::touchLearn, Turntable::touchIndex, "touch"},
        {&TT_MidiAdaptorUI::scratchLearn, Turntable::freqTargetIndex, "scratch"},
    };
    for (const auto& c : cases)
    {
        auto& p = deck (0).parameter (c.parameter);
        // A mapping is learnt first, so that the count falling from 1 to 0 proves the click
        // cleared it; an unmapped parameter would read 0 anyway.
        MidiMessageParsed old (juce::MidiMessage::controllerEvent (1, 20, 64), {});
        p.mapMidiCommand (old);
        ASSERT_EQ (p.getNumLearntMessages(), 1) << c.name;
        click (*panel, (*panel).*c.button);
        EXPECT_EQ (p.getNumLearntMessages(), 0) << c.name << ": the old map is cleared";
        EXPECT_TRUE (p.isLearning()) << c.name;
        p.clearMap();
    }

    // Forward, then back 100 ms later: only back is armed, timed from the second click.
    deck (0).midiTouchMode = 1;
    // The panel was opened in Velocity mode, where the tick learn buttons are hidden, so it is
    // moved to Position before they are clicked.
    panel->buttonClicked (&panel->positionButton);
    messages.clear();
    auto& adaptor = *deck (0).midiAdaptor;
    click (*panel, panel->forwardLearn);
    EXPECT_EQ (adaptor.getTickLearn(), TurntableMidiAdaptor::TickLearn::forward);
    now += 100;
    click (*panel, panel->backLearn);
    EXPECT_EQ (adaptor.getTickLearn(), TurntableMidiAdaptor::TickLearn::back);
    EXPECT_EQ (messages.get(), juce::StringArray ({"Waiting for Midi", "Waiting for Midi"}));
    // This is 5099 ms after the forward click but 4999 ms after the back click. A timeout still
    // counted from the first click would have ended the learn by now.
    now += 4999;
    platterBlock (deck (0));
    EXPECT_EQ (adaptor.getTickLearn(), TurntableMidiAdaptor::TickLearn::back)
        << "4999 ms after the second click";
    now += 1;
    platterBlock (deck (0));
    EXPECT_EQ (adaptor.getTickLearn(), TurntableMidiAdaptor::TickLearn::none) << "5000 ms";
}

TEST_F (TT_MidiAdaptorUITest, TheScratchSliderHoldsTouchAndTheFilterSwitchSetsUseControl)
{
    auto panel = openPanel (0);
    auto& touch = deck (0).parameter (Turntable::touchIndex);
    const auto centreOf = [&] (juce::Component& c)
    { return panel->getLocalPoint (&c, c.getLocalBounds().getCentre()); };
    PeerMouse mouse (*panel);

    struct Case
    {
        float before;
        const char* name;
    };
    for (const auto& c : {Case{0.0f, "Touch off before"}, Case{1.0f, "Touch already on"}})
    {
        touch.setPlainValue (c.before);
        // The marker value -1 is set after setPlainValue, so a later change can only come from the
        // press. With Touch already at 1 the value alone could not show that the press wrote it.
        touch.lastEditTime = -1;
        mouse.press (centreOf (panel->scratchSlider));
        EXPECT_EQ (touch.getPlainValue(), 1.0f) << c.name;
        EXPECT_NE (touch.lastEditTime.load(), -1) << c.name << ": written, not compared";
        touch.lastEditTime = -1;
        mouse.release (centreOf (panel->scratchSlider));
        EXPECT_EQ (touch.getPlainValue(), 0.0f) << c.name;
        EXPECT_NE (touch.lastEditTime.load(), -1) << c.name;
    }

    touch.lastEditTime = -1;
    mouse.press (centreOf (panel->frictionSlider));
    mouse.release (centreOf (panel->frictionSlider));
    EXPECT_EQ (touch.lastEditTime.load(), -1) << "a press elsewhere leaves Touch alone";

    // The switch has to start on, because the loop expects the first click to turn it off and the
    // second to turn it on again.
    ASSERT_TRUE (panel->filterSwitch.getToggleState());
    for (bool expected : {false, true})
    {
        click (*panel, panel->filterSwitch);
        EXPECT_EQ (deck (0).midiAdaptor->useControl.load(), expected);
        EXPECT_EQ (panel->filterSwitch.getToggleState(), expected);
    }
}

TEST (PaintGroup, DrawsTheBracketOutsideItsComponentsAndOnlyWhereItHasLength)
{
    struct Case
    {
        juce::Rectangle<int> first, last;
        bool vertical, horizontal;
        const char* name;
    };
    // For the first component at 30, 40 the bracket's corner lies at 26, 36. In the second case
    // the last component ends at x = 20, left of 26, so the horizontal line has no length; in the
    // third it ends at y = 30, above 36, so the vertical one has none.
    const Case cases[] = {
        {{30, 40, 20, 20}, {60, 70, 20, 20}, true, true, "first above and left of last"},
        {{30, 40, 20, 20}, {10, 70, 10, 20}, true, false, "last ends left of first"},
        {{30, 40, 20, 20}, {60, 20, 20, 10}, false, true, "last ends above first"},
    };
    for (const auto& c : cases)
    {
        juce::Component parent, first, last;
        parent.setSize (120, 120);
        first.setBounds (c.first);
        last.setBounds (c.last);
        for (auto* child : {&first, &last})
        {
            parent.addChildComponent (child);
            child->setColour (gl::colourIds::textColourId, juce::Colours::white);
        }
        // The image starts fully transparent, so an alpha above 0 means that paintGroup drew
        // there.
        juce::Image image (juce::Image::ARGB, 120, 120, true);
        {
            juce::Graphics g (image);
            paintGroup (g, {}, &first, &last);
        }
        // The samples are taken 2 pixels along each line, away from the corner, where one line
        // could be mistaken for the other.
        const int left = c.first.getX() - 4, top = c.first.getY() - 4;
        EXPECT_EQ (image.getPixelAt (left, top + 2).getAlpha() > 0, c.vertical) << c.name;
        EXPECT_EQ (image.getPixelAt (left + 2, top).getAlpha() > 0, c.horizontal) << c.name;
        EXPECT_EQ (image.getPixelAt (left + 1, top + 1).getAlpha(), 0) << c.name << ": 1 pixel lines";
        EXPECT_EQ (image.getPixelAt (left - 1, top + 2).getAlpha(), 0) << c.name;
        if (c.vertical)
        {
            EXPECT_GT (image.getPixelAt (left, top + 2).getAlpha(),
                       image.getPixelAt (left, c.last.getBottom()).getAlpha())
                << c.name << ": fades downwards";
        }
    }
}
