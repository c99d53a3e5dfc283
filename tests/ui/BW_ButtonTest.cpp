/*
 * Drives a button bound to a MIDI-mappable parameter by calling its mouse handlers directly, and
 * checks the parameter's value, its gesture flag and the begin and end calls that a host hears.
 * Value and flag are checked right after each handler, while the host's calls are counted once the
 * message loop has run. The remaining tests cover how the button looks: corners, colours, glow,
 * tooltip, and the icon or short text.
 */
#include "WidgetTestSupport.h"

#include "support/MessageLoop.h"
#include "support/Snapshot.h"
#include "ui/BW_buttons.h"

using namespace widgettest;

namespace
{
class BW_ButtonTest : public SchemeFixture
{
protected:
    // This body runs before processor and the base fixture are torn down, so a menu cannot outlive
    // the parameters it was opened for.
    ~BW_ButtonTest() override { juce::PopupMenu::dismissAllActiveMenus(); }
    TestProcessor processor;
};
} // namespace

TEST_F (BW_ButtonTest, PressAndReleaseFollowTheMidiMode)
{
    // learnClick is a plain left click on a parameter that already waits for MIDI; it must edit
    // nothing and leave the waiting on.
    enum Click
    {
        leftClick,
        rightClick,
        learnClick
    };
    struct Case
    {
        const char* name;
        int mode;
        float start;
        Click click;
        float afterPress, afterRelease;
        int gestures; // host begin/end pairs
    };
    // A left press flips the value, and 0.5 already counts as on, so it goes to 0. Modes 0 and 1
    // keep the pressed value on release, while mode 2 ends at 0: starting from 0 it gives 1 then
    // 0, starting from 1 it gives 0 and 0. Right clicks and learning clicks open no gesture.
    const Case cases[] = {
        {"normal off: press turns on, release keeps it", 0, 0.0f, leftClick, 1.0f, 1.0f, 1},
        {"normal on: press turns off", 0, 1.0f, leftClick, 0.0f, 0.0f, 1},
        {"normal at 0.5 counts as on", 0, 0.5f, leftClick, 0.0f, 0.0f, 1},
        {"normal right-click opens the menu", 0, 0.0f, rightClick, 0.0f, 0.0f, 0},
        {"normal while learning", 0, 1.0f, learnClick, 1.0f, 1.0f, 0},
        {"toggle off: press turns on", 1, 0.0f, leftClick, 1.0f, 1.0f, 1},
        {"toggle on: press turns off", 1, 1.0f, leftClick, 0.0f, 0.0f, 1},
        {"toggle right-click", 1, 1.0f, rightClick, 1.0f, 1.0f, 0},
        {"toggle while learning", 1, 0.0f, learnClick, 0.0f, 0.0f, 0},
        {"momentary off: on while held", 2, 0.0f, leftClick, 1.0f, 0.0f, 1},
        {"momentary already on: press switches off", 2, 1.0f, leftClick, 0.0f, 0.0f, 1},
        {"momentary right-click keeps a held value", 2, 1.0f, rightClick, 1.0f, 1.0f, 0},
        {"momentary while learning", 2, 0.0f, learnClick, 0.0f, 0.0f, 0},
    };

    for (const auto& c : cases)
    {
        // The processor takes ownership, so nothing is deleted here and the parameters of earlier
        // cases stay registered.
        auto* p = new MidiParam (juce::String ("B") + c.name, {0.0f, 1.0f});
        processor.addParameter (p);
        HostListener host;
        processor.addListener (&host);
        p->midiMode = c.mode;
        p->getParamObject()->storeValue (c.start);
        if (c.click == learnClick)
            p->mapNextMidi();

        {
            // The button is gone before the message loop runs below, so the host's calls must be
            // complete without it.
            BW_Button b (p);
            b.setSize (40, 30);
            const auto mods = c.click == rightClick
                                  ? rightButton()
                                  : juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
            b.mouseDown (mouseAt (b, {10, 10}, {10, 10}, mods));
            EXPECT_FLOAT_EQ (p->getParamObject()->value.load(), c.afterPress) << c.name << " (press)";
            EXPECT_EQ (p->getParamObject()->isGestureOn(), c.gestures > 0) << c.name << " (gesture flag)";
            juce::PopupMenu::dismissAllActiveMenus();
            b.mouseUp (mouseAt (b, {10, 10}, {10, 10}, mods));
            EXPECT_FLOAT_EQ (p->getParamObject()->value.load(), c.afterRelease) << c.name << " (release)";
            EXPECT_FALSE (p->getParamObject()->isGestureOn()) << c.name;
            EXPECT_EQ (p->isLearning(), c.click == learnClick) << c.name;
        }
        gltest::runMessageLoop (200);
        EXPECT_EQ (host.begins.load(), c.gestures) << c.name;
        EXPECT_EQ (host.ends.load(), c.gestures) << c.name;
        if (c.afterPress != c.start)
        {
            EXPECT_GT (host.valueChanges.load(), 0) << c.name << ": the host hears the new value";
        }
        // host ends with this turn of the loop but the processor lives on, so it must be removed
        // before it goes out of scope.
        processor.removeListener (&host);
        p->clearMap();
    }
}

TEST_F (BW_ButtonTest, DisabledButtonIgnoresPresses)
{
    MidiParam p ("Mute", {0.0f, 1.0f});
    juce::Component parent;
    BW_Button b (&p);
    parent.addAndMakeVisible (b);
    b.setSize (40, 30);
    // A JUCE component counts as enabled only while its parents are, so this blocks the button
    // without disabling the button itself.
    parent.setEnabled (false);
    b.mouseDown (mouseAt (b, {10, 10}, {10, 10}));
    EXPECT_FLOAT_EQ (p.getParamObject()->value.load(), 0.0f);
    EXPECT_FALSE (p.getParamObject()->isGestureOn());
    b.mouseUp (mouseAt (b, {10, 10}, {10, 10}));
    EXPECT_FALSE (p.getParamObject()->isGestureOn());
}

TEST_F (BW_ButtonTest, ConnectedEdgesMakeTheCornersSquare)
{
    MidiParam p ("Mute", {0.0f, 1.0f});
    BW_Button b (&p);
    EXPECT_FALSE (b.getProperties().contains ("square"));
    // The second 12 checks that setting the same edges again changes nothing; each 0 checks that
    // the corners can become round again.
    for (int edges : {1, 2, 0, 12, 12, 0})
    {
        b.setConnectedEdges (edges);
        EXPECT_EQ ((bool)b.getProperties()["square"], edges != 0) << "edges " << edges;
        EXPECT_EQ (b.connectedEdges, edges);
    }
}

TEST_F (BW_ButtonTest, ConstructionTakesNameAndColours)
{
    MidiParam p ("A Long Parameter Name", {0.0f, 1.0f});
    // The button colours derive their alpha from this 100: three quarters (75) when on, one
    // quarter (25) when off.
    p.getParamObject()->colour = juce::Colour (0x64102030); // alpha 100
    BW_Button b (&p);
    EXPECT_EQ (b.getName(), "A Long Parameter Name");
    EXPECT_EQ (b.findColour (juce::TextButton::buttonOnColourId).getAlpha(), 75);
    EXPECT_EQ (b.findColour (juce::TextButton::buttonColourId).getAlpha(), 25);
    EXPECT_EQ (b.getComponentEffect(), nullptr) << "no glow before the first change message";
    EXPECT_EQ (b.getMidiParam(), &p);
    // With false as the result, JUCE offers the space key to other components instead of treating
    // it as used up.
    EXPECT_FALSE (b.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey), &b));

    // The glow is installed by a change message, which needs the message loop to run before it can
    // arrive.
    p.mapNextMidi();
    EXPECT_TRUE (gltest::runMessageLoopUntil ([&] { return b.getComponentEffect() == &b.glow; }, 1000));
    EXPECT_EQ (b.findColour (StyleSheet::lightColourId), p.getParamObject()->colour);
    p.clearMap();
}

TEST_F (BW_ButtonTest, AShortTextOrAnIconStandsForANameThatDoesNotFitAndTheNameBecomesTheTooltip)
{
    MidiParam p ("Slice Trigger", {0.0f, 1.0f});
    struct Case
    {
        const char* ownTooltip;
        bool icon;
        const char* tooltip;
        const char* name;
    };
    const Case cases[] = {
        {"", false, "Slice Trigger", "short text: the name as tooltip"},
        {"", true, "Slice Trigger", "icon: the name as tooltip"},
        {"Roll the loop", false, "Roll the loop", "a tooltip set before stays"},
    };
    for (const auto& c : cases)
    {
        BW_Button b (&p);
        b.setSize (25, 25);
        b.setTooltip (c.ownTooltip);
        // Has to come before the icon or short text is set, because it is the picture that the
        // later one must differ from.
        const auto plain = gltest::saveSnapshot (b, "button_name_cut");
        if (c.icon)
        {
            juce::Path square;
            square.addRectangle (0.0f, 0.0f, 10.0f, 10.0f);
            juce::DrawablePath icon;
            icon.setPath (square);
            icon.setFill (juce::Colours::white);
            // icon is destroyed at the end of this block, yet the button is drawn again
            // afterwards, so the button must not depend on this object.
            b.setIcon (icon);
        }
        else
        {
            b.setShortText ("Roll");
        }
        EXPECT_EQ (b.getTooltip(), c.tooltip) << c.name;
        EXPECT_EQ (b.drawsIcon(), c.icon) << c.name;
        EXPECT_TRUE (gltest::differ (plain, gltest::saveSnapshot (b, "button_short")))
            << c.name << ": drawn anew";
    }
}
