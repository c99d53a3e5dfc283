/*
 * Checks StyleSheet against values computed separately in double precision or written down in
 * tables. The colour tests build a scheme from a seed and a contrast, read the results back by
 * colour id and compare them with the helpers below, allowing a few 8-bit steps where rounding can
 * differ. The icon tests address icons by index and check pointers, outlines, colours and stroke
 * widths, including what a rebuild may change. Apart from one test that leaves its sheet as JUCE's
 * default look-and-feel, sheets are local to their test. A new colour id or icon needs the
 * constants and tables here to follow.
 */
#include "style/Style.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <set>
#include <vector>

namespace
{
/** A colour as three channels on 0 to 255, for reference values computed in double. */
struct Rgb
{
    double r, g, b;
};

/** Textbook HSB to RGB, h in turns. */
Rgb hsb (double h, double s, double v)
{
    // Keeps only the fractional part of the hue, so callers may add half a turn without wrapping
    // it themselves. With h = 1.25 and s = v = 1 this gives 1.5, hence sector 1, f = 0.5, q = 0.5
    // and the colour (127.5, 255, 0).
    h = (h - std::floor (h)) * 6.0;
    // A tiny negative h can round to exactly 6.0 above. The modulo turns that into sector 0, which
    // is red; as sector 6 it would land in the default branch and come out as magenta.
    const int sector = (int)std::floor (h) % 6;
    const double f = h - std::floor (h);
    const double p = v * (1.0 - s), q = v * (1.0 - s * f), t = v * (1.0 - s * (1.0 - f));
    Rgb c{};
    switch (sector)
    {
    case 0:
        c = {v, t, p};
        break;
    case 1:
        c = {q, v, p};
        break;
    case 2:
        c = {p, v, t};
        break;
    case 3:
        c = {p, q, v};
        break;
    case 4:
        c = {t, p, v};
        break;
    default:
        c = {v, p, q};
        break;
    }
    return {c.r * 255.0, c.g * 255.0, c.b * 255.0};
}

Rgb rgbOf (juce::Colour c)
{
    return {(double)c.getRed(), (double)c.getGreen(), (double)c.getBlue()};
}

double brightnessOf (juce::Colour c)
{
    return juce::jmax (c.getRed(), c.getGreen(), c.getBlue()) / 255.0;
}

double saturationOf (juce::Colour c)
{
    const int hi = juce::jmax (c.getRed(), c.getGreen(), c.getBlue());
    const int lo = juce::jmin (c.getRed(), c.getGreen(), c.getBlue());
    // Black would divide by zero, so it counts as unsaturated. (48, 80, 112) gives 64 / 112, about
    // 0.57.
    return hi == 0 ? 0.0 : (double)(hi - lo) / hi;
}

double hueOf (juce::Colour c)
{
    const double r = c.getRed(), g = c.getGreen(), b = c.getBlue();
    const double hi = std::max ({r, g, b}), lo = std::min ({r, g, b});
    // A grey has no hue. Returning 0 also keeps the divisions below away from a zero range.
    if (hi == lo)
        return 0.0;
    double h = 0.0;
    if (hi == r)
        h = (g - b) / (hi - lo);
    else if (hi == g)
        h = 2.0 + (b - r) / (hi - lo);
    else
        h = 4.0 + (r - g) / (hi - lo);
    // Up to here h counts sixths of a turn. (48, 80, 112) has blue on top, so 4 + (48 - 80) / 64 =
    // 3.5 and the hue is 0.583. Only the red branch can go negative, when blue exceeds green, and
    // such a hue is moved up by one turn.
    h /= 6.0;
    return h < 0.0 ? h + 1.0 : h;
}

Rgb mix (Rgb a, Rgb b, double p)
{
    // Neither rounded nor clamped: p = 0 gives a and p = 1 gives b. The result therefore has to be
    // compared with a tolerance.
    return {a.r + (b.r - a.r) * p, a.g + (b.g - a.g) * p, a.b + (b.b - a.b) * p};
}

::testing::AssertionResult near (juce::Colour actual, Rgb expected, double tolerance)
{
    // Every channel must fit on its own. Alpha takes no part, so translucent colours need an exact
    // comparison instead.
    const auto a = rgbOf (actual);
    if (std::abs (a.r - expected.r) <= tolerance && std::abs (a.g - expected.g) <= tolerance &&
        std::abs (a.b - expected.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << actual.toDisplayString (true) << " expected ("
                                         << expected.r << ", " << expected.g << ", " << expected.b << ")";
}

/** JUCE's darker() and brighter() with the default amount 0.4, by their definition. */
juce::Colour darkened (juce::Colour c)
{
    // This is 1 / (1 + 0.4). The casts truncate rather than round, and the exact comparisons made
    // with these results depend on that: 100 becomes 71.43 and then 71.
    const float k = 0.71428573f;
    return juce::Colour ((juce::uint8) (k * c.getRed()), (juce::uint8) (k * c.getGreen()),
                         (juce::uint8) (k * c.getBlue()), c.getAlpha());
}

juce::Colour brightened (juce::Colour c)
{
    // Shrinks each channel's distance to 255 by the same factor. Black becomes 255 - 182.14 =
    // 72.86, cut to 72, and white stays white.
    const float k = 0.71428573f;
    return juce::Colour ((juce::uint8) (255 - k * (255 - c.getRed())),
                         (juce::uint8) (255 - k * (255 - c.getGreen())),
                         (juce::uint8) (255 - k * (255 - c.getBlue())), c.getAlpha());
}

// The range of the sheet's own colour ids, both ends included. The tests walk all of it, so an id
// added past the end goes unchecked until lastId grows.
constexpr int firstId = 10000;
constexpr int lastId = 10034;

bool isSchemeId (int id)
{
    // Ten of the 35 ids in the range are expected to stay unset after buildColors, and the other
    // 25 must be set. An id that joins or leaves the scheme has to be changed here too.
    return !((id >= 10003 && id <= 10004) || (id >= 10011 && id <= 10016) || id == 10018 || id == 10019);
}
} // namespace

TEST (StyleSheet, PaletteFollowsSeedAndContrast)
{
    struct Case
    {
        juce::Colour seed;
        float contrast;
        double e, t; // expected, worked out by hand from the seed
        const char* name;
    };
    // e is the seed's brightness limited to 0.1 to 0.7, and t is 0.25 - 0.2 * e, or 0.05 for a
    // grey seed. Red has brightness 1, so e = 0.7 and t = 0.25 - 0.14 = 0.11. Brightness counts
    // after rounding to 8 bits: 0.12 * 255 = 30.6 is stored as 31, which is why the sea green row
    // uses 31.0 / 255.
    const Case cases[] = {
        {juce::Colours::skyblue.withBrightness (0.2f), 0.0f, 0.2, 0.21, "default sky blue"},
        {juce::Colours::seagreen.withBrightness (0.12f), 0.0f, 31.0 / 255, 0.25 - 0.2 * 31.0 / 255,
         "sea green"},
        {juce::Colours::black, 0.0f, 0.1, 0.05, "black"},
        {juce::Colours::white, 0.3f, 0.7, 0.05, "white"},
        {juce::Colour (255, 0, 0), 0.5f, 0.7, 0.11, "red"},
        {juce::Colour (0xFF305070), -0.05f, 112.0 / 255, 0.25 - 0.2 * 112.0 / 255, "slate"},
        {juce::Colour (87, 40, 20), 0.0f, 87.0 / 255, 0.25 - 0.2 * 87.0 / 255, "largest channel 87"},
        {juce::Colour (86, 40, 20), 0.0f, 86.0 / 255, 0.25 - 0.2 * 86.0 / 255, "largest channel 86"},
        {juce::Colour (255, 165, 0).withBrightness (0.45f), 2.0f, 115.0 / 255, 0.25 - 0.2 * 115.0 / 255,
         "orange, full contrast"},
        {juce::Colour (255, 165, 0).withBrightness (0.45f), -0.16f, 115.0 / 255, 0.25 - 0.2 * 115.0 / 255,
         "orange, contrast -t"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        StyleSheet sheet;
        sheet.buildColors (c.seed, c.contrast);
        const auto id = [&sheet] (int colourId) { return sheet.findColour (colourId); };

        const double hue = hueOf (c.seed);
        const double e = c.e, t = c.t;
        // The text brightness is e + 0.66 wrapped at 1, so dark seeds get light text and lighter
        // seeds get darker text: e = 0.2 gives 0.86, while e = 0.7 gives 1.36 and so 0.36.
        const double textB = std::fmod (e + 0.66, 1.0);
        // Three 8-bit steps per channel, because the sheet's colours are stored in 8 bits and the
        // references are not rounded.
        const double tol = 3.0;

        EXPECT_NEAR (brightnessOf (id (StyleSheet::seedColourId)), e, 0.003);
        EXPECT_NEAR (brightnessOf (id (StyleSheet::baseColourId)), e, 0.003);
        // At e = 0.1 the largest channel is only about 26, so rounding another channel by half a
        // step moves the saturation by about 0.02. That is why the margin is wider than for
        // brightness.
        EXPECT_NEAR (saturationOf (id (StyleSheet::baseColourId)), t, 0.03);

        EXPECT_TRUE (near (id (StyleSheet::baseColourId), hsb (hue, t, e), tol)) << "base";
        EXPECT_TRUE (near (id (StyleSheet::surfaceColourId), hsb (hue, t, e + 0.1), tol)) << "surface";
        EXPECT_TRUE (near (id (StyleSheet::lightColourId), hsb (hue, t, e + 0.3), tol)) << "light";
        EXPECT_TRUE (near (id (StyleSheet::darkColourId), hsb (hue, t, e * 0.5), tol)) << "dark";
        // Seed and accent keep the saturation of the original seed, whereas base, surface, light
        // and dark above use the low t.
        EXPECT_TRUE (near (id (StyleSheet::seedColourId), hsb (hue, saturationOf (c.seed), e), tol))
            << "seed";
        EXPECT_TRUE (near (id (StyleSheet::accentColourId), hsb (hue, saturationOf (c.seed), textB), tol))
            << "accent";
        EXPECT_TRUE (near (id (StyleSheet::textColourId), hsb (hue, 0.1, textB), tol)) << "text";

        const auto text = id (StyleSheet::textColourId);
        // Hue and saturation are taken from the text colour as stored, not from the exact values.
        // If the text is black both read back as 0, and the expected dim text is a grey of 0.75 *
        // 255 = 191.25.
        EXPECT_TRUE (
            near (id (StyleSheet::textDimColourId), hsb (hueOf (text), saturationOf (text), 0.75), tol))
            << "text dim";
        EXPECT_EQ (id (StyleSheet::textTranslucentColourId), text.withAlpha ((juce::uint8)0xCC));

        // The highlight is the light colour's opposite hue at saturation t + contrast and
        // brightness 0.5, mixed halfway towards gold.
        const double h = juce::jlimit (0.0, 1.0, t + c.contrast);
        const auto highlight = id (StyleSheet::highlightColourId);
        // The light colour's hue plus half a turn may exceed 1, which hsb wraps. With h = 0 the
        // hue has no effect at all.
        const auto beforeGold = hsb (hueOf (id (StyleSheet::lightColourId)) + 0.5, h, 0.5);
        EXPECT_TRUE (near (highlight, mix (beforeGold, rgbOf (juce::Colours::gold), 0.5), tol))
            << "highlight";

        // The mixes with a margin of 2 start from stored colours or constants, so less rounding
        // builds up than in the colours derived from the seed.
        EXPECT_TRUE (
            near (id (StyleSheet::textHighlightMixColourId), mix (rgbOf (text), rgbOf (highlight), 0.5), 2.0))
            << "text/highlight mix";
        EXPECT_TRUE (near (id (StyleSheet::textHighlightStrongColourId),
                           mix (rgbOf (text), rgbOf (highlight), 0.75), 2.0))
            << "text/highlight strong";
        EXPECT_TRUE (near (id (StyleSheet::lavenderColourId),
                           mix (rgbOf (juce::Colour (0xFFAAAAEE)), rgbOf (text), 0.3), 2.0))
            << "lavender";
        EXPECT_TRUE (near (id (StyleSheet::highlightDarkColourId),
                           hsb (hueOf (highlight), saturationOf (highlight), 0.2 * brightnessOf (highlight)),
                           tol))
            << "highlight dark";
        EXPECT_TRUE (near (id (StyleSheet::highlightLightColourId),
                           mix (rgbOf (highlight), {255, 255, 255}, 0.35), 2.0))
            << "highlight light";
        // Exact, because darkened truncates in the same way as the JUCE function it stands for.
        EXPECT_EQ (id (StyleSheet::surfaceShadeColourId), darkened (id (StyleSheet::surfaceColourId)));
        // Does not follow c.seed or the contrast: the same sky blue is expected in each case.
        EXPECT_EQ (id (StyleSheet::secondarySeedColourId), juce::Colours::skyblue.withBrightness (0.2f));

        // Works in both directions: a scheme id that was not set fails, and so does an id that
        // should have stayed unset.
        for (int i = firstId; i <= lastId; ++i)
            EXPECT_EQ (sheet.isColourSpecified (i), isSchemeId (i)) << "id " << i;
        for (int i = firstId; i <= lastId; ++i)
        {
            // findColour on an id that was not set runs into a debug assertion in JUCE, so those
            // ids are left out.
            if (!isSchemeId (i))
                continue;
            EXPECT_TRUE (sheet.findColour (i).isOpaque() || i == StyleSheet::textTranslucentColourId)
                << "id " << i;
        }
    }
}

TEST (StyleSheet, EdgeSeedsAndContrasts)
{
    StyleSheet sheet;

    // 87 / 255 + 0.66 = 1.0012 wraps to 0.0012, which is almost black.
    sheet.buildColors (juce::Colour (87, 40, 20), 0.0f);
    EXPECT_LE (brightnessOf (sheet.findColour (StyleSheet::textColourId)), 1.0 / 255) << "87 gives dark text";
    // One step lower stays under the wrap: 86 / 255 + 0.66 = 0.9973, or 254.3 on the 8-bit scale.
    // The sheet is the same one, so this build must also replace the dark text of the last.
    sheet.buildColors (juce::Colour (86, 40, 20), 0.0f);
    EXPECT_GE (brightnessOf (sheet.findColour (StyleSheet::textColourId)), 254.0 / 255)
        << "86 gives light text";

    // contrast = -t: a grey highlight before the gold mix, (128, 128, 128) halfway to gold.
    sheet.buildColors (juce::Colours::black, -0.05f);
    // Gold is (255, 215, 0), so the halves are (128 + 255) / 2 = 191.5, (128 + 215) / 2 = 171.5
    // and 128 / 2 = 64.
    EXPECT_TRUE (near (sheet.findColour (StyleSheet::highlightColourId), {191.5, 171.5, 64.0}, 1.0));

    // contrast >= 1 - t: full saturation at brightness 0.5 before the gold mix; undo the mix.
    sheet.buildColors (juce::Colours::black, 0.95f);
    const auto full = sheet.findColour (StyleSheet::highlightColourId);
    // A halfway mix is (u + gold) / 2, so u is twice the result minus gold, whose blue is 0.
    // Doubling also doubles the rounding error, hence the margin of 3 below. The smallest and
    // largest channel are enough: full saturation means a smallest channel of 0, and brightness
    // 0.5 a largest one of 128.
    const int unmixed[] = {2 * full.getRed() - 255, 2 * full.getGreen() - 215, 2 * full.getBlue()};
    EXPECT_NEAR (*std::min_element (std::begin (unmixed), std::end (unmixed)), 0, 3)
        << full.toDisplayString (true);
    EXPECT_NEAR (*std::max_element (std::begin (unmixed), std::end (unmixed)), 128, 3)
        << full.toDisplayString (true);
}

TEST (StyleSheet, SchemeDependsOnlyOnHueSaturationAndLimitedBrightness)
{
    struct Case
    {
        juce::Colour a, b;
        const char* name;
    };
    // The two seeds of a pair share hue and saturation and end up at the same limit. 255 and 200
    // are brightness 1.0 and 0.78, both cut to 0.7; 25 and 12 are 0.098 and 0.047, both raised to
    // 0.1.
    const Case cases[] = {
        {juce::Colour (255, 0, 0), juce::Colour (200, 0, 0), "both above 0.7"},
        {juce::Colour (25, 0, 0), juce::Colour (12, 0, 0), "both below 0.1"},
        {juce::Colours::black, juce::Colour (3, 3, 3), "black and near black"},
    };
    // Both sheets are kept from case to case, so a build also has to overwrite the scheme colours
    // of the pair before it.
    StyleSheet first, second;
    for (const auto& c : cases)
    {
        first.buildColors (c.a, 0.1f);
        second.buildColors (c.b, 0.1f);
        for (int i = firstId; i <= lastId; ++i)
        {
            if (!isSchemeId (i))
                continue;
            // No tolerance: a colour derived from the brightness before it is limited would differ
            // between the two sheets.
            EXPECT_EQ (first.findColour (i), second.findColour (i)) << c.name << ", id " << i;
        }
    }
}

TEST (StyleSheet, StandardIdsFollowTheScheme)
{
    StyleSheet sheet;
    sheet.buildColors (juce::Colour (0xFF305070), 0.2f);
    const auto id = [&sheet] (int colourId) { return sheet.findColour (colourId); };
    const auto base = id (StyleSheet::baseColourId), surface = id (StyleSheet::surfaceColourId),
               light = id (StyleSheet::lightColourId), accent = id (StyleSheet::accentColourId),
               text = id (StyleSheet::textColourId), dark = id (StyleSheet::darkColourId),
               highlight = id (StyleSheet::highlightColourId);
    // The slider box colours are darkened first and then given a fixed alpha of 0xD9, which is 217
    // of 255, in place of their own.
    const auto dim = [] (juce::Colour c) { return darkened (c).withAlpha ((juce::uint8)0xD9); };

    struct Case
    {
        int colourId;
        juce::Colour expected;
        const char* name;
    };
    // The expected values come from the sheet's own scheme colours, so the rows check which scheme
    // colour each JUCE id gets, while the scheme itself is covered by the palette test. The
    // comparison is exact and includes alpha, so a transparent background must really be
    // transparentBlack.
    const Case cases[] = {
        {juce::ResizableWindow::backgroundColourId, light, "window background"},
        {juce::DocumentWindow::textColourId, text, "window text"},
        {juce::AlertWindow::backgroundColourId, base, "alert background"},
        {juce::DirectoryContentsDisplayComponent::highlightColourId, surface, "file list highlight"},
        {juce::TextEditor::highlightColourId, text.withAlpha ((juce::uint8)0x80), "editor highlight"},
        {juce::TextEditor::highlightedTextColourId, base, "editor highlighted text"},
        {juce::ListBox::backgroundColourId, dark, "list background"},
        {juce::ListBox::outlineColourId, accent, "list outline"},
        {juce::TreeView::backgroundColourId, surface, "tree background"},
        {juce::ScrollBar::backgroundColourId, juce::Colours::transparentBlack, "scroll bar background"},
        {juce::ScrollBar::thumbColourId, light, "scroll bar thumb"},
        {juce::ComboBox::backgroundColourId, dark, "combo background"},
        {juce::ComboBox::arrowColourId, light, "combo arrow"},
        {juce::TabbedButtonBar::frontTextColourId, highlight, "front tab text"},
        {juce::Label::outlineColourId, accent, "label outline"},
        {juce::PopupMenu::backgroundColourId, juce::Colours::transparentBlack, "menu background"},
        {juce::PopupMenu::headerTextColourId, brightened (text), "menu header"},
        {juce::PopupMenu::highlightedTextColourId, brightened (text), "menu highlighted text"},
        {juce::Slider::rotarySliderFillColourId, brightened (surface), "rotary fill"},
        {juce::Slider::textBoxTextColourId, dim (text), "slider box text"},
        {juce::Slider::textBoxBackgroundColourId, dim (base), "slider box background"},
        {juce::Slider::textBoxOutlineColourId, dim (light), "slider box outline"},
        {juce::TextButton::buttonOnColourId, light, "button on"},
        {juce::TextButton::textColourOnId, text, "button text on"},
        {0x1005006, dark.withAlpha ((juce::uint8)0x80), "keyboard shadow"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (id (c.colourId), c.expected) << c.name;

    // Only the brightness of the combo text is checked here. 0.8 * 255 is exactly 204, so a margin
    // below one 8-bit step is enough.
    EXPECT_NEAR (brightnessOf (id (juce::ComboBox::textColourId)), 0.8, 0.003);
    // Odd and even rows are the surface colour with its hue shifted by 0.02 of a turn in opposite
    // directions. With this seed the surface hue is near 0.58, far from the wrap between 1 and 0,
    // so a plain difference works; a reddish seed would need the difference wrapped.
    EXPECT_NEAR (hueOf (id (juce::TreeView::oddItemsColourId)) - hueOf (surface), 0.02, 0.01);
    EXPECT_NEAR (hueOf (id (juce::TreeView::evenItemsColourId)) - hueOf (surface), -0.02, 0.01);
}

TEST (StyleSheet, TypefacesFollowTheStyleName)
{
    StyleSheet sheet;
    // Ends the test here if a face is missing, since the lines below dereference both.
    ASSERT_NE (sheet.regularTypeface, nullptr);
    ASSERT_NE (sheet.italicTypeface, nullptr);
    EXPECT_EQ (sheet.regularTypeface->getName(), "Poppins");
    EXPECT_EQ (sheet.italicTypeface->getName(), "Poppins");
    EXPECT_TRUE (sheet.italicTypeface->getStyle().containsIgnoreCase ("Italic"))
        << sheet.italicTypeface->getStyle();
    EXPECT_FALSE (sheet.regularTypeface->getStyle().containsIgnoreCase ("Italic"))
        << sheet.regularTypeface->getStyle();

    struct Case
    {
        const char* style;
        bool italic;
    };
    // Italic or Oblique has to stand as a whole word, in upper or lower case. The hyphen in
    // Light-Oblique separates words, while Italicised and SemiBoldItalic hold the letters without
    // a word boundary and get the regular face. Weight plays no part, so Bold is regular too.
    const Case cases[] = {
        {"Regular", false},        {"Bold", false},   {"Italic", true},        {"Bold Italic", true},
        {"bold italic", true},     {"Oblique", true}, {"Light-Oblique", true}, {"Italicised", false},
        {"SemiBoldItalic", false}, {"", false},
    };
    for (const auto& c : cases)
    {
        const juce::Font font (juce::Font::getDefaultSansSerifFontName(), c.style, 14.0f);
        const auto face = sheet.getTypefaceForFont (font);
        // Compares pointers: the sheet must hand out the face it holds, not another one of the
        // same name.
        EXPECT_EQ (face.get(), (c.italic ? sheet.italicTypeface : sheet.regularTypeface).get()) << c.style;
    }
}

TEST (StyleSheet, DefaultLookAndFeelDrawsInPoppins)
{
    // Allocated with new because it is still the default look-and-feel after this test returns.
    auto* sheet = new StyleSheet(); // deleted at shut-down
    juce::LookAndFeel::setDefaultLookAndFeel (sheet);

    const juce::Font plain (15.0f);
    // Fonts without a typeface of their own are resolved through the default look-and-feel, so the
    // sheet is installed before they are made. Bold together with italic must lead to the italic
    // face.
    const juce::Font italic (15.0f, juce::Font::bold | juce::Font::italic);
    EXPECT_EQ (plain.getTypefacePtr().get(), sheet->regularTypeface.get());
    EXPECT_EQ (italic.getTypefacePtr().get(), sheet->italicTypeface.get());
}

namespace
{
/** Everything buildIcons sets on one icon, comparable between rebuilds. */
struct IconState
{
    // Held as text so that whole paths can be compared with one string comparison.
    juce::String outline;
    juce::FillType stroke, fill;
    float thickness;

    // Leaves the outline out, because the noise icon gets a new one at each build while its
    // colours stay. The floats are compared exactly, so a rebuild must set the very same
    // thickness.
    bool sameColours (const IconState& o) const
    {
        return stroke == o.stroke && fill == o.fill && thickness == o.thickness;
    }
};

// Copies the values out, so a state taken before a rebuild is not touched by it. index must lie
// between 0 and numIcons - 1, as getIcon gives null outside that range.
IconState stateOf (StyleSheet& sheet, int index)
{
    auto* icon = sheet.getIcon (index);
    return {icon->getPath().toString(), icon->getStrokeFill(), icon->getFill(),
            icon->getStrokeType().getStrokeThickness()};
}

// Has to match the place of the noise icon in the sheet, which the index test below fixes at 68.
constexpr int noiseIndex = 68;
} // namespace

TEST (StyleSheetIcons, IndexAddressesTheDeclaredIcons)
{
    StyleSheet sheet;
    struct Case
    {
        int index;
        juce::DrawablePath* icon;
    };
    // Samples spread over the whole range. An icon inserted or moved in the sheet shifts the
    // indices after it, and the tables in the tests below rely on the same numbers.
    const Case cases[] = {
        {0, &sheet.powerIcon},   {8, &sheet.playIcon},     {21, &sheet.closeIcon},
        {37, &sheet.windowIcon}, {54, &sheet.plusIcon},    {58, &sheet.lockIcon},
        {68, &sheet.noiseIcon},  {70, &sheet.lowPassIcon}, {76, &sheet.pulseIcon},
    };
    for (const auto& c : cases)
        EXPECT_EQ (sheet.getIcon (c.index), c.icon) << "index " << c.index;
    // The nearest invalid index on either side of the range must give null.
    EXPECT_EQ (sheet.getIcon (-1), nullptr);
    EXPECT_EQ (sheet.getIcon (StyleSheet::numIcons), nullptr);

    // Two indices that led to the same icon would leave the set smaller than numIcons.
    std::set<juce::DrawablePath*> distinct;
    for (int i = 0; i < StyleSheet::numIcons; ++i)
        distinct.insert (sheet.getIcon (i));
    EXPECT_EQ ((int)distinct.size(), StyleSheet::numIcons);
}

TEST (StyleSheetIcons, NewSeedRecoloursExactlyTheSchemeIcons)
{
    // pause, share, close, sync-text, target-text, none, ramp, forward, back, window, grid, plus
    const std::set<int> schemeIcons = {9, 20, 21, 23, 26, 28, 30, 33, 35, 37, 53, 54};

    struct Case
    {
        juce::Colour from, to;
        float contrast;
        const char* name;
    };
    // Seeds are paired so that the scheme colours clearly change. In the first case the text
    // brightness goes from 0.2 + 0.66 = 0.86 to 0.6 + 0.66, which wraps to 0.26.
    const Case cases[] = {
        {juce::Colours::skyblue.withBrightness (0.2f), juce::Colours::orange.withBrightness (0.6f), 0.3f,
         "dark blue to light orange"},
        {juce::Colours::seagreen.withBrightness (0.12f), juce::Colours::purple.withBrightness (0.3f), 0.0f,
         "sea green to purple"},
    };
    for (const auto& c : cases)
    {
        StyleSheet sheet;
        sheet.buildColors (c.from, 0.0f);
        std::vector<IconState> before;
        for (int i = 0; i < StyleSheet::numIcons; ++i)
            before.push_back (stateOf (sheet, i));

        // There is no call to buildIcons here, so buildColors has to bring the icons up to date
        // itself.
        sheet.buildColors (c.to, c.contrast);
        for (int i = 0; i < StyleSheet::numIcons; ++i)
        {
            const auto after = stateOf (sheet, i);
            const bool expectChange = schemeIcons.count (i) > 0;
            // Fails in both directions: when an icon listed in schemeIcons keeps its look, and
            // when an icon with fixed colours changes.
            EXPECT_EQ (!after.sameColours (before[(size_t)i]), expectChange) << c.name << ", icon " << i;
            // The noise outline is random at each build, so only its colours and thickness can be
            // compared.
            if (i != noiseIndex)
            {
                EXPECT_EQ (after.outline, before[(size_t)i].outline) << c.name << ", icon " << i;
            }
        }
    }
}

TEST (StyleSheetIcons, NoiseOutlineIsNewAtEveryRebuild)
{
    StyleSheet sheet;
    juce::StringArray outlines;
    for (int round = 0; round < 3; ++round)
    {
        sheet.buildIcons();
        const auto& path = sheet.noiseIcon.getPath();
        const auto bounds = path.getBounds();
        // The outline varies, but its box must stay at 200 by 100 with its corner at the origin,
        // so that the icon can be placed like one with a fixed shape.
        EXPECT_NEAR (bounds.getX(), 0.0f, 1e-3f) << "round " << round;
        EXPECT_NEAR (bounds.getY(), 0.0f, 1e-3f) << "round " << round;
        EXPECT_NEAR (bounds.getWidth(), 200.0f, 1e-3f) << "round " << round;
        EXPECT_NEAR (bounds.getHeight(), 100.0f, 1e-3f) << "round " << round;
        // Checked before the string is added, as it would otherwise find itself.
        EXPECT_FALSE (outlines.contains (path.toString())) << "round " << round;
        outlines.add (path.toString());
    }
}

TEST (StyleSheetIcons, OutlinesKeepTheirShape)
{
    StyleSheet sheet;
    // Each row is a fingerprint of one path. Row 8 has 4 elements and the sum 95, which fits a
    // closed triangle: (0, 0), (35, 20) and (0, 40) add up to 0 + 55 + 40, and closing adds
    // nothing. Rows 43 and 46 show why the sum is needed: their box and count agree, and only 87
    // against 115 tells them apart.
    struct Case
    {
        int index;
        juce::Rectangle<float> bounds;
        int elements;
        double coordinateSum; // every point of every element, x plus y
        bool evenOdd;
    };
    // Every icon but the noise, whose outline is random.
    const Case cases[] = {
        {0, {0.0013f, -1.0f, 19.9984f, 20.9991f}, 104, 2287.41, false},
        {1, {0.0013f, -1.0f, 19.9984f, 20.9991f}, 104, 2287.41, false},
        {2, {0.0f, 0.0f, 12.0f, 25.0f}, 8, 106.0, false},
        {3, {0.0f, 0.0f, 45.0f, 45.0f}, 6, 562.5, false},
        {4, {0.0f, 0.0f, 45.0f, 45.0f}, 6, 562.5, false},
        {5, {0.0f, 0.0f, 45.0f, 45.0f}, 6, 562.5, false},
        {6, {0.0f, 0.0f, 45.0f, 45.0f}, 6, 562.5, false},
        {7, {0.0f, 0.0f, 20.0f, 20.0f}, 11, 205.0, false},
        {8, {0.0f, 0.0f, 35.0f, 40.0f}, 4, 95.0, false},
        {9, {4.0f, 0.0f, 12.0f, 20.0f}, 10, 160.0, false},
        {10, {0.0f, 0.0f, 35.0f, 40.0f}, 4, 95.0, false},
        {11, {0.0f, 0.0f, 35.0f, 40.0f}, 4, 95.0, false},
        {12, {5.0f, 0.0f, 10.0f, 13.0f}, 13, 192.0, false},
        {13, {0.0f, 0.0f, 16.0f, 16.0f}, 5, 64.0, false},
        {14, {34.0f, 0.0f, 2.0f, 40.0f}, 5, 220.0, false},
        {15, {-1.0f, 0.0f, 41.0f, 40.0f}, 9, 225.0, false},
        {16, {0.0f, 0.0f, 16.0f, 16.0f}, 5, 64.0, false},
        {17, {0.0f, 0.0f, 10.0f, 10.0f}, 12, 109.0, false},
        {18, {0.0f, 0.0f, 10.0f, 10.0f}, 12, 118.0, false},
        {19, {5.0f, 7.0f, 10.0f, 10.0f}, 10, 176.0, false},
        {20, {0.0f, 0.0f, 25.0f, 25.0f}, 21, 1175.0, false},
        {21, {0.0f, 0.0f, 25.0f, 25.0f}, 4, 100.0, false},
        {22, {-3.0f, 0.0f, 26.0f, 20.0f}, 14, 370.0, false},
        {23, {-3.0f, 0.0f, 26.0f, 20.0f}, 14, 370.0, false},
        {24, {-3.0f, 0.0f, 26.0f, 20.0f}, 14, 370.0, false},
        {25, {3.0f, 3.0f, 12.0f, 12.0f}, 24, 937.5, false},
        {26, {3.0f, 3.0f, 12.0f, 12.0f}, 24, 937.5, false},
        {27, {3.0f, 3.0f, 12.0f, 12.0f}, 24, 937.5, false},
        {28, {0.0f, 0.0f, 20.0f, 20.0f}, 8, 290.0, false},
        {29, {0.0f, 0.0f, 20.0f, 20.0f}, 8, 290.0, false},
        {30, {0.0f, 0.0f, 20.0f, 20.0f}, 4, 60.0, false},
        {31, {0.0f, 0.0f, 20.0f, 20.0f}, 4, 60.0, false},
        {32, {0.0f, -3.0f, 30.0f, 11.0f}, 6, 105.0, false},
        {33, {2.0f, 0.0f, 18.0f, 20.0f}, 6, 116.0, false},
        {34, {2.0f, 0.0f, 18.0f, 20.0f}, 6, 116.0, false},
        {35, {0.0f, 0.0f, 17.0f, 20.0f}, 6, 121.0, false},
        {36, {0.0f, 0.0f, 17.0f, 20.0f}, 6, 121.0, false},
        {37, {0.0f, 0.0f, 20.0f, 20.0f}, 10, 160.0, false},
        {38, {0.0f, -1.0f, 25.0f, 22.0f}, 30, 456.0, false},
        {39, {0.0f, -1.0f, 25.0f, 22.0f}, 30, 456.0, false},
        {40, {0.0f, -2.0f, 25.0f, 24.0f}, 15, 270.0, false},
        {41, {0.0f, 0.0f, 30.0f, 30.0f}, 11, 300.0, false},
        {42, {0.0f, 0.0f, 30.0f, 30.0f}, 11, 300.0, false},
        {43, {6.5f, 0.0f, 7.0f, 20.0f}, 6, 87.0, false},
        {44, {0.0f, 5.0f, 15.0f, 10.0f}, 6, 95.0, false},
        {45, {6.5f, 0.0f, 7.0f, 20.0f}, 6, 87.0, false},
        {46, {6.5f, 0.0f, 7.0f, 20.0f}, 6, 115.0, false},
        {47, {6.5f, 0.0f, 7.0f, 20.0f}, 6, 115.0, false},
        {48, {4.0f, 0.0f, 12.0f, 15.0f}, 8, 124.0, false},
        {49, {4.0f, 0.0f, 12.0f, 15.0f}, 8, 124.0, false},
        {50, {-9.7493f, -10.0f, 19.4986f, 19.0097f}, 15, 0.0, false},
        {51, {0.0f, 0.0f, 24.0f, 15.0f}, 25, 354.0, false},
        {52, {0.0f, 0.0f, 10.0f, 20.0f}, 7, 90.0, false},
        {53, {0.0f, 0.0f, 15.0f, 15.0f}, 29, 480.0, false},
        {54, {0.0f, 0.0f, 20.0f, 20.0f}, 12, 200.0, false},
        {55, {-0.7071f, -0.7071f, 11.4142f, 11.4142f}, 10, 80.0, false},
        {56, {0.0f, 0.0f, 20.0f, 20.0f}, 8, 111.0, false},
        {57, {0.0f, 0.0f, 10.0f, 12.0f}, 9, 84.0, false},
        {58, {0.0f, 0.0f, 20.0f, 32.0f}, 44, 696.009, false},
        {59, {0.9464f, -14.0714f, 9.1786f, 15.625f}, 44, -31.964, false},
        {60, {-0.7071f, -0.4472f, 11.6015f, 11.1543f}, 10, 90.0, false},
        {61, {0.0f, 0.0f, 15.0f, 15.0f}, 8, 169.0, false},
        {62, {0.0f, -10.0f, 50.0f, 40.0f}, 16, 750.0, true},
        {63, {2.3503f, 2.281f, 18.3846f, 17.719f}, 61, 1300.963, true},
        {64, {0.0f, 0.0f, 18.0f, 20.0f}, 8, 127.0, true},
        {65, {0.0f, 1.0f, 10.0f, 14.0f}, 23, 397.234, true},
        {66, {0.0f, 0.0f, 15.0f, 10.0f}, 5, 63.5, true},
        {67, {3.0f, 0.0f, 25.0f, 15.0f}, 28, 576.0, true},
        {69, {0.0f, 0.0f, 20.0f, 10.0f}, 33, 495.0, true},
        {70, {0.0f, 0.0f, 30.0f, 30.0f}, 4, 217.0, false},
        {71, {-30.0f, -30.0f, 30.0f, 30.0f}, 4, -249.0, false},
        {72, {0.0f, 0.0f, 40.0f, 10.0f}, 5, 240.0, false},
        {73, {0.0f, 20.0f, 40.0f, 10.0f}, 5, 390.0, false},
        {74, {0.0f, 0.0f, 22.0f, 10.0f}, 4, 96.0, false},
        {75, {0.0f, 10.0f, 22.0f, 10.0f}, 4, 156.0, false},
        {76, {0.0f, 0.0f, 27.0f, 10.0f}, 6, 195.0, false},
    };
    for (const auto& c : cases)
    {
        const auto& path = sheet.getIcon (c.index)->getPath();
        const auto bounds = path.getBounds();
        EXPECT_NEAR (bounds.getX(), c.bounds.getX(), 1e-4f) << "icon " << c.index;
        EXPECT_NEAR (bounds.getY(), c.bounds.getY(), 1e-4f) << "icon " << c.index;
        EXPECT_NEAR (bounds.getWidth(), c.bounds.getWidth(), 1e-4f) << "icon " << c.index;
        EXPECT_NEAR (bounds.getHeight(), c.bounds.getHeight(), 1e-4f) << "icon " << c.index;

        int elements = 0;
        double sum = 0.0;
        // elements goes up once for every element that next() delivers, so start, line, curve and
        // close elements all count.
        for (juce::Path::Iterator it (path); it.next(); ++elements)
        {
            using E = juce::Path::Iterator::PathElementType;
            // A curve brings its control points along with its end point, which makes 2 for a
            // quadratic and 3 for a cubic. Closing a shape has no point, and a start or a line has
            // one.
            const int points = it.elementType == E::closePath     ? 0
                               : it.elementType == E::quadraticTo ? 2
                               : it.elementType == E::cubicTo     ? 3
                                                                  : 1;
            const float coordinates[] = {it.x1, it.y1, it.x2, it.y2, it.x3, it.y3};
            // Two numbers per point. The loop must stop at 2 * points, because the later fields do
            // not belong to this element and would distort the sum.
            for (int k = 0; k < 2 * points; ++k)
                sum += (double)coordinates[k];
        }
        EXPECT_EQ (elements, c.elements) << "icon " << c.index;
        // The margin takes up the rounding of the table, whose sums have at most three decimals,
        // and that of the float coordinates.
        EXPECT_NEAR (sum, c.coordinateSum, 2e-3) << "icon " << c.index;
        // The fill rule is not visible in the points: with even-odd filling an inner outline cuts
        // a hole whichever way it is drawn, so a changed rule would alter the picture while the
        // other checks still pass.
        EXPECT_EQ (!path.isUsingNonZeroWinding(), c.evenOdd) << "icon " << c.index;
    }
}

TEST (StyleSheetIcons, ColoursAndThicknessFollowTheTable)
{
    namespace C = juce::Colours;
    StyleSheet sheet;
    sheet.buildColors (juce::Colour (0xFF305070), 0.2f);
    const auto none = C::transparentBlack;
    // Read after buildColors, so the table below expects the colours of this seed and not those
    // the sheet started with.
    const auto text = sheet.textColour, base = sheet.baseColour, highlight = sheet.highlightColour;
    const auto light = sheet.findColour (StyleSheet::lightColourId);
    // Alpha is given on 0 to 255: 0x80 is about one half, and 0x4C is 76, about 0.3.
    const auto a = [] (juce::Colour c, int alpha) { return c.withAlpha ((juce::uint8)alpha); };

    // A default-constructed shape: black fill and stroke, no stroke width.
    const juce::DrawablePath fresh;
    const auto unset = fresh.getFill().colour;
    const float unsetWidth = fresh.getStrokeType().getStrokeThickness();

    struct Case
    {
        int index;
        juce::Colour stroke, fill;
        float thickness;
    };
    // Colours are compared with all four channels, so none and a (highlight, 0) are different
    // values although both are invisible. unset and unsetWidth mark what the sheet leaves as it is
    // in a new DrawablePath; for the noise, row 68, that is everything.
    const Case cases[] = {
        {0, C::grey, none, 4},
        {1, C::gold, a (C::gold, 0x80), 4},
        {2, C::lightblue, a (C::lightblue, 0x4C), 2},
        {3, C::darkred, none, 6},
        {4, C::red, C::darkred, 6},
        {5, juce::Colour (0xFFAA0000), none, 8},
        {6, juce::Colour (0xFFFF0000), C::blue, 8},
        {7, C::red, a (C::red, 0), 1},
        {8, C::green, C::darkgreen, 3},
        {9, text, none, 5},
        {10, C::green, C::lightgreen, 3},
        {11, C::lightgrey, none, 3},
        {12, C::darkgoldenrod, C::goldenrod, 1},
        {13, C::blue, C::darkblue, 3},
        {14, C::green, none, 5},
        {15, C::green, none, 5},
        {16, C::skyblue, C::blue, 3},
        {17, C::white, none, 1},
        {18, C::white, none, 1},
        {19, C::white, none, 1.5f},
        {20, text, base, 1},
        {21, text, none, 6},
        {22, C::darkgreen, none, 3},
        {23, text, none, 3},
        {24, C::yellowgreen, none, 3},
        {25, C::white, none, 2},
        {26, text, none, 2},
        {27, C::yellowgreen, none, 2},
        {28, text, none, 4},
        {29, C::red, none, 3},
        {30, light, none, 4},
        {31, C::goldenrod, none, 4},
        {32, C::lightpink, none, 1},
        {33, text, none, 3},
        {34, C::lightblue, none, 3},
        {35, text, none, 3},
        {36, C::lightblue, none, 3},
        {37, text, none, 1},
        {38, C::grey, none, 4},
        {39, C::gold, none, 4},
        {40, C::lightblue, C::lightblue, 1.5f},
        {41, C::grey, a (C::grey, 0x54), 2},
        {42, C::lemonchiffon, a (C::lemonchiffon, 0x80), 2},
        {43, C::white, none, 5},
        {44, C::white, none, 5},
        {45, C::goldenrod, none, 5},
        {46, C::white, none, 5},
        {47, C::goldenrod, none, 5},
        {48, C::lightblue, a (C::lightblue, 0x4C), 2},
        {49, C::gold, a (C::gold, 0x4C), 5},
        {50, C::lightblue, a (C::lightblue, 0x80), 2},
        {51, C::lightgreen, none, 1},
        {52, C::salmon, C::salmon.withBrightness (0.5f), 1.5f},
        {53, text, none, 1},
        {54, highlight, a (highlight, 0), 0},
        {55, C::lightblue, none, 2},
        {56, C::white, none, 1.5f},
        {57, C::white, none, 1},
        {58, C::gold, a (C::gold, 0x80), 2},
        {59, C::green, C::green, unsetWidth},
        {60, C::green, C::green, unsetWidth},
        {61, C::white, none, 1},
        {62, unset, C::deepskyblue.withSaturation (0.6f), unsetWidth},
        {63, C::white, a (C::lightgrey, 0x99), 2},
        {64, C::white, none, 1},
        {65, C::white, a (C::white, 0x80), 2},
        {66, C::orange, none, 1},
        {67, C::white, none, 2},
        {68, unset, unset, unsetWidth},
        {69, C::white, none, 2},
    };
    for (const auto& c : cases)
    {
        auto* icon = sheet.getIcon (c.index);
        EXPECT_EQ (icon->getStrokeFill().colour, c.stroke) << "icon " << c.index << " stroke";
        EXPECT_EQ (icon->getFill().colour, c.fill) << "icon " << c.index << " fill";
        EXPECT_EQ (icon->getStrokeType().getStrokeThickness(), c.thickness) << "icon " << c.index << " width";
    }
    // The table ends at 69. From 70 on the sheet supplies outlines only, so fill, stroke and width
    // must equal those of a new DrawablePath. An icon here that gains colours needs a table row
    // and a change to this loop.
    for (int i = 70; i < StyleSheet::numIcons; ++i)
    {
        auto* icon = sheet.getIcon (i);
        EXPECT_EQ (icon->getStrokeFill().colour, unset) << "icon " << i;
        EXPECT_EQ (icon->getFill().colour, unset) << "icon " << i;
        EXPECT_EQ (icon->getStrokeType().getStrokeThickness(), unsetWidth) << "icon " << i;
    }
}

TEST (StyleSheetIcons, SharedOutlinesAreIdentical)
{
    StyleSheet sheet;
    struct Case
    {
        int icon, sameAs;
    };
    // Each icon is compared with the first of its group: 4, 5 and 6 are all checked against 3, so
    // they equal one another as well.
    const Case cases[] = {
        {1, 0},   {4, 3},   {5, 3},   {6, 3},   {10, 8},  {11, 8},  {16, 13}, {23, 22}, {24, 22}, {26, 25},
        {27, 25}, {29, 28}, {31, 30}, {34, 33}, {36, 35}, {39, 38}, {42, 41}, {45, 43}, {47, 46}, {49, 48},
    };
    // Compares the full text of both paths, so unlike the shape checks there is no margin: the
    // same points have to come in the same order.
    for (const auto& c : cases)
        EXPECT_EQ (sheet.getIcon (c.icon)->getPath().toString(),
                   sheet.getIcon (c.sameAs)->getPath().toString())
            << "icon " << c.icon << " as " << c.sameAs;

    // Outlines that are not shared really differ.
    EXPECT_NE (sheet.arrowUpIcon.getPath().toString(), sheet.arrowDownIcon.getPath().toString());
    EXPECT_NE (sheet.forwardIcon.getPath().toString(), sheet.backIcon.getPath().toString());
}

TEST (StyleSheetIcons, OutlinesSitWhereTheirCoordinatesSay)
{
    StyleSheet sheet;
    struct Case
    {
        int index;
        juce::Rectangle<float> bounds;
        const char* name;
    };
    // Looks again at some boxes of the shape table, with a name for each and a wider margin. The
    // flipped icons follow from their partners: the band pass spans y from 0 to 10, and y -> 30 -
    // y gives 20 to 30; step down also spans 0 to 10, and y -> 20 - y gives 10 to 20.
    const Case cases[] = {
        {2, {0, 0, 12, 25}, "live bolt"},
        {3, {0, 0, 45, 45}, "record ring"},
        {8, {0, 0, 35, 40}, "play triangle"},
        {13, {0, 0, 16, 16}, "stop square"},
        {15, {-1, 0, 41, 40}, "skip back with its 2 wide bar"},
        {21, {0, 0, 25, 25}, "close cross"},
        {22, {-3, 0, 26, 20}, "sync with both arrowheads"},
        {30, {0, 0, 20, 20}, "ramp triangle"},
        {37, {0, 0, 20, 20}, "window"},
        {48, {4, 0, 12, 15}, "home"},
        {54, {0, 0, 20, 20}, "plus box"},
        {56, {0, 0, 20, 20}, "folder"},
        {58, {0, 0, 20, 32}, "padlock"},
        {62, {0, -10, 50, 40}, "camera"},
        {64, {0, 0, 18, 20}, "book"},
        {69, {0, 0, 20, 10}, "wave"},
        {72, {0, 0, 40, 10}, "band pass"},
        {73, {0, 20, 40, 10}, "notch: band pass turned upside down"},
        {74, {0, 0, 22, 10}, "step down"},
        {75, {0, 10, 22, 10}, "step up: step down turned upside down"},
        {76, {0, 0, 27, 10}, "pulse"},
    };
    for (const auto& c : cases)
    {
        const auto b = sheet.getIcon (c.index)->getPath().getBounds();
        EXPECT_NEAR (b.getX(), c.bounds.getX(), 0.05f) << c.name;
        EXPECT_NEAR (b.getY(), c.bounds.getY(), 0.05f) << c.name;
        EXPECT_NEAR (b.getWidth(), c.bounds.getWidth(), 0.05f) << c.name;
        EXPECT_NEAR (b.getHeight(), c.bounds.getHeight(), 0.05f) << c.name;
    }

    // High pass: the low-pass outline flipped by y -> 30 - y and turned by half a turn, which
    // mirrors it left to right: a point of one maps onto the other.
    const auto& low = sheet.lowPassIcon.getPath();
    const auto& high = sheet.highPassIcon.getPath();
    // The arguments are two rows of x factor, y factor and offset, so (x, y) goes to (-x, y - 30):
    // the flip gives (x, 30 - y) and the half turn negates both. The point (10, 5) lands on (-10,
    // -25), and a box from 0 to 30 becomes one from -30 to 0.
    const auto mirror = juce::AffineTransform (-1.0f, 0.0f, 0.0f, 0.0f, 1.0f, -30.0f);
    // Nine samples along the path. Steps of 0.125 are exact in binary, so d reaches 1.0 and the
    // end point is included.
    for (float d = 0.0f; d <= 1.0f; d += 0.125f)
    {
        const auto q = low.getPointAlongPath (d * low.getLength()).transformedBy (mirror);
        juce::Point<float> onHigh;
        // Looks for the nearest point rather than the one at the same distance along the path, so
        // the direction in which the high pass is drawn does not matter.
        high.getNearestPoint (q, onHigh);
        EXPECT_LT (q.getDistanceFrom (onHigh), 0.05f) << "at " << d;
    }
    // The samples show that the low pass maps onto the high pass, but not that the high pass has
    // nothing more. The corner of its box limits how far it reaches up and to the left.
    EXPECT_TRUE (high.getBounds().getTopLeft().getDistanceFrom ({-30.0f, -30.0f}) < 0.05f)
        << high.getBounds().toString();

    // The lens is cut out of the camera body; the dollar is a real glyph.
    EXPECT_FALSE (sheet.cameraIcon.getPath().contains (25.0f, 15.0f));
    // A point in the body, away from the lens. Without it, an outline that contains nothing at all
    // would pass the check above.
    EXPECT_TRUE (sheet.cameraIcon.getPath().contains (3.0f, 3.0f));
    EXPECT_FALSE (sheet.dollarIcon.getPath().isEmpty());

    // The reference is laid out with the sheet's own typeface at height 25, its baseline starting
    // at the origin. Typeface, size and position all show in the path's text, so a glyph from a
    // fallback font would fail.
    juce::Path poppinsDollar;
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (juce::Font (sheet.regularTypeface).withHeight (25.0f), "$", 0.0f, 0.0f);
    glyphs.createPath (poppinsDollar);
    EXPECT_EQ (sheet.dollarIcon.getPath().toString(), poppinsDollar.toString()) << "dollar in Poppins";
}

TEST (StyleSheetIcons, PlusIsInvisibleAsBuilt)
{
    StyleSheet sheet;
    // With a fill alpha of 0 and a stroke width of 0, neither part paints anything.
    EXPECT_EQ (sheet.plusIcon.getFill().colour.getAlpha(), 0);
    EXPECT_EQ (sheet.plusIcon.getStrokeType().getStrokeThickness(), 0.0f);
    // The stroke already carries the highlight colour, so giving it a width is enough to make the
    // box appear in the scheme's colour.
    EXPECT_EQ (sheet.plusIcon.getStrokeFill().colour, sheet.highlightColour);
}
