// Paints every parameter widget in its states into PNG files (the build's test-output
// folder, "gallery_*.png") for a person to look at, and checks that each picture shows
// something and that the states of one widget look different.
#include "WidgetTestSupport.h"

#include "support/MessageLoop.h"
#include "support/Snapshot.h"
#include "ui/BW_Combobox.h"
#include "ui/BW_Slider.h"
#include "ui/BW_buttons.h"
#include "ui/PanelPainting.h"

#include <map>

using namespace widgettest;

namespace
{
/** The scheme's base colour behind one widget, 6 pixels round it. */
class Backdrop : public juce::Component
{
public:
    // Without a widget it gives the empty picture that shoot compares against. The widget is added
    // as a child but not owned, so the caller has to keep it alive.
    explicit Backdrop (juce::Component* w, int width, int height)
    {
        // The extra 12 pixels are the 6-pixel margin on both sides.
        setSize (width + 12, height + 12);
        if (w != nullptr)
        {
            addAndMakeVisible (w);
            w->setBounds (6, 6, width, height);
        }
    }
    void paint (juce::Graphics& g) override { g.fillAll (findColour (StyleSheet::baseColourId)); }
};

/** Header, panel and border, as a settings window draws them. */
class PanelDemo : public juce::Component
{
public:
    void paint (juce::Graphics& g) override
    {
        paintAsPanel (g, {4.0f, 4.0f, 150.0f, 80.0f}, findColour (StyleSheet::surfaceColourId));
        paintHeader (g, this, "section title", {10.0f, 10.0f, 138.0f, 16.0f});
        paintBorder (g, this);
    }
};

// The base stays fixed and only the top corner moves, so each tip between 0 and 20 gives a
// different shape in the same 20 x 20 box.
juce::Path trianglePath (float tip)
{
    juce::Path p;
    p.addTriangle (0.0f, 20.0f, tip, 0.0f, 20.0f, 20.0f);
    return p;
}

class WidgetGalleryTest : public SchemeFixture
{
protected:
    // The flag is global, so it is cleared here to keep it from reaching later tests.
    ~WidgetGalleryTest() override { DawSupportsSyncAutomation = false; }

    /** Saves the widget on its backdrop and checks it shows more than the backdrop. */
    juce::Image shoot (juce::Component& widget, int w, int h, const juce::String& name)
    {
        // Lets pending updates reach the widget before it is painted.
        gltest::runMessageLoop (20);
        Backdrop withWidget (&widget, w, h);
        widget.setBounds (6, 6, w, h); // the knob family may have resized itself
        auto image = gltest::saveSnapshot (withWidget, "gallery_" + name);
        // The same size as withWidget, so a difference between the two pictures can come only from
        // the widget.
        Backdrop bare (nullptr, w, h);
        const auto empty = bare.createComponentSnapshot (bare.getLocalBounds());
        EXPECT_TRUE (gltest::hasContent (image)) << name;
        EXPECT_TRUE (gltest::differ (image, empty)) << name << " shows nothing";
        // The backdrop ends with this method while the widget lives on, often to be shot again in
        // another state, so it is detached first.
        withWidget.removeChildComponent (&widget);
        // Stored without the "gallery_" of the file name; comparisons have to use this shorter
        // name.
        pictures[name] = image;
        return image;
    }

    // Compares every pair once, so 8 names make 8 * 7 / 2 = 28 comparisons. Each name must have
    // been shot before: looking up an unknown one would insert an empty image and compare with
    // that.
    void expectAllDiffer (std::initializer_list<const char*> names)
    {
        for (auto a = names.begin(); a != names.end(); ++a)
            for (auto b = a + 1; b != names.end(); ++b)
                EXPECT_TRUE (gltest::differ (pictures[*a], pictures[*b])) << *a << " looks like " << *b;
    }

    std::map<juce::String, juce::Image> pictures;
};

struct SliderState
{
    const char* name;
    float value;
    // Puts the parameter or the slider into the state, after the slider has been created and
    // sized.
    std::function<void (MidiParam&, BW_Slider&)> setUp;
};

// For states that differ in their value alone; it also keeps the function in SliderState from
// being empty when it is called.
void none (MidiParam&, BW_Slider&) {}
} // namespace

TEST_F (WidgetGalleryTest, Sliders)
{
    struct Family
    {
        const char* prefix;
        int w, h, style;
        std::vector<SliderState> states;
    };
    const auto learning = [] (MidiParam& p, BW_Slider&) { p.mapNextMidi(); };
    const auto automated = [] (MidiParam& p, BW_Slider&)
    {
        // The automator does not exist until it is first asked for; the second call then returns
        // the same one.
        p.getOrCreateAutomator().setBaseValue (0.3f);
        p.getOrCreateAutomator().setAutomating (true);
    };
    const auto modulated = [] (MidiParam& p, BW_Slider&) { p.modBase = 0.2f; };
    const auto disabled = [] (MidiParam& p, BW_Slider&) { p.setEnabled (false); };
    const auto coloured = [] (MidiParam& p, BW_Slider&)
    { p.getParamObject()->colour = juce::Colours::orangered; };
    // The narrowed range still contains the 0.5 this state uses, so the picture differs from
    // others by the marked range and not by a clipped value.
    const auto restricted = [] (MidiParam& p, BW_Slider&) {
        p.getParamObject()->unqSet.currentRange = {0.2f, 0.7f};
    };
    const auto upsideDown = [] (MidiParam&, BW_Slider& s) { s.upsideDown = true; };
    const auto inverted = [] (MidiParam& p, BW_Slider&) { p.MidiLearner::inverted = true; };

    // The knobs and bars share style 7 and differ only in size, from 30 x 30 to 200 x 30, while
    // the faders have styles of their own. Within a family the states need distinct names and
    // visibly different pictures, as all pairs are compared.
    const Family families[] = {
        {"knob",
         70,
         80,
         7,
         {{"low", 0.2f, none},
          {"high", 0.8f, none},
          {"learning", 0.5f, learning},
          {"automated", 0.7f, automated},
          {"modulated", 0.6f, modulated},
          {"disabled", 0.5f, disabled},
          {"coloured", 0.5f, coloured},
          {"restricted", 0.5f, restricted}}},
        {"smallknob", 30, 30, 7, {{"low", 0.1f, none}, {"high", 0.9f, none}}},
        {"hbar",
         200,
         30,
         7,
         {{"quarter", 0.25f, none},
          {"threequarter", 0.75f, none},
          {"modulated", 0.75f, modulated},
          {"automated", 0.75f, automated},
          {"upsidedown", 0.25f, upsideDown}}},
        {"vbar", 30, 150, 7, {{"low", 0.2f, none}, {"high", 0.8f, none}, {"modulated", 0.8f, modulated}}},
        {"vfader", 30, 150, 1, {{"low", 0.2f, none}, {"high", 0.8f, none}, {"inverted", 0.4f, inverted}}},
        {"hfader", 200, 24, 2, {{"low", 0.1f, none}, {"high", 0.9f, none}}},
    };

    for (const auto& f : families)
    {
        std::vector<juce::String> names;
        for (const auto& st : f.states)
        {
            // Each state gets its own parameter, so learning, automation or a colour cannot leak
            // into the next picture.
            MidiParam p ("Cutoff", {0.0f, 1.0f});
            p.getParamObject()->storeValue (st.value);
            BW_Slider s (&p);
            s.style = f.style;
            s.setSize (f.w, f.h);
            st.setUp (p, s);
            gltest::runMessageLoop (30);
            s.label->timerCallback(); // the name, not the value
            const auto name = juce::String (f.prefix) + "_" + st.name;
            shoot (s, f.w, f.h, name);
            names.push_back (name);
            // Learning and automation are ended before the parameter and its slider are destroyed
            // at the end of this pass.
            p.clearMap();
            // Null for the states that never created an automator.
            if (auto* a = p.getAutomator())
                a->setAutomating (false);
        }
        // Only states of the same family are compared; pictures of different families differ in
        // size anyway.
        for (size_t a = 0; a < names.size(); ++a)
            for (size_t b = a + 1; b < names.size(); ++b)
                EXPECT_TRUE (gltest::differ (pictures[names[a]], pictures[names[b]]))
                    << names[a] << " looks like " << names[b];
    }

    // The caption while it shows the value, upright and turned along a tall bar.
    MidiParam p ("Cutoff", {20.0f, 20000.0f});
    p.setUnits ("Hz");
    // The formatter turns this into "1.5 kHz", a caption clearly different from the name "Cutoff".
    p.getParamObject()->storeValue (1500.0f);
    BW_Slider knob (&p);
    knob.setSize (70, 80);
    // A new label shows its value for one second. The shot is taken about 20 ms after creation,
    // and the tall bar is created only afterwards, so its own second has just begun when it is
    // shot.
    shoot (knob, 70, 80, "knob_showing_value");
    BW_Slider tall (&p);
    tall.setSize (30, 150);
    shoot (tall, 30, 150, "vbar_showing_value");
    // Ends the value display at once, so the same bar can be shot with its name.
    tall.label->timerCallback();
    shoot (tall, 30, 150, "vbar_showing_name");
    expectAllDiffer ({"vbar_showing_value", "vbar_showing_name"});
}

TEST_F (WidgetGalleryTest, Buttons)
{
    struct State
    {
        const char* name;
        float value;
        std::function<void (MidiParam&, BW_Button&)> setUp;
    };
    // Gives the button one drawing for off and another for on, so icon_off and icon_on differ in
    // shape as well as in colour.
    const auto withIcon = [] (MidiParam& p, BW_Button&)
    {
        juce::Path ring;
        ring.addEllipse (2.0f, 2.0f, 16.0f, 16.0f);
        ring.startNewSubPath (10.0f, 0.0f);
        ring.lineTo (10.0f, 9.0f);
        p.getParamObject()->icon.setPath (ring);
        p.getParamObject()->icon.setFill (juce::Colours::white);
        juce::Path dot;
        dot.addStar ({10.0f, 10.0f}, 5, 4.0f, 10.0f);
        p.getParamObject()->onIcon.setPath (dot);
        p.getParamObject()->onIcon.setFill (juce::Colours::yellow);
    };
    const State states[] = {
        {"text_off", 0.0f, [] (MidiParam&, BW_Button&) {}},
        {"text_on", 1.0f, [] (MidiParam&, BW_Button&) {}},
        {"icon_off", 0.0f, withIcon},
        {"icon_on", 1.0f, withIcon},
        {"tinted_off", 0.0f, [] (MidiParam& p, BW_Button&) { p.tintWhenOff = true; }},
        {"coloured_on", 1.0f,
         [] (MidiParam& p, BW_Button& b)
         {
             // The button already exists when the colour is set, so it is told to refresh and take
             // the colour over.
             p.getParamObject()->colour = juce::Colours::limegreen;
             b.refreshUI();
         }},
        {"learning", 0.0f, [] (MidiParam& p, BW_Button&) { p.mapNextMidi(); }},
        {"square_on", 1.0f, [] (MidiParam&, BW_Button& b) { b.setConnectedEdges (3); }},
    };

    for (const auto& st : states)
    {
        MidiParam p ("Mute", {0.0f, 1.0f});
        p.getParamObject()->storeValue (st.value);
        BW_Button b (&p);
        b.setSize (60, 30);
        // Runs after the value is stored and the button sized, so a state can override what the
        // button took from its parameter when it was created.
        st.setUp (p, b);
        gltest::runMessageLoop (30);
        shoot (b, 60, 30, juce::String ("button_") + st.name);
        // Ends the learning that one of the states starts, before the parameter goes.
        p.clearMap();
    }
    expectAllDiffer ({"button_text_off", "button_text_on", "button_icon_off", "button_icon_on",
                      "button_tinted_off", "button_coloured_on", "button_learning", "button_square_on"});
}

TEST_F (WidgetGalleryTest, Choosers)
{
    BW_IconComboBox icons ("Filter");
    icons.setSize (120, 50);
    // Three tips give three distinguishable icons: leaning left, centred and leaning right.
    for (float tip : {2.0f, 10.0f, 18.0f})
    {
        juce::DrawablePath d;
        d.setPath (trianglePath (tip));
        icons.addIconItem (d);
    }
    // Shot before any index is set, to show the box with nothing chosen.
    shoot (icons, 120, 50, "iconbox_unselected");
    icons.selectedIndex = 0;
    shoot (icons, 120, 50, "iconbox_0");
    icons.selectedIndex = 2;
    shoot (icons, 120, 50, "iconbox_2");
    expectAllDiffer ({"iconbox_unselected", "iconbox_0", "iconbox_2"});

    WaveformComboBox waves ("Shape");
    waves.setSize (120, 50);
    for (int i = 0; i < 6; ++i)
    {
        waves.selectedIndex = i;
        shoot (waves, 120, 50, "wavebox_" + juce::String (i));
    }
    waves.generator.stereo = true;
    waves.generator.skew = 0.5;
    // The generator's new settings need a redraw to reach icons that were drawn with the old ones.
    waves.redrawIcons();
    // The loop left index 5 selected; going back to 0 makes this picture comparable with
    // wavebox_0, so that stereo and skew are the only difference.
    waves.selectedIndex = 0;
    shoot (waves, 120, 50, "wavebox_0_stereo_skewed");
    // The picture of index 5 is saved for viewing but takes no part in this comparison.
    expectAllDiffer (
        {"wavebox_0", "wavebox_1", "wavebox_2", "wavebox_3", "wavebox_4", "wavebox_0_stereo_skewed"});

    BW_ComboBox combo ("Mode");
    combo.addItem ("Loop", 1);
    combo.addItem ("One shot", 2);
    shoot (combo, 120, 24, "combobox_empty");
    // Selects by item id, not by position: id 2 is "One shot".
    combo.setSelectedId (2);
    shoot (combo, 120, 24, "combobox_selected");
    expectAllDiffer ({"combobox_empty", "combobox_selected"});

    // Has a single state, so the checks in shoot are the only ones made on it.
    PanelDemo panel;
    shoot (panel, 160, 90, "panel");
}
