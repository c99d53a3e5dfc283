/*
 * Plays mouse, menu and typed input into a slider bound to a MIDI parameter and checks what
 * reaches the parameter and the host. A left press opens a gesture, drags edit within it, and
 * release, lost focus or deletion closes it. Right clicks, command clicks and clicks during MIDI
 * learning edit nothing by themselves. Menu choices come back as numbers whose range selects the
 * action; some tests check the numbers in the menus, another what the callback does with them.
 * Changes announced by the parameter reach the slider through the message loop, so tests run it
 * before looking.
 */
#include "WidgetTestSupport.h"

#include "core/ObjectWithParamArray.h"
#include "support/MessageLoop.h"
#include "ui/BW_Slider.h"

using namespace widgettest;

namespace
{
class BW_SliderTest : public SchemeFixture
{
protected:
    ~BW_SliderTest() override
    {
        // The destructor also runs when an ASSERT has ended a test early, so an open menu cannot
        // leak into the next test.
        juce::PopupMenu::dismissAllActiveMenus();
        // The flag outlives the test that sets it; left on, it would stop later sliders from
        // reporting gestures to the host.
        DawSupportsSyncAutomation = false;
    }

    /** A parameter 0..1 registered with the processor, which owns it. */
    MidiParam* registeredParam (const juce::String& name, juce::NormalisableRange<float> range = {0.0f, 1.0f})
    {
        auto* p = new MidiParam (name, range);
        processor.addParameter (p);
        return p;
    }

    TestProcessor processor;
};

// Collects the top level only, since JUCE's iterator does not enter submenus unless asked to.
juce::StringArray itemTexts (const juce::PopupMenu& menu)
{
    juce::StringArray texts;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        texts.add (it.getItem().text);
    return texts;
}

// The result belongs to menu and is valid only as long as menu is. It is null when no item has
// this text, and also when the first item that has it carries no submenu.
const juce::PopupMenu* subMenu (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == text)
            return it.getItem().subMenu.get();
    return nullptr;
}
} // namespace

//==============================================================================
TEST_F (BW_SliderTest, MouseRulesMapPressesAndDragsToValues)
{
    // pressAndDrag sends a single drag event to the end point and releases there, while pressOnly
    // releases where it went down. doubleClick calls its own handler with no press before it.
    enum Action
    {
        pressOnly,
        pressAndDrag,
        doubleClick
    };
    struct Case
    {
        const char* name;
        // Style 7 chooses by shape: 60 x 60 acts as a knob, 200 x 40 as a horizontal bar and 40 x
        // 120 as a vertical one. forceKnob makes even the 200 x 40 slider a knob. Style 1 goes by
        // height even when it is wide.
        int w, h, style;
        bool forceKnob, upsideDown;
        float start;
        // Both are points in the slider's coordinates, with y growing downwards; drag is where the
        // mouse ends, not a distance. A knob adds (pixels right + pixels up) / 300 to its value:
        // from 0.5, 60 px left gives 0.5 - 0.2 = 0.3, and 30 right with 30 down cancel out.
        juce::Point<int> press, drag;
        Action action;
        // Normalised to 0..1, as start is, while defaultValue below is in the parameter's plain
        // units.
        float expected;
        // JUCE normalises by raising the proportion to the power of skew: a default of 0.25 with
        // skew 0.5 becomes 0.25^0.5 = 0.5, and a default of 0 stays 0 with either skew.
        float skew = 1.0f, defaultValue = 0.0f;
    };

    // Bars take the position itself, so a press already changes the value: x = 50 of 200 gives
    // 0.25. Vertical ones count from the bottom: y = 30 of 120 gives 1 - 0.25 = 0.75, and style 1
    // at y = 30 of 150 gives 0.8. upsideDown mirrors a bar, so 0.25 becomes 0.75, but leaves the
    // knob's drag direction as it is. Results are held within 0..1: the knob at 0.1 dragged 330 px
    // left would reach -1.0 and stops at 0.
    const Case cases[] = {
        {"knob 300 px right from 0 reaches 1",
         60,
         60,
         7,
         false,
         false,
         0.0f,
         {30, 30},
         {330, 30},
         pressAndDrag,
         1.0f},
        {"knob 150 right and 150 up reaches 1",
         60,
         60,
         7,
         false,
         false,
         0.0f,
         {30, 30},
         {180, -120},
         pressAndDrag,
         1.0f},
        {"knob press without movement keeps value",
         60,
         60,
         7,
         false,
         false,
         0.4f,
         {5, 50},
         {5, 50},
         pressOnly,
         0.4f},
        {"knob 60 px left lowers by 0.2",
         60,
         60,
         7,
         false,
         false,
         0.5f,
         {30, 30},
         {-30, 30},
         pressAndDrag,
         0.3f},
        {"knob 30 px down lowers by 0.1",
         60,
         60,
         7,
         false,
         false,
         0.5f,
         {30, 30},
         {30, 60},
         pressAndDrag,
         0.4f},
        {"knob right and down cancel", 60, 60, 7, false, false, 0.5f, {30, 30}, {60, 60}, pressAndDrag, 0.5f},
        {"knob stops at 0", 60, 60, 7, false, false, 0.1f, {30, 30}, {-300, 30}, pressAndDrag, 0.0f},
        {"upside-down knob drags the usual way",
         60,
         60,
         7,
         false,
         true,
         0.5f,
         {30, 30},
         {60, 30},
         pressAndDrag,
         0.6f},
        {"bar 200 wide pressed at 50 jumps to 0.25",
         200,
         40,
         7,
         false,
         false,
         0.9f,
         {50, 20},
         {50, 20},
         pressOnly,
         0.25f},
        {"bar drag to 150 gives 0.75",
         200,
         40,
         7,
         false,
         false,
         0.0f,
         {50, 20},
         {150, 5},
         pressAndDrag,
         0.75f},
        {"bar drag beyond its end gives 1",
         200,
         40,
         7,
         false,
         false,
         0.0f,
         {50, 20},
         {400, 5},
         pressAndDrag,
         1.0f},
        {"upside-down bar mirrors", 200, 40, 7, false, true, 0.0f, {50, 20}, {50, 20}, pressOnly, 0.75f},
        {"vertical bar maps height", 40, 120, 7, false, false, 0.0f, {20, 30}, {20, 30}, pressOnly, 0.75f},
        {"upside-down vertical bar mirrors",
         40,
         120,
         7,
         false,
         true,
         0.0f,
         {20, 30},
         {20, 30},
         pressOnly,
         0.25f},
        {"forced knob on a wide slider drags relatively",
         200,
         40,
         7,
         true,
         false,
         0.5f,
         {50, 20},
         {80, 20},
         pressAndDrag,
         0.6f},
        {"forced knob press keeps value",
         200,
         40,
         7,
         true,
         false,
         0.5f,
         {150, 20},
         {150, 20},
         pressOnly,
         0.5f},
        {"style 1 maps height even when wide",
         200,
         40,
         1,
         false,
         false,
         0.0f,
         {100, 10},
         {100, 10},
         pressOnly,
         0.75f},
        {"style 1 drag", 30, 150, 1, false, false, 0.0f, {15, 140}, {15, 30}, pressAndDrag, 0.8f},
        {"linear style 2 wide maps width",
         200,
         24,
         2,
         false,
         false,
         0.0f,
         {50, 12},
         {50, 12},
         pressOnly,
         0.25f},
        {"double click: default 0.25 with skew 0.5 gives 0.5",
         60,
         60,
         7,
         false,
         false,
         0.9f,
         {30, 30},
         {30, 30},
         doubleClick,
         0.5f,
         0.5f,
         0.25f},
        {"double click: default 0 stays 0 whatever the skew",
         60,
         60,
         7,
         false,
         false,
         0.9f,
         {30, 30},
         {30, 30},
         doubleClick,
         0.0f,
         0.5f,
         0.0f},
        {"double click: skew 1 gives the default",
         60,
         60,
         7,
         false,
         false,
         0.9f,
         {30, 30},
         {30, 30},
         doubleClick,
         0.25f,
         1.0f,
         0.25f},
    };

    for (const auto& c : cases)
    {
        MidiParam p ("Level", juce::NormalisableRange<float> (0.0f, 1.0f, 0.0f, c.skew));
        auto* vo = p.getParamObject();
        vo->unqSet.defaultValue = c.defaultValue;
        // storeValue takes plain units, so the normalised start is converted first: with skew 0.5,
        // a start of 0.9 is stored as 0.9^2 = 0.81.
        vo->storeValue (p.convertFrom0to1 (c.start));

        BW_Slider s (&p);
        // These fields are set before setSize, because the layout it triggers depends on the style
        // and on forceKnob.
        s.style = c.style;
        s.forceKnob = c.forceKnob;
        s.upsideDown = c.upsideDown;
        s.setSize (c.w, c.h);

        if (c.action == doubleClick)
        {
            s.mouseDoubleClick (mouseAt (s, c.press, c.press, juce::ModifierKeys::leftButtonModifier, 2));
            // A double click has no release of its own to wait for, so its gesture must already be
            // closed when the handler returns.
            EXPECT_FALSE (vo->isGestureOn()) << c.name;
        }
        else
        {
            // mouseAt takes the current point first and the point of the press second; a drag
            // needs both.
            s.mouseDown (mouseAt (s, c.press, c.press));
            EXPECT_TRUE (vo->isGestureOn()) << c.name;
            if (c.action == pressAndDrag)
                s.mouseDrag (mouseAt (s, c.drag, c.press));
            s.mouseUp (mouseAt (s, c.action == pressAndDrag ? c.drag : c.press, c.press));
            EXPECT_FALSE (vo->isGestureOn()) << c.name;
        }
        EXPECT_NEAR (p.getValue(), c.expected, 1e-4f) << c.name;
    }
}

TEST_F (BW_SliderTest, ModifierClicksLeaveTheValueAlone)
{
    struct Case
    {
        const char* name;
        juce::ModifierKeys mods;
        bool learning;
    };
    // On this 200 px bar an ordinary press at x = 150 would set 0.75 and the drag to 190 would set
    // 0.95, so an untouched 0.4 shows that neither was taken as an edit.
    const Case cases[] = {
        {"right-click opens the menu", rightButton(), false},
        {"command-click opens the value editor", commandClick(), false},
        {"click while waiting for MIDI restarts the waiting", juce::ModifierKeys::leftButtonModifier, true},
    };

    for (const auto& c : cases)
    {
        MidiParam p ("Level", {0.0f, 1.0f});
        p.getParamObject()->storeValue (0.4f);
        if (c.learning)
            p.mapNextMidi();

        juce::Component parent;
        parent.setSize (300, 300);
        BW_Slider s (&p);
        parent.addAndMakeVisible (s);
        s.setBounds (0, 0, 200, 40);

        s.mouseDown (mouseAt (s, {150, 20}, {150, 20}, c.mods));
        EXPECT_FALSE (p.getParamObject()->isGestureOn()) << c.name;
        s.mouseDrag (mouseAt (s, {190, 20}, {150, 20}, c.mods));
        EXPECT_FLOAT_EQ (p.getParamObject()->value.load(), 0.4f)
            << c.name << ": a drag outside a gesture edits nothing";
        if (c.mods.isCommandDown())
        {
            ASSERT_NE (s.label, nullptr);
            EXPECT_TRUE (s.label->isBeingEdited()) << c.name;
            EXPECT_EQ (s.label->getCurrentTextEditor()->getText(), juce::String (0.4f)) << c.name;
            // true discards the editor's text, so closing it cannot change the value. It happens
            // before the release, which then meets a closed editor.
            s.label->hideEditor (true);
        }
        s.mouseUp (mouseAt (s, {150, 20}, {150, 20}, c.mods));
        // Only the right click gets here. JUCE returns true if a menu was open, so this call both
        // closes the menu and proves that it had been shown.
        if (!c.learning && !c.mods.isCommandDown())
        {
            EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus()) << c.name << ": no menu was open";
        }
        EXPECT_EQ (p.isLearning(), c.learning) << c.name;
        EXPECT_FALSE (p.getParamObject()->isGestureOn()) << c.name;
        juce::PopupMenu::dismissAllActiveMenus();
    }
}

TEST_F (BW_SliderTest, HostGesturesStayBalanced)
{
    enum Step
    {
        press,
        drag,
        release,
        rightPress,
        dblClick,
        loseFocus,
        deleteSlider
    };
    struct Case
    {
        const char* name;
        // Played in order on one slider. The last two steps end a gesture without a release:
        // focusLost has to close it, and so does the slider's destructor.
        std::vector<Step> steps;
        bool dawSyncs;
        int begins, ends;
        bool valueReported;
    };
    // begins equals ends in each row, because a host left with an open gesture would go on
    // treating the control as held. A double click counts as one complete gesture, a right click
    // as none.
    const Case cases[] = {
        {"press, drag, release", {press, drag, release}, false, 1, 1, true},
        {"two gestures", {press, release, press, drag, release}, false, 2, 2, true},
        {"right-click and release", {rightPress, release}, false, 0, 0, false},
        {"double click", {dblClick}, false, 1, 1, true},
        {"focus lost mid-drag", {press, drag, loseFocus}, false, 1, 1, true},
        {"slider deleted mid-drag", {press, drag, deleteSlider}, false, 1, 1, true},
        {"host that syncs itself gets no gestures", {press, drag, release}, true, 0, 0, true},
    };

    for (const auto& c : cases)
    {
        // The parameter has to be registered, since the processor's listeners hear only about
        // parameters the processor knows.
        auto* p = registeredParam (juce::String ("P") + c.name);
        HostListener host;
        processor.addListener (&host);
        // Set ahead of the slider, so the whole case runs under it. With true the host gets values
        // but no begin or end, though the parameter's own gesture flag must still go on during the
        // press.
        DawSupportsSyncAutomation = c.dawSyncs;

        // Held by pointer so that a step can destroy it in the middle of a gesture. No step may
        // follow deleteSlider, as the other steps use the slider.
        auto s = std::make_unique<BW_Slider> (p);
        s->setSize (200, 40);
        bool flagDuringPress = false;
        for (auto step : c.steps)
        {
            switch (step)
            {
            case press:
                s->mouseDown (mouseAt (*s, {20, 20}, {20, 20}));
                // Recorded here because by the end of the steps the gesture has been closed again;
                // with two presses the later one counts.
                flagDuringPress = p->getParamObject()->isGestureOn();
                break;
            case drag:
                s->mouseDrag (mouseAt (*s, {120, 20}, {20, 20}));
                break;
            case release:
                s->mouseUp (mouseAt (*s, {120, 20}, {20, 20}));
                break;
            case rightPress:
                s->mouseDown (mouseAt (*s, {20, 20}, {20, 20}, rightButton()));
                juce::PopupMenu::dismissAllActiveMenus();
                break;
            case dblClick:
                s->mouseDoubleClick (
                    mouseAt (*s, {20, 20}, {20, 20}, juce::ModifierKeys::leftButtonModifier, 2));
                break;
            case loseFocus:
                s->focusLost (juce::Component::focusChangedDirectly);
                break;
            case deleteSlider:
                s.reset();
                break;
            }
        }
        gltest::runMessageLoop (200); // the parameter's own deferred gesture work settles

        if (c.steps.front() == press)
        {
            EXPECT_TRUE (flagDuringPress) << c.name;
        }
        EXPECT_FALSE (p->getParamObject()->isGestureOn()) << c.name;
        EXPECT_EQ (host.begins.load(), c.begins) << c.name;
        EXPECT_EQ (host.ends.load(), c.ends) << c.name;
        EXPECT_EQ (host.valueChanges.load() > 0, c.valueReported) << c.name;
        // Does nothing if a step has already deleted the slider.
        s.reset();
        processor.removeListener (&host);
        DawSupportsSyncAutomation = false;
    }
}

TEST_F (BW_SliderTest, TypedValueIsTakenOnlyWhenItIsAPlainNumber)
{
    struct Case
    {
        const char* text;
        bool inverted;
        float expected;
    };
    // Digits and points are accepted, and reading stops at a second point, so 2.5.1 gives 2.5. A
    // number above the range is clamped, 150 to 100, and empty text counts as 0. A minus sign,
    // comma, space or letter rejects the whole text and leaves the 30 set below: -5 is not clamped
    // to 0. Inverting the parameter does not affect typed values.
    const Case cases[] = {
        {"42", false, 42.0f},   {"", false, 0.0f},    {"2.5.1", false, 2.5f},
        {"150", false, 100.0f}, {"-5", false, 30.0f}, {"5 dB", false, 30.0f},
        {"3,5", false, 30.0f},  {" 7", false, 30.0f}, {"42", true, 42.0f},
    };

    for (const auto& c : cases)
    {
        // The i keeps the two entries for 42 apart, as the processor holds the parameters of all
        // cases at the same time.
        auto* p = registeredParam (juce::String ("T") + c.text + (c.inverted ? "i" : ""), {0.0f, 100.0f});
        p->MidiLearner::inverted = c.inverted;
        p->getParamObject()->storeValue (30.0f);
        HostListener host;
        processor.addListener (&host);

        BW_Slider s (p);
        s.setSize (200, 40);
        s.mouseDown (mouseAt (s, {20, 20}, {20, 20}, commandClick()));
        // The release of the command click must leave the editor open; the ASSERT below also
        // guards the editor pointer used after it.
        s.mouseUp (mouseAt (s, {20, 20}, {20, 20}, commandClick()));
        ASSERT_TRUE (s.label->isBeingEdited()) << c.text;
        s.label->getCurrentTextEditor()->setText (c.text, false);
        // false keeps the text, so closing the editor here acts like confirming the entry.
        s.label->hideEditor (false);
        gltest::runMessageLoop (150);

        EXPECT_NEAR (p->getParamObject()->value.load(), c.expected, 1e-4f) << "typed \"" << c.text << "\"";
        EXPECT_FALSE (p->getParamObject()->isGestureOn()) << c.text;
        // Typing is a single change and not a grab, so the host must not hear a gesture begin.
        EXPECT_EQ (host.begins.load(), 0) << c.text;
        processor.removeListener (&host);
    }
}

TEST_F (BW_SliderTest, DisabledParameterCanStillBeGrabbed)
{
    MidiParam p ("Level", {0.0f, 1.0f});
    p.setEnabled (false);
    BW_Slider s (&p);
    s.setSize (200, 40);
    // The slider learns of the disabled parameter through the message loop, so its state is
    // awaited and not read at once.
    gltest::runMessageLoopUntil ([&] { return !s.isEnabled(); }, 1000);
    EXPECT_FALSE (s.isEnabled());

    s.mouseDown (mouseAt (s, {50, 20}, {50, 20}));
    // The press enables the slider for as long as it is held, and the release puts it back. The
    // press itself counts as an edit: 50 of 200 gives 0.25.
    EXPECT_TRUE (s.isEnabled());
    EXPECT_NEAR (p.getValue(), 0.25f, 1e-4f);
    s.mouseUp (mouseAt (s, {50, 20}, {50, 20}));
    EXPECT_FALSE (s.isEnabled());

    juce::Component parent;
    parent.addAndMakeVisible (s);
    // Only a slider disabled by its own parameter can be grabbed. Under a disabled parent the
    // press at 150, which would give 0.75, must leave 0.25.
    parent.setEnabled (false);
    s.mouseDown (mouseAt (s, {150, 20}, {150, 20}));
    EXPECT_NEAR (p.getValue(), 0.25f, 1e-4f) << "a disabled parent blocks the press";
    s.mouseUp (mouseAt (s, {150, 20}, {150, 20}));
}

TEST_F (BW_SliderTest, MenuOffersWhatTheParameterAllows)
{
    struct Case
    {
        const char* name;
        bool beat, pitch, baseKey;
        const char* sliderName;
        std::vector<juce::String> items;
    };
    // One kind of quantisation gets the plain entry Quantization; with both, the entries are named
    // apart. Base Key needs pitch as well as its flag, so the flag alone adds nothing. A slider
    // named crossfade, in whatever case, offers Hamster Style in place of invert.
    const Case cases[] = {
        {"plain", false, false, false, "Level", {"Parameter", "Midi Learn", "invert"}},
        {"beat only", true, false, false, "Level", {"Parameter", "Midi Learn", "Quantization", "invert"}},
        {"pitch only", false, true, false, "Level", {"Parameter", "Midi Learn", "Quantization", "invert"}},
        {"both",
         true,
         true,
         false,
         "Level",
         {"Parameter", "Midi Learn", "Beat Quantization", "Pitch Quantization", "invert"}},
        {"pitch with base key",
         false,
         true,
         true,
         "Level",
         {"Parameter", "Midi Learn", "Quantization", "Base Key", "invert"}},
        {"base key flag without pitch",
         true,
         false,
         true,
         "Level",
         {"Parameter", "Midi Learn", "Quantization", "invert"}},
        {"crossfader",
         false,
         false,
         false,
         "cROSSfade",
         {"Parameter", "Midi Learn", "Hamster Style (inverted)"}},
    };

    for (const auto& c : cases)
    {
        MidiParam p (c.sliderName, {0.0f, 1.0f});
        auto* vo = p.getParamObject();
        vo->beatSet.available = c.beat;
        vo->pitchSet.available = c.pitch;
        vo->pitchSet.flag = c.baseKey;
        vo->pitchSet.index = 3;
        BW_Slider s (&p);

        const auto menu = s.getSliderMenu();
        const auto texts = itemTexts (menu);
        EXPECT_EQ (texts, juce::StringArray (c.items.data(), (int)c.items.size()))
            << c.name << ": " << texts.joinIntoString ("|");
        // Reached only by the case with pitch and the base key flag; the others have no such
        // submenu and their item lists above are the whole check.
        if (auto* keys = subMenu (menu, "Base Key"))
        {
            int n = 0;
            for (juce::PopupMenu::MenuItemIterator it (*keys); it.next(); ++n)
            {
                // Ids are 70000 plus the key number, the form in which the menu callback takes
                // them back, and the tick marks the index 3 set above.
                EXPECT_EQ (it.getItem().itemID, 70000 + n) << c.name;
                EXPECT_EQ (it.getItem().text, juce::String (keyNames[(size_t)n])) << c.name;
                EXPECT_EQ (it.getItem().isTicked, n == 3) << c.name << " key " << n;
            }
            EXPECT_EQ (n, 12) << c.name;
        }
    }
}

TEST_F (BW_SliderTest, QuantisationMenusListTheirChoices)
{
    struct Item
    {
        const char* text;
        int id;
    };
    // An id is 60000 plus the beat index, or 50000 plus the scale number for the scales below, so
    // the tick for a given index can be found by adding the base. There is no item for beat index
    // 1.
    const Item beat[] = {{"none", 60000},     {"dotted", 60002}, {"straight", 60003},
                         {"triplets", 60004}, {"common", 60005}, {"all ints", 60006}};
    const Item scales[] = {{"none", 50001},       {"semis", 54095},      {"major", 52741},
                           {"minor", 51453},      {"maj pent", 50661},   {"min pent", 51193},
                           {"maj blue", 50669},   {"min blue", 51257},   {"spanish", 51459},
                           {"gypsy", 52483},      {"mixolydian", 51717}, {"dorian", 51709},
                           {"phrygian", 51451},   {"locrian", 52773},    {"whole tone", 51365},
                           {"diminished", 52925}, {"half Dim", 51755},   {"Mel Minor Asc", 52733}};

    const auto check =
        [] (const juce::PopupMenu& menu, const Item* items, int numItems, int tickedId, const char* name)
    {
        int n = 0;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next(); ++n)
        {
            // Stops before items is read past its end. The ASSERT leaves only this lambda, so the
            // checks after it still run; a menu that is too short is caught by the count at the
            // end.
            ASSERT_LT (n, numItems) << name;
            EXPECT_EQ (it.getItem().text, juce::String (items[n].text)) << name << " item " << n;
            EXPECT_EQ (it.getItem().itemID, items[n].id) << name << " " << items[n].text;
            EXPECT_TRUE (it.getItem().isEnabled) << name << " " << items[n].text;
            EXPECT_EQ (it.getItem().isTicked, items[n].id == tickedId) << name << " " << items[n].text;
        }
        EXPECT_EQ (n, numItems) << name;
    };

    // The second argument chooses scales (true) or beats (false). Beat 3 ticks 60003, and -2 is
    // treated as 0 and ticks none. The -1 passed for beat 1 equals no id, so there it demands that
    // no item is ticked.
    check (Q_Functions::getMenu (3, false), beat, 6, 60003, "beat 3");
    check (Q_Functions::getMenu (0, false), beat, 6, 60000, "beat 0");
    check (Q_Functions::getMenu (-2, false), beat, 6, 60000, "beat below 0 ticks none");
    check (Q_Functions::getMenu (1, false), beat, 6, -1, "beat 1 has no item");
    check (Q_Functions::getMenu (2773, true), scales, 18, 52773, "locrian");
    check (Q_Functions::getMenu (1, true), scales, 18, 50001, "no scale");
}

TEST_F (BW_SliderTest, MenuResultsApplyToTheParameter)
{
    // Lives outside the loop because a linked parameter shares the value object of one of these
    // two, and the lambdas below refer to them as well.
    ObjectWithParamArray owner;
    owner.addParam (new MidiParam ("Cutoff", {0.0f, 1.0f}));
    owner.addParam (new MidiParam ("Resonance", {0.0f, 1.0f}));

    struct Case
    {
        const char* name;
        const char* paramName;
        int result;
        std::function<bool (MidiParam&, BW_Slider&)> holds;
    };
    // The range of the result selects the action and the rest is its argument: 40000 + n links to
    // parameter n of paramArray, 50000 + n picks a scale, 60000 + n a beat and 70000 + n a base
    // key. Keys wrap after twelve, so 70013 gives 13 - 12 = 1. The single numbers 11 and 221
    // invert and start learning; 0 and ids of mapped entries must change nothing.
    const Case cases[] = {
        {"11 inverts", "Level", 11, [] (MidiParam& p, BW_Slider&) { return p.isOrientationInverted(); }},
        {"221 starts learning", "Level", 221, [] (MidiParam& p, BW_Slider&) { return p.isLearning(); }},
        {"40001 links to the second parameter and takes its name", "Level", 40001,
         [&] (MidiParam& p, BW_Slider& s)
         {
             return p.getParamObject() == owner.getMidiParam (1)->getParamObject() &&
                    p.getName (100) == "Resonance" && s.getName() == "Resonance";
         }},
        {"a Mod parameter keeps its name when linked", "Mod Depth", 40000,
         [&] (MidiParam& p, BW_Slider&) {
             return p.getParamObject() == owner.getMidiParam (0)->getParamObject() &&
                    p.getName (100) == "Mod Depth";
         }},
        {"60003 selects straight beats", "Level", 60003,
         [] (MidiParam& p, BW_Slider&)
         { return p.getParamObject()->beatIndex == 3 && p.getParamObject()->quantizeType == Beat; }},
        {"52773 selects locrian", "Level", 52773,
         [] (MidiParam& p, BW_Slider&)
         { return p.getParamObject()->pitchIndex == 2773 && p.getParamObject()->quantizeType == Pitch; }},
        {"52741 selects major", "Level", 52741,
         [] (MidiParam& p, BW_Slider&) { return p.getParamObject()->pitchIndex == 2741; }},
        {"70011 sets the base key B", "Level", 70011,
         [] (MidiParam& p, BW_Slider&) { return p.getParamObject()->pitchSet.index == 11; }},
        {"70013 wraps to C#", "Level", 70013,
         [] (MidiParam& p, BW_Slider&) { return p.getParamObject()->pitchSet.index == 1; }},
        {"0 (dismissed) does nothing", "Level", 0,
         [] (MidiParam& p, BW_Slider&)
         {
             return !p.isOrientationInverted() && !p.isLearning() &&
                    p.getParamObject()->quantizeType == UnQ && p.getParamObject()->pitchSet.index == 5;
         }},
        {"a mapped-entry id does nothing", "Level", 4,
         [] (MidiParam& p, BW_Slider&) { return !p.isOrientationInverted() && !p.isLearning(); }},
    };

    for (const auto& c : cases)
    {
        MidiParam p (c.paramName, {0.0f, 1.0f});
        auto* vo = p.getParamObject();
        vo->beatSet.available = true;
        vo->beatSet.fullRange = vo->beatSet.currentRange = {0.0f, 1.0f};
        vo->pitchSet.available = true;
        vo->pitchSet.fullRange = vo->pitchSet.currentRange = {0.0f, 1.0f};
        // Differs from the keys 11 and 1 that the cases select, so a key left alone can be told
        // from a key that was set.
        vo->pitchSet.index = 5;
        BW_Slider s (&p);
        // The linking results count into this array; the slider holds just a pointer to it.
        s.paramArray = &owner;

        myMenuCallback (c.result, &s);
        EXPECT_TRUE (c.holds (p, s)) << c.name;
        p.clearMap();
    }

    MidiParam p ("Level", {0.0f, 1.0f});
    BW_Slider s (&p);
    // Sent twice, as one call cannot show whether 11 toggles or merely switches inversion on.
    myMenuCallback (11, &s);
    myMenuCallback (11, &s);
    EXPECT_FALSE (p.isOrientationInverted()) << "11 toggles";
    myMenuCallback (11, (BW_Slider*)nullptr); // a deleted slider drops the result
    EXPECT_FALSE (p.isOrientationInverted());
}

TEST_F (BW_SliderTest, LayoutFollowsTheShape)
{
    struct Case
    {
        const char* name;
        int w, h, style;
        bool forceKnob;
        juce::Rectangle<int> slider, label;
    };
    // Style 7 is raised to a height of at least 14, while style 1 keeps its 10 even though the
    // label is 12 high and reaches below it. A bar's label covers the whole slider; a knob's is a
    // strip 12 high that starts 5 px down, and in style 1 the strip starts at the top.
    const Case cases[] = {
        {"low knob-family slider grows to 14", 100, 10, 7, false, {0, 0, 100, 14}, {0, 0, 100, 14}},
        {"wide bar: label covers it", 200, 40, 7, false, {0, 0, 200, 40}, {0, 0, 200, 40}},
        {"tall bar: label covers it", 40, 120, 7, false, {0, 0, 40, 120}, {0, 0, 40, 120}},
        {"round knob: strip above", 60, 60, 7, false, {0, 0, 60, 60}, {0, 5, 60, 12}},
        {"forced knob: strip above", 200, 40, 7, true, {0, 0, 200, 40}, {0, 5, 200, 12}},
        {"linear family: strip at the top", 30, 150, 1, false, {0, 0, 30, 150}, {0, 0, 30, 12}},
        {"linear family stays low", 100, 10, 1, false, {0, 0, 100, 10}, {0, 0, 100, 12}},
    };
    for (const auto& c : cases)
    {
        MidiParam p ("Level", {0.0f, 1.0f});
        BW_Slider s (&p);
        s.style = c.style;
        s.forceKnob = c.forceKnob;
        s.setBounds (0, 0, c.w, c.h);
        EXPECT_EQ (s.getBounds(), c.slider) << c.name;
        EXPECT_EQ (s.label->getBounds(), c.label) << c.name;
    }
}

TEST_F (BW_SliderTest, GlowAndEnabledStateFollowTheParameter)
{
    MidiParam p ("Level", {0.0f, 1.0f});
    BW_Slider s (&p);
    // The effect is there from construction, whereas the button gets its glow with the first
    // change message.
    EXPECT_EQ (s.getComponentEffect(), &s.glow);
    EXPECT_EQ (s.getName(), "Level");
    EXPECT_EQ (s.label->getName(), "Level");

    // Enabling and disabling reach the slider through the message loop, so each change needs a
    // short run of it before the check.
    const auto settle = [] { gltest::runMessageLoop (50); };
    p.setEnabled (false);
    settle();
    EXPECT_FALSE (s.isEnabled());
    p.setEnabled (true);
    settle();
    EXPECT_TRUE (s.isEnabled());

    MidiParam other ("Other", {0.0f, 1.0f});
    s.setMidiParam (&other);
    other.setEnabled (false);
    settle();
    EXPECT_FALSE (s.isEnabled()) << "follows the new parameter";
    // The two parameters change in opposite directions within one run of the loop, so a slider
    // still listening to p could end up disabled.
    p.setEnabled (false);
    other.setEnabled (true);
    settle();
    EXPECT_TRUE (s.isEnabled()) << "no longer follows the old one";
    s.setMidiParam (&p); // `other` goes before the slider does
}

TEST_F (BW_SliderTest, TheNameIsTheTooltipUnlessOneIsSet)
{
    // The name is a fallback that getTooltip supplies while no tooltip is set; setting one
    // replaces it.
    BW_Slider slider (registeredParam ("Cutoff"));
    EXPECT_EQ (slider.getTooltip(), "Cutoff") << "the caption may show a value: the name stays at hand";
    slider.setTooltip ("Filter cutoff");
    EXPECT_EQ (slider.getTooltip(), "Filter cutoff");
}
