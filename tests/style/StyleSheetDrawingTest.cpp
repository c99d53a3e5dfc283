/*
 * Tests the drawing code of StyleSheet by painting widgets into images and reading single pixels
 * or comparing whole pictures. The fixture builds a known colour scheme and makes the sheet the
 * default look-and-feel, so ordinary JUCE widgets paint through it without a window; only the
 * focus test opens one. Some drawing calls have no handy widget, and these are made directly
 * through drawn() or a Canvas. The galleries at the end save pictures of widget states and icons
 * for people to look at, and also check that each one shows something.
 */
#include "style/Style.h"

#include "support/MessageLoop.h"
#include "support/Snapshot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace
{
/** Installs a StyleSheet with a given scheme as the default look-and-feel for one test. */
struct DrawingFixture : ::testing::Test
{
    DrawingFixture()
    {
        // A fixed seed and contrast make the scheme the same in each test; tests that need another
        // scheme call buildColors() again on the same sheet.
        sheet.buildColors (juce::Colour (0xFF305070), 0.2f);
        juce::LookAndFeel::setDefaultLookAndFeel (&sheet);
    }
    // Runs before the member sheet is destroyed, so the default does not outlive it.
    ~DrawingFixture() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    /** Paints every standard widget in its states into PNG files named prefix + state and
        checks that each shows something and differs from its sibling state. */
    void paintGallery (const juce::String& prefix);

    StyleSheet sheet;
};

/** A component that paints with a function; used for the look-and-feel calls that draw
    into a given area rather than a widget of their own. */
struct Canvas : juce::Component
{
    // The painter also receives the canvas, so it can ask for the size at paint time rather than
    // when it is created.
    explicit Canvas (std::function<void (juce::Graphics&, Canvas&)> painter) : paintWith (std::move (painter))
    {
    }
    void paint (juce::Graphics& g) override { paintWith (g, *this); }
    std::function<void (juce::Graphics&, Canvas&)> paintWith;
};

/** A component that paints only the button background. */
struct ButtonFace : juce::Component
{
    bool highlighted = false, on = false;
    void paint (juce::Graphics& g) override { paintAsButton (g, *this, highlighted, on); }
};

// Renders off screen at a scale of 1, so image coordinates equal component coordinates and the
// tests can read pixels by position. The children are painted too.
juce::Image snapshot (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}

/** True when every pixel of image is fully transparent. */
bool isBlank (const juce::Image& image)
{
    // Alpha alone decides: a pixel counts as painted whatever its colour. An image without pixels
    // counts as blank.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;
    return true;
}

/** An image of w x h painted by painter, starting from transparent. */
juce::Image drawn (int w, int h, const std::function<void (juce::Graphics&)>& painter)
{
    // The last argument clears the image, without which isBlank() could not be used on the result.
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    painter (g);
    return image;
}

/** True when some pixel satisfies predicate. */
bool anyPixel (const juce::Image& image, const std::function<bool (juce::Colour)>& predicate)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (predicate (image.getPixelAt (x, y)))
                return true;
    return false;
}

bool isGoldish (juce::Colour c)
{
    // Wants strong red and green with little blue: 255, 215, 0 passes, while a grey such as 220,
    // 220, 220 fails on blue. The alpha limit leaves out faint edge pixels.
    return c.getAlpha() > 100 && c.getRed() > 200 && c.getGreen() > 150 && c.getBlue() < 90;
}
} // namespace

// A button face is painted only from 10 by 10 pixels upwards and only in a colour that is not
// fully transparent. The alpha at its centre is 64 when off and 128 when on, scaled by the alpha
// of the button colour. Pixel 1, 1 tells round corners from square ones.
TEST_F (DrawingFixture, ButtonBackgroundRules)
{
    struct Case
    {
        int w, h;
        juce::Colour colour;
        juce::var square; // void when the property is absent
        bool on, enabled;
        bool blank;
        int centreAlpha; // -1 when not checked
        bool cornerPainted;
        const char* name;
    };
    const auto grey = juce::Colour (0xFF607080);
    // In the half alpha case 128 of 255 reduces 64 to 32. The transparent case is on, which shows
    // that doubling the opacity of nothing still paints nothing. At 10 by 10 the corner is so
    // small that pixel 1, 1 is covered even without the square property.
    const Case cases[] = {
        {9, 30, grey, {}, false, true, true, -1, false, "9 pixels wide paints nothing"},
        {30, 9, grey, {}, false, true, true, -1, false, "9 pixels high paints nothing"},
        {10, 10, grey, {}, false, true, false, 64, true, "10 by 10 paints, corner size 1"},
        {40, 30, juce::Colours::black, {}, false, true, false, 64, false, "black still paints"},
        {40,
         30,
         juce::Colours::transparentBlack,
         {},
         true,
         true,
         true,
         -1,
         false,
         "transparent paints nothing"},
        {40, 30, grey, {}, true, true, false, 128, false, "on is twice as opaque"},
        {40, 30, grey.withAlpha ((juce::uint8)0x80), {}, false, true, false, 32, false, "half alpha colour"},
        {40, 30, grey, true, false, true, false, 64, true, "square true squares the corners"},
        {40, 30, grey, false, false, true, false, 64, false, "square false keeps them round"},
        {40, 30, grey, 1, false, false, false, 64, true, "square 1 counts as true; disabled"},
    };
    for (const auto& c : cases)
    {
        juce::Component parent;
        ButtonFace face;
        parent.addAndMakeVisible (face);
        face.setBounds (0, 0, c.w, c.h);
        face.setColour (juce::TextButton::buttonColourId, c.colour);
        face.on = c.on;
        face.setEnabled (c.enabled);
        // A void value means that the property is not set at all, which keeps the default apart
        // from an explicit false.
        if (!c.square.isVoid())
            face.getProperties().set ("square", c.square);

        const auto image = snapshot (face);
        EXPECT_EQ (isBlank (image), c.blank) << c.name;
        if (c.centreAlpha >= 0)
        {
            EXPECT_EQ (image.getPixelAt (c.w / 2, c.h / 2).getAlpha(), c.centreAlpha) << c.name;
        }
        if (!c.blank)
        {
            EXPECT_EQ (image.getPixelAt (1, 1).getAlpha() > 0, c.cornerPainted) << c.name;
        }
    }
}

TEST_F (DrawingFixture, ButtonBackgroundBrightensAndTurnsHue)
{
    juce::Component parent;
    // Wide enough to hold a button at x = 1400 for the hue check at the end.
    parent.setSize (3000, 100);
    // Paints one button in the given state and returns the same inner pixel each time, so a
    // difference between two results comes from the state or the position alone.
    const auto centreOf = [&parent] (int x, bool highlighted, bool on, bool enabled)
    {
        ButtonFace face;
        parent.addAndMakeVisible (face);
        face.setBounds (x, 0, 60, 30);
        face.setColour (juce::TextButton::buttonColourId, juce::Colour (0xFF406080));
        face.highlighted = highlighted;
        face.on = on;
        face.setEnabled (enabled);
        const auto c = snapshot (face).getPixelAt (4, 4);
        // Takes the button out again, so that each call starts with an empty parent.
        parent.removeChildComponent (&face);
        return c;
    };

    const auto plain = centreOf (0, false, false, true);
    // These checks compare two paints and fix no exact values, so they hold as long as the
    // direction of each change is kept.
    EXPECT_GT (centreOf (0, true, false, true).getBrightness(), plain.getBrightness()) << "highlighted";
    EXPECT_LT (centreOf (0, false, false, false).getBrightness(), plain.getBrightness()) << "disabled";
    const auto on = centreOf (0, false, true, true);
    EXPECT_GT (on.getSaturation(), plain.getSaturation() + 0.2f) << "on is more saturated";
    EXPECT_GT (on.getBrightness(), plain.getBrightness()) << "on is brighter";

    const auto moved = centreOf (1400, false, false, true); // turned by 0.1
    EXPECT_GT (std::abs (moved.getHue() - plain.getHue()), 0.05f) << "position turns the hue";
}

TEST_F (DrawingFixture, ButtonTextNeedsTwelvePixels)
{
    struct Case
    {
        int w, h;
        bool shows;
        const char* name;
    };
    const Case cases[] = {
        {60, 11, false, "11 high"},
        {11, 30, false, "11 wide"},
        {60, 12, true, "12 high"},
        {60, 30, true, "normal"},
    };
    for (const auto& c : cases)
    {
        // The two buttons differ in their text alone, so their pictures differ exactly when the
        // text is drawn. Both directions count: 11 pixels in either width or height is too small,
        // 12 is enough.
        juce::TextButton with ("Go"), without ("");
        with.setSize (c.w, c.h);
        without.setSize (c.w, c.h);
        EXPECT_EQ (gltest::differ (snapshot (with), snapshot (without)), c.shows) << c.name;
    }
}

// The on colour must not depend on the scheme, so the sheet is rebuilt from three very different
// seeds. The off check makes sure that the gold comes from the state and not from a seed.
TEST_F (DrawingFixture, ToggleButtonOnIsGoldWhateverTheScheme)
{
    for (const auto seed : {juce::Colour (0xFF305070), juce::Colours::white, juce::Colours::darkred})
    {
        sheet.buildColors (seed, 0.0f);
        juce::ToggleButton toggle ("Loop");
        toggle.setSize (80, 24);
        toggle.setToggleState (true, juce::dontSendNotification);
        EXPECT_TRUE (anyPixel (snapshot (toggle), isGoldish)) << seed.toDisplayString (true) << " on";
        toggle.setToggleState (false, juce::dontSendNotification);
        EXPECT_FALSE (anyPixel (snapshot (toggle), isGoldish)) << seed.toDisplayString (true) << " off";
    }
}

// A label is masked when its name contains the word password in any case, with one asterisk for
// each character. The exception is a text equal to the label's own placeholder property, which
// stays readable. Each case compares the label with a plainly named one that holds the expected
// text.
TEST_F (DrawingFixture, PasswordLabelsAreMasked)
{
    struct Case
    {
        const char* name;
        const char* text;
        const char* looksLike; // drawn by a label with an ordinary name
        const char* caseName;
        // Null means that the property is left unset, so most cases can leave this field out.
        const char* placeholder = nullptr; // the label's placeholder property
    };
    // The last two cases hold the same text, password. In the first it equals the placeholder and
    // is shown; in the second the placeholder is a longer string, so the text counts as typed
    // input and becomes eight asterisks.
    const Case cases[] = {
        {"password", "abc", "***", "three characters"},
        {"Your PassWord", "secret1", "*******", "name in any case"},
        {"password", "myPassword", "**********", "a text holding the word is masked too"},
        {"password", "", "", "empty text shows nothing"},
        {"name", "abc", "abc", "ordinary label shows its text"},
        {"password", "password", "password", "its own placeholder is drawn in clear", "password"},
        {"password2", "password", "********", "another placeholder's text is masked", "password (confirm)"},
    };
    for (const auto& c : cases)
    {
        // The reference is named plain, so its text is never masked and shows what the picture
        // should look like.
        juce::Label label (c.name, c.text), reference ("plain", c.looksLike);
        if (c.placeholder != nullptr)
            label.getProperties().set (StyleSheet::placeholderProperty, c.placeholder);
        for (auto* l : {&label, &reference})
            l->setBounds (0, 0, 160, 24);
        EXPECT_FALSE (gltest::differ (snapshot (label), snapshot (reference))) << c.caseName;
    }

    // Equal pictures alone would also result if no text were drawn at all, so this pair has to
    // differ.
    juce::Label masked ("password", "abc"), shown ("plain", "abc");
    masked.setSize (160, 24);
    shown.setSize (160, 24);
    EXPECT_TRUE (gltest::differ (snapshot (masked), snapshot (shown))) << "masking changes the picture";
}

TEST_F (DrawingFixture, LabelEditorFollowsTheSchemeAndMasksPasswords)
{
    juce::Component parent;
    parent.setSize (200, 40);
    juce::Label label ("password", "abc");
    parent.addAndMakeVisible (label);
    // The label has the same size as the area drawn directly further down, so the pixel positions
    // there apply to it.
    label.setBounds (0, 0, 160, 24);
    label.setEditable (true);
    // Creates the editor as a child of the label, as a click would do.
    label.showEditor();
    auto* editor = label.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);

    // The label's paint sets the mask before the editor, its child, is painted.
    const auto picture = snapshot (label);
    // Reads the mask after the snapshot, since it is the label's paint that sets it.
    EXPECT_EQ (editor->getPasswordCharacter(), (juce::juce_wchar)'*');
    EXPECT_EQ (label.findColour (juce::TextEditor::textColourId),
               sheet.findColour (juce::TextEditor::textColourId));
    // A colour found through the look-and-feel would satisfy the check above as well; this one
    // makes sure that the label itself now holds it.
    EXPECT_TRUE (label.isColourSpecified (juce::TextEditor::textColourId));

    // While edited, the label itself paints only its background.
    const auto own = drawn (160, 24, [&] (juce::Graphics& g) { sheet.drawLabel (g, label); });
    const auto background = label.findColour (juce::Label::backgroundColourId);
    // Two opposite corners, a point where the text would start and the middle: text or a mask
    // drawn behind the editor would be likely to show at one of them.
    for (const auto& pt : {juce::Point<int> (0, 0), {10, 12}, {80, 12}, {159, 23}})
        EXPECT_EQ (own.getPixelAt (pt.x, pt.y), background) << pt.toString();
    // Drops the edit and deletes the editor, so the pointer taken above must not be used after
    // this line.
    label.hideEditor (true);

    juce::Label ordinary ("name", "abc");
    parent.addAndMakeVisible (ordinary);
    ordinary.setBounds (0, 0, 160, 24);
    ordinary.setEditable (true);
    ordinary.showEditor();
    snapshot (ordinary);
    ASSERT_NE (ordinary.getCurrentTextEditor(), nullptr);
    // Zero means that the editor shows what is typed; the mask must be limited to password labels.
    EXPECT_EQ (ordinary.getCurrentTextEditor()->getPasswordCharacter(), (juce::juce_wchar)0);
    ordinary.hideEditor (true);
}

TEST_F (DrawingFixture, TextEditorOutlineAndBackground)
{
    juce::TextEditor editor;
    editor.setSize (100, 24);
    // Takes a new snapshot on each call, so the result reflects the editor's state at that moment.
    // Pixel 0, 12 lies on the left edge at half height, and 50, 12 lies in the empty text area.
    const auto outline = [&editor] { return snapshot (editor).getPixelAt (0, 12); };
    const auto inside = [&editor] { return snapshot (editor).getPixelAt (50, 12); };

    EXPECT_EQ (outline(), sheet.findColour (StyleSheet::accentColourId)) << "idle";
    EXPECT_EQ (inside(), sheet.findColour (juce::TextEditor::backgroundColourId)) << "idle";
    editor.setEnabled (false);
    // A disabled editor uses the surface colour for both the outline and the inside, so its frame
    // blends into the background.
    EXPECT_EQ (outline(), sheet.findColour (StyleSheet::surfaceColourId)) << "disabled";
    EXPECT_EQ (inside(), sheet.findColour (StyleSheet::surfaceColourId)) << "disabled";
    editor.setEnabled (true);

    // Focus needs a window on the desktop.
    juce::Component window;
    window.setBounds (100, 100, 200, 60);
    window.addAndMakeVisible (editor);
    // The editor can take the focus only inside a visible window that has a peer; the other checks
    // here do without one.
    window.addToDesktop (0);
    window.setVisible (true);
    editor.grabKeyboardFocus();
    // The focus arrives through the message loop and depends on the window manager. Where none is
    // given, the test is skipped rather than failed, after the idle and disabled checks have
    // already run.
    if (!gltest::runMessageLoopUntil ([&editor] { return editor.hasKeyboardFocus (true); }, 2000))
        GTEST_SKIP() << "no keyboard focus on this display";
    EXPECT_EQ (outline(), sheet.findColour (StyleSheet::lightColourId)) << "focused";
    // The editor keeps the focus here, so the change back to the idle outline comes from the
    // read-only state alone.
    editor.setReadOnly (true);
    EXPECT_EQ (outline(), sheet.findColour (StyleSheet::accentColourId)) << "focused but read-only";
}

// Calls the drawing methods directly with sizes that a widget would rarely pass: no thumb, no
// border, and tab titles that are empty or far too long.
TEST_F (DrawingFixture, EdgeCasesOfDirectDrawing)
{
    juce::ScrollBar bar (true);
    // Pure red for the track and pure blue for the thumb let the pixel checks tell the two apart
    // by channel.
    bar.setColour (juce::ScrollBar::trackColourId, juce::Colours::red);
    bar.setColour (juce::ScrollBar::thumbColourId, juce::Colours::blue);
    // The two zeros after the orientation are the thumb's start and size; the later call uses a
    // start of 20 and a size of 40.
    const auto noThumb = drawn (10, 100,
                                [&] (juce::Graphics& g)
                                { sheet.drawScrollbar (g, bar, 0, 0, 10, 100, true, 0, 0, false, false); });
    EXPECT_TRUE (anyPixel (noThumb, [] (juce::Colour c) { return c.getRed() > 200 && c.getBlue() < 50; }))
        << "the track shows without a thumb";
    EXPECT_FALSE (anyPixel (noThumb, [] (juce::Colour c) { return c.getBlue() > 200; })) << "and no thumb";
    const auto withThumb = drawn (
        10, 100,
        [&] (juce::Graphics& g) { sheet.drawScrollbar (g, bar, 0, 0, 10, 100, true, 20, 40, false, false); });
    EXPECT_TRUE (anyPixel (withThumb, [] (juce::Colour c) { return c.getBlue() > 150 && c.getRed() < 50; }));

    EXPECT_TRUE (isBlank (drawn (50, 50,
                                 [&] (juce::Graphics& g)
                                 { sheet.drawResizableFrame (g, 50, 50, juce::BorderSize<int> (0)); })))
        << "zero border";
    const auto framed = drawn (
        50, 50, [&] (juce::Graphics& g) { sheet.drawResizableFrame (g, 50, 50, juce::BorderSize<int> (4)); });
    EXPECT_FALSE (isBlank (framed));
    // With a border of 4 the left band covers x from 0 to 3, so x = 3 is its innermost column.
    EXPECT_EQ (framed.getPixelAt (3, 25), sheet.findColour (StyleSheet::baseColourId))
        << "ring around the centre";
    EXPECT_EQ (framed.getPixelAt (25, 25).getAlpha(), 0) << "centre left alone";

    juce::TabbedButtonBar tabs (juce::TabbedButtonBar::TabsAtTop);
    // The three titles cover the lower limit, the upper limit and the range between them. The
    // width runs from 2 * depth + 20 to 8 * depth + 20, so a depth of 24 allows 68 to 212.
    tabs.addTab ("   ", juce::Colours::grey, -1); // no title once trimmed
    tabs.addTab (juce::String::repeatedString ("Long title ", 20), juce::Colours::grey, -1);
    tabs.addTab ("  Mix  ", juce::Colours::grey, -1);
    for (const int depth : {10, 24, 40})
    {
        EXPECT_EQ (sheet.getTabButtonBestWidth (*tabs.getTabButton (0), depth), 2 * depth + 20) << depth;
        EXPECT_EQ (sheet.getTabButtonBestWidth (*tabs.getTabButton (1), depth), 8 * depth + 20) << depth;
        const int mid = sheet.getTabButtonBestWidth (*tabs.getTabButton (2), depth);
        EXPECT_GE (mid, 2 * depth + 20) << depth;
        EXPECT_LE (mid, 8 * depth + 20) << depth;
    }
}

TEST_F (DrawingFixture, TableHeaderTitles)
{
    juce::TableHeaderComponent header;
    // Draws a single column title straight through the sheet. The flags carry the sort direction,
    // and 0 stands for an unsorted column.
    const auto column = [&] (const juce::String& name, int flags)
    {
        return drawn (120, 24,
                      [&] (juce::Graphics& g)
                      { sheet.drawTableHeaderColumn (g, header, name, 1, 120, 24, false, false, flags); });
    };
    struct Case
    {
        const char* name;
        const char* shownAs;
        bool same;
    };
    // A column name is shown up to its first underscore, with a capital first letter and the rest
    // in lower case, so user_name and USER_NAME both appear as User. The last case must differ,
    // which proves that the comparison can see the text.
    const Case cases[] = {
        {"name", "Name", true},      {"x", "X", true},         {"user_name", "User", true},
        {"USER_NAME", "User", true}, {"name", "Other", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ (gltest::differ (column (c.name, 0), column (c.shownAs, 0)), !c.same) << c.name;

    const auto plain = column ("Name", 0);
    const auto forwards = column ("Name", juce::TableHeaderComponent::sortedForwards);
    const auto backwards = column ("Name", juce::TableHeaderComponent::sortedBackwards);
    EXPECT_TRUE (gltest::differ (plain, forwards));
    EXPECT_TRUE (gltest::differ (forwards, backwards));

    // Forwards points up: the triangle's top row is narrower than its bottom row.
    const auto rowWidth = [] (const juce::Image& image, int y)
    {
        int n = 0;
        for (int x = 90; x < 120; ++x)
            n += image.getPixelAt (x, y).getAlpha() > 128 ? 1 : 0;
        return n;
    };
    // Rows 10 and 14 lie near the top and the bottom of the arrow in a header 24 pixels high, so
    // comparing their widths gives its direction.
    EXPECT_LT (rowWidth (forwards, 10), rowWidth (forwards, 14));
    EXPECT_GT (rowWidth (backwards, 10), rowWidth (backwards, 14));
}

// Painting an icon button recolours its image to suit the scheme. The test works out the expected
// brightness from the base colour, then paints again to make sure that the result stays put.
TEST_F (DrawingFixture, IconButtonImagesFollowTheSchemeAndSettle)
{
    juce::DrawableButton button ("play", juce::DrawableButton::ImageFitted);
    button.setSize (40, 40);
    // The button works on a copy of the icon, so the recolouring must not reach the sheet's own
    // icon; the last check covers this.
    button.setImages (&sheet.playIcon);
    button.setClickingTogglesState (true);
    // The copy has to be a shape for its stroke and fill to be readable; the pointer is used again
    // after each repaint.
    auto* shape = dynamic_cast<juce::DrawableShape*> (button.getNormalImage());
    ASSERT_NE (shape, nullptr);

    // Shifts the brightness of the base colour by 0.33 and wraps it at 1, which moves the icon
    // away from its background. A base of 0.8 gives 0.13.
    const double h =
        std::fmod ((double)sheet.findColour (StyleSheet::baseColourId).getBrightness() + 0.33, 1.0);
    struct Case
    {
        bool on;
        double strokeBrightness;
        const char* name;
    };
    // Continuing with h = 0.13, the stroke is 0.8 * 0.13 + 0.2 = 0.304 when off and 0.6 * 0.13 +
    // 0.4 = 0.478 when on. The added constants keep it from going fully dark.
    const Case cases[] = {{false, 0.8 * h + 0.2, "off"}, {true, 0.6 * h + 0.4, "on"}};
    for (const auto& c : cases)
    {
        button.setToggleState (c.on, juce::dontSendNotification);
        // The snapshot is taken for its side effect: the colours read on the next line are set
        // during painting.
        snapshot (button);
        const auto stroke = shape->getStrokeFill().colour, fill = shape->getFill().colour;
        EXPECT_NEAR (stroke.getBrightness(), c.strokeBrightness, 0.01) << c.name;
        // The fill lies half the brightness range away from the stroke, wrapped at 1 and squeezed
        // into 0.2 to 1. A stroke of 0.304 gives 0.804 * 0.8 + 0.2 = 0.843.
        EXPECT_NEAR (fill.getBrightness(), std::fmod (c.strokeBrightness + 0.5, 1.0) * 0.8 + 0.2, 0.01)
            << c.name;
        EXPECT_NEAR (stroke.getHue(), juce::Colours::green.getHue(), 0.01) << c.name << ": the hue is kept";
        EXPECT_EQ (shape->getStrokeType().getStrokeThickness(), 1.5f) << c.name;

        // New colours worked out from the last painted ones would drift with each repaint, and
        // these extra paints would show it.
        for (int i = 0; i < 3; ++i)
            snapshot (button);
        EXPECT_EQ (shape->getStrokeFill().colour, stroke) << c.name << ": repeated paints settle";
        EXPECT_EQ (shape->getFill().colour, fill) << c.name << ": repeated paints settle";
    }
    EXPECT_EQ (sheet.playIcon.getStrokeType().getStrokeThickness(), 3.0f)
        << "the look-and-feel's icon is untouched";
}

TEST_F (DrawingFixture, ComboBoxAndRotarySlider)
{
    juce::ComboBox box;
    box.setSize (120, 24);
    box.addItem ("One", 1);
    const auto enabled = snapshot (box);
    // Pixel 2, 2 lies inside the box but away from its text and arrows, so it shows the plain
    // background.
    EXPECT_EQ (enabled.getPixelAt (2, 2), sheet.findColour (StyleSheet::baseColourId));
    // The arrows are drawn in the text colour, faded when disabled.
    const auto base = sheet.findColour (StyleSheet::baseColourId).getBrightness();
    const auto text = sheet.findColour (StyleSheet::textColourId).getBrightness();
    // Measures how far the brightness of an arrow pixel is from the background. Using the distance
    // works for light text on dark as well as for dark text on light.
    const auto contrastAt = [base] (const juce::Image& image)
    { return std::abs (image.getPixelAt (108, 8).getBrightness() - base); };
    EXPECT_NEAR (contrastAt (enabled), std::abs (text - base), 0.02f);
    box.setEnabled (false);
    // A disabled arrow keeps 0.3 of the full contrast, as text drawn at that opacity over the base
    // colour would.
    EXPECT_NEAR (contrastAt (snapshot (box)), 0.3f * std::abs (text - base), 0.03f) << "disabled is fainter";

    juce::Slider knob (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    knob.setSize (60, 60);
    // The sheet paints nothing for a rotary slider, so a snapshot of one stays fully transparent.
    EXPECT_TRUE (isBlank (snapshot (knob))) << "rotary knobs draw themselves";
}

//==============================================================================
namespace
{
/** One widget of the gallery in one state. */
struct Shot
{
    juce::String name;
    // Owns the widget for the whole gallery run; the board only shows it.
    std::unique_ptr<juce::Component> component;
    // Names an earlier shot without the file prefix. That shot must come before this one in the
    // list, because its picture is looked up while the list is being walked.
    juce::String sameWidgetAs; // the state it must differ from, if any
};

// Takes ownership of c, which must come from new. The size is set here because a component without
// one has nothing to snapshot.
void addShot (std::vector<Shot>& shots, const juce::String& name, juce::Component* c, int w, int h,
              const juce::String& differsFrom = {})
{
    c->setSize (w, h);
    shots.push_back ({name, std::unique_ptr<juce::Component> (c), differsFrom});
}

/** A background panel that holds a few widgets, for looking at them side by side. */
struct Board : juce::Component
{
    void paint (juce::Graphics& g) override
    {
        g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
    }
};
} // namespace

// Runs the same gallery under two schemes, so a state that can be told apart on a dark background
// must also be distinct on a light one.
TEST_F (DrawingFixture, WidgetGallery)
{
    // The editor's dark scheme and a light one, whose text is dark.
    struct Scheme
    {
        juce::Colour seed;
        float contrast;
        const char* name;
    };
    const Scheme schemes[] = {{juce::Colours::seagreen.withBrightness (0.12f), 0.0f, "dark"},
                              {juce::Colour (0xFF305070), 0.2f, "light"}};
    for (const auto& scheme : schemes)
    {
        SCOPED_TRACE (scheme.name);
        // Has to come before paintGallery(), whose widgets take their colours from the sheet. The
        // scheme name goes into the prefix, so the two runs write separate files, such as
        // style_dark_combo.
        sheet.buildColors (scheme.seed, scheme.contrast);
        paintGallery (juce::String ("style_") + scheme.name + "_");
    }
}

// First collects all widgets as shots, then paints them in list order. Each picture is checked for
// content and against the sibling it names, and the widget is then moved onto a board for one
// combined picture.
void DrawingFixture::paintGallery (const juce::String& prefix)
{
    std::vector<Shot> shots;
    const auto text = [] (const juce::String& t, bool on, bool enabled, bool over)
    {
        auto* b = new juce::TextButton (t);
        b->setToggleState (on, juce::dontSendNotification);
        b->setEnabled (enabled);
        // Sets the hover state by hand, as there is no mouse over an off-screen widget.
        if (over)
            b->setState (juce::Button::buttonOver);
        return b;
    };
    addShot (shots, "button_off", text ("Load", false, true, false), 90, 30);
    addShot (shots, "button_on", text ("Load", true, true, false), 90, 30, "button_off");
    addShot (shots, "button_over", text ("Load", false, true, true), 90, 30, "button_off");
    addShot (shots, "button_disabled", text ("Load", false, false, false), 90, 30, "button_off");
    {
        auto* b = text ("Joined", false, true, false);
        // The same property as in the button background test; the widget is otherwise identical to
        // button_off, so the corners account for the difference.
        b->getProperties().set ("square", true);
        addShot (shots, "button_square", b, 90, 30, "button_off");
    }

    const auto toggle = [] (bool on)
    {
        auto* t = new juce::ToggleButton ("Sync");
        t->setToggleState (on, juce::dontSendNotification);
        return t;
    };
    addShot (shots, "toggle_off", toggle (false), 80, 24);
    addShot (shots, "toggle_on", toggle (true), 80, 24, "toggle_off");

    const auto iconButton = [this] (bool on)
    {
        auto* b = new juce::DrawableButton ("play", juce::DrawableButton::ImageFitted);
        // The last argument is the normal image for the on state; the null pointers leave the
        // hover, pressed and disabled images unset.
        b->setImages (&sheet.playIcon, nullptr, nullptr, nullptr, &sheet.playOnIcon);
        b->setToggleState (on, juce::dontSendNotification);
        return b;
    };
    addShot (shots, "iconbutton_off", iconButton (false), 40, 40);
    addShot (shots, "iconbutton_on", iconButton (true), 40, 40, "iconbutton_off");

    const auto combo = [] (bool enabled)
    {
        auto* c = new juce::ComboBox ("type");
        c->addItem ("Low pass", 1);
        c->addItem ("High pass", 2);
        c->setSelectedId (1, juce::dontSendNotification);
        c->setEnabled (enabled);
        return c;
    };
    addShot (shots, "combo", combo (true), 140, 24);
    addShot (shots, "combo_disabled", combo (false), 140, 24, "combo");

    const auto label = [] (const juce::String& name, bool enabled)
    {
        // The text is the same for each label, so the password shot differs through masking and
        // the disabled one through its colours.
        auto* l = new juce::Label (name, "Secret 42");
        l->setEnabled (enabled);
        return l;
    };
    addShot (shots, "label", label ("title", true), 140, 24);
    addShot (shots, "label_password", label ("password", true), 140, 24, "label");
    addShot (shots, "label_disabled", label ("title", false), 140, 24, "label");

    const auto editor = [] (bool enabled)
    {
        auto* e = new juce::TextEditor ("search");
        e->setText ("kick drum");
        e->setEnabled (enabled);
        return e;
    };
    addShot (shots, "editor", editor (true), 140, 24);
    addShot (shots, "editor_disabled", editor (false), 140, 24, "editor");

    const auto scrollBar = [] (bool vertical, double start)
    {
        auto* s = new juce::ScrollBar (vertical);
        // The limits come first because the current range is clipped to them. With a length of 30,
        // a start of 70 puts the thumb exactly at the end, 70 + 30 = 100.
        s->setRangeLimits (0.0, 100.0);
        s->setCurrentRange (start, 30.0);
        // Keeps the bar visible regardless of whether there is anything to scroll.
        s->setAutoHide (false);
        return s;
    };
    addShot (shots, "scrollbar_vertical_top", scrollBar (true, 0.0), 10, 120);
    addShot (shots, "scrollbar_vertical_bottom", scrollBar (true, 70.0), 10, 120, "scrollbar_vertical_top");
    addShot (shots, "scrollbar_horizontal", scrollBar (false, 20.0), 160, 10);

    const auto range = [] (juce::Slider::SliderStyle style, bool enabled)
    {
        auto* s = new juce::Slider (style, juce::Slider::NoTextBox);
        // The range has to be set before the two values, which are limited to it.
        s->setRange (0.0, 1.0);
        s->setMinAndMaxValues (0.2, 0.7, juce::dontSendNotification);
        s->setEnabled (enabled);
        return s;
    };
    addShot (shots, "range_horizontal", range (juce::Slider::TwoValueHorizontal, true), 160, 24);
    addShot (shots, "range_horizontal_disabled", range (juce::Slider::TwoValueHorizontal, false), 160, 24,
             "range_horizontal");
    addShot (shots, "range_vertical", range (juce::Slider::TwoValueVertical, true), 24, 120);
    {
        auto* s = new juce::Slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
        // Places the thumb at 30 percent of whatever range the slider has by default.
        s->setValue (s->getMinimum() + 0.3 * (s->getMaximum() - s->getMinimum()));
        addShot (shots, "slider_linear", s, 160, 24);
    }

    const auto tree = [this] (bool open, bool over)
    {
        // The state flags are captured by value, since the canvas paints long after this helper
        // has returned.
        return new Canvas (
            [this, open, over] (juce::Graphics& g, Canvas& c)
            {
                // Filled first because the box is drawn relative to a background colour, which is
                // also passed to the call.
                const auto bg = sheet.findColour (juce::TreeView::backgroundColourId);
                g.fillAll (bg);
                sheet.drawTreeviewPlusMinusBox (g, c.getLocalBounds().toFloat(), bg, open, over);
            });
    };
    addShot (shots, "tree_closed", tree (false, false), 20, 20);
    addShot (shots, "tree_open", tree (true, false), 20, 20, "tree_closed");
    addShot (shots, "tree_open_over", tree (true, true), 20, 20, "tree_open");

    addShot (shots, "menu",
             new Canvas (
                 [this] (juce::Graphics& g, Canvas& c)
                 {
                     sheet.drawPopupMenuBackground (g, c.getWidth(), c.getHeight());
                     sheet.drawPopupMenuSectionHeader (g, {0, 4, c.getWidth(), 24}, "Beat Quantization");
                     const char* items[] = {"None", "Dotted", "Straight", "Triplets"};
                     // The second item is highlighted and the third ticked. Rows start at y = 30,
                     // below the section header that ends at 28, and are 22 high, so the fourth
                     // ends at 118 in a canvas 124 high.
                     for (int i = 0; i < 4; ++i)
                         sheet.drawPopupMenuItem (g, {0, 30 + 22 * i, c.getWidth(), 22}, false, true, i == 1,
                                                  i == 2, false, items[i], {}, nullptr, nullptr);
                 }),
             180, 124);

    const auto header = [] (int flags)
    {
        auto* h = new juce::TableHeaderComponent();
        // The three columns add up to 110 + 90 + 60 = 260, the width of the shot. The second name
        // shows the cut at the underscore.
        h->addColumn ("name", 1, 110);
        h->addColumn ("user_name", 2, 90);
        h->addColumn ("bpm", 3, 60);
        // Zero leaves the header unsorted; any other flag sorts by the first column, upwards only
        // for sortedForwards.
        if (flags != 0)
            h->setSortColumnId (1, flags == juce::TableHeaderComponent::sortedForwards);
        return h;
    };
    addShot (shots, "table_header", header (0), 260, 26);
    addShot (shots, "table_header_forwards", header (juce::TableHeaderComponent::sortedForwards), 260, 26,
             "table_header");
    addShot (shots, "table_header_backwards", header (juce::TableHeaderComponent::sortedBackwards), 260, 26,
             "table_header_forwards");

    {
        auto* tabs = new juce::TabbedButtonBar (juce::TabbedButtonBar::TabsAtTop);
        for (const auto* t : {"Deck A", "Deck B", "Mixer"})
            tabs->addTab (t, juce::Colours::transparentBlack, -1);
        // Selects the middle tab, so the picture shows a current tab with a neighbour on each
        // side.
        tabs->setCurrentTabIndex (1);
        addShot (shots, "tabs", tabs, 300, 28);
    }

    addShot (shots, "corner_resizer",
             new Canvas ([this] (juce::Graphics& g, Canvas& c)
                         { sheet.drawCornerResizer (g, c.getWidth(), c.getHeight(), false, false); }),
             24, 24);
    addShot (shots, "resizable_frame",
             new Canvas (
                 [this] (juce::Graphics& g, Canvas& c)
                 { sheet.drawResizableFrame (g, c.getWidth(), c.getHeight(), juce::BorderSize<int> (3)); }),
             60, 40);

    // Each state on its own and on a board, as a person would see it.
    std::map<juce::String, juce::Image> pictures;
    Board board;
    board.setSize (340, 24);
    int y = 8;
    for (auto& shot : shots)
    {
        // Taken before the widget joins the board, so each single picture is painted without a
        // parent and at the origin.
        const auto picture = gltest::saveSnapshot (*shot.component, prefix + shot.name);
        // Stored under the name without the prefix, which is the form that sameWidgetAs uses.
        pictures[shot.name] = picture;
        EXPECT_TRUE (gltest::hasContent (picture)) << shot.name;
        if (shot.sameWidgetAs.isNotEmpty())
        {
            // An unknown name would quietly add an empty image to the map instead of reporting a
            // mistake in the list.
            EXPECT_TRUE (gltest::differ (picture, pictures[shot.sameWidgetAs]))
                << shot.name << " against " << shot.sameWidgetAs;
        }

        board.addAndMakeVisible (*shot.component);
        shot.component->setTopLeftPosition (8, y);
        y += shot.component->getHeight() + 6;
    }
    // y already includes the gap of 6 after the last widget, so adding 2 leaves a lower margin of
    // 8, equal to the upper one.
    board.setSize (340, y + 2);
    EXPECT_TRUE (gltest::hasContent (gltest::saveSnapshot (board, prefix + "gallery")));
    // The shots own the widgets, so the board lets go of them without deleting anything.
    for (auto& shot : shots)
        board.removeChildComponent (shot.component.get());
}

// Shows the icons in three ways: as built in one sheet with their numbers, each alone against an
// empty cell, and on buttons in both states. The single comparisons find an icon that draws
// nothing, which a check of the whole sheet would miss.
TEST_F (DrawingFixture, IconGallery)
{
    sheet.buildColors (juce::Colours::seagreen.withBrightness (0.12f), 0.0f);
    constexpr int cell = 48, columns = 11;
    // Rounds up, so a partly filled last row still gets its space: 55 icons need 5 rows of 11, and
    // 56 need 6.
    const int rows = (StyleSheet::numIcons + columns - 1) / columns;
    const auto background = juce::Colour (0xFF4E5866);

    // As built: each icon fitted into its cell, index above it.
    Canvas asBuilt (
        [&] (juce::Graphics& g, Canvas&)
        {
            g.fillAll (background);
            for (int i = 0; i < StyleSheet::numIcons; ++i)
            {
                // Fills the grid row by row: icon 13 falls in column 2 of row 1, so its cell
                // starts at 96, 48.
                const auto area =
                    juce::Rectangle<int> ((i % columns) * cell, (i / columns) * cell, cell, cell);
                g.setColour (juce::Colours::white.withAlpha (0.5f));
                g.setFont (9.0f);
                g.drawText (juce::String (i), area.withHeight (10), juce::Justification::centred);
                // Taking 6 off each side and 6 more off the top leaves 36 by 30 pixels starting at
                // y = 12, clear of the number in the top 10 rows.
                sheet.getIcon (i)->drawWithin (g, area.reduced (6).withTrimmedTop (6).toFloat(),
                                               juce::RectanglePlacement::centred, 1.0f);
            }
        });
    asBuilt.setSize (columns * cell, rows * cell);
    EXPECT_TRUE (gltest::hasContent (gltest::saveSnapshot (asBuilt, "style_icons")));

    // Each icon alone: visible as built, except the plus, which its users colour first.
    const juce::Image blank = drawn (cell, cell, [&] (juce::Graphics& g) { g.fillAll (background); });
    for (int i = 0; i < StyleSheet::numIcons; ++i)
    {
        const auto alone = drawn (cell, cell,
                                  [&] (juce::Graphics& g)
                                  {
                                      g.fillAll (background);
                                      // Without the number there is room for 40 by 40 pixels,
                                      // centred in the cell of 48.
                                      sheet.getIcon (i)->drawWithin (g, juce::Rectangle<float> (4, 4, 40, 40),
                                                                     juce::RectanglePlacement::centred, 1.0f);
                                  });
        // Works in both directions: the icons have to differ from the empty cell, and icon 54 must
        // not. Giving that icon a visible colour of its own would fail here too.
        EXPECT_EQ (gltest::differ (alone, blank), i != 54) << "icon " << i;
    }

    // On icon buttons, off and on: every icon shows, and the two states differ.
    for (const bool on : {false, true})
    {
        Board board;
        board.setSize (columns * cell, rows * cell);
        // Declared after the board, so the buttons are deleted first and leave it while it still
        // exists.
        juce::OwnedArray<juce::DrawableButton> buttons;
        for (int i = 0; i < StyleSheet::numIcons; ++i)
        {
            auto* b =
                buttons.add (new juce::DrawableButton (juce::String (i), juce::DrawableButton::ImageFitted));
            // Only the normal image is given, so the on state has to use the same icon.
            b->setImages (sheet.getIcon (i));
            b->setToggleState (on, juce::dontSendNotification);
            board.addAndMakeVisible (b);
            // Leaves 2 pixels free on each side of a cell, so neighbouring buttons stay 4 pixels
            // apart.
            b->setBounds ((i % columns) * cell + 2, (i / columns) * cell + 2, cell - 4, cell - 4);
        }
        const auto sheetPicture =
            gltest::saveSnapshot (board, on ? "style_icon_buttons_on" : "style_icon_buttons_off");
        EXPECT_TRUE (gltest::hasContent (sheetPicture));

        for (int i = 0; i < StyleSheet::numIcons; ++i)
        {
            auto* b = buttons[i];
            const auto withIcon = snapshot (*b);
            // A button without an image but in the same state paints just the background, so any
            // difference from withIcon comes from the icon.
            juce::DrawableButton empty ("empty", juce::DrawableButton::ImageFitted);
            empty.setToggleState (on, juce::dontSendNotification);
            board.addAndMakeVisible (empty);
            // It must sit on the board at the same place, because the background hue depends on
            // the position and would otherwise make the pictures differ by itself.
            empty.setBounds (b->getBounds());
            EXPECT_TRUE (gltest::differ (withIcon, snapshot (empty)))
                << "icon " << i << (on ? " on" : " off");
            // Removed before the next round, so the board holds no more than one empty button at a
            // time.
            board.removeChildComponent (&empty);
        }
    }
}
