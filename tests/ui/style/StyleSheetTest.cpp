/*
 * Checks the palette that StyleSheet::buildColors derives from a seed colour and a contrast, the
 * JUCE colour ids that follow it, and the choice between the regular and italic typefaces. The
 * helpers in the unnamed namespace recompute the expected colours in double precision,
 * independently of JUCE's own HSB code, and near compares them with the 8-bit results within a
 * tolerance. Palette tests call buildColors first and then read colours back by id. Derived
 * colours are partly checked against other colours read from the same sheet, so one wrong base
 * colour can fail several expectations.
 */
#include "ui/style/Style.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>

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
    // Dropping the whole turns lets callers pass a hue plus 0.5 without wrapping it: 1.2 becomes
    // 0.2, which is 1.2 sectors.
    h = (h - std::floor (h)) * 6.0;
    // The remainder matters for a tiny negative hue, where the subtraction above can round to
    // exactly 1.0 and give sector 6, which must count as sector 0.
    const int sector = (int)std::floor (h) % 6;
    const double f = h - std::floor (h);
    // With h = 0.5, s = 1 and v = 0.5, the sector is 3 and f is 0, so p = 0 and q = 0.5. The
    // result is {p, q, v}, or (0, 127.5, 127.5) after scaling.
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
    // HSB brightness is the largest channel, so (87, 40, 20) gives 87 / 255, about 0.341.
    return juce::jmax (c.getRed(), c.getGreen(), c.getBlue()) / 255.0;
}

double saturationOf (juce::Colour c)
{
    const int hi = juce::jmax (c.getRed(), c.getGreen(), c.getBlue());
    const int lo = juce::jmin (c.getRed(), c.getGreen(), c.getBlue());
    // Black has no saturation to speak of; returning 0 avoids dividing by zero. Otherwise (87, 40,
    // 20) gives 67 / 87, about 0.77.
    return hi == 0 ? 0.0 : (double)(hi - lo) / hi;
}

double hueOf (juce::Colour c)
{
    const double r = c.getRed(), g = c.getGreen(), b = c.getBlue();
    const double hi = std::max ({r, g, b}), lo = std::min ({r, g, b});
    // A grey has no hue, and the divisions below would be by zero. Zero serves as its hue, which
    // is harmless where the saturation is 0 too.
    if (hi == lo)
        return 0.0;
    double h = 0.0;
    if (hi == r)
        h = (g - b) / (hi - lo);
    else if (hi == g)
        h = 2.0 + (b - r) / (hi - lo);
    else
        h = 4.0 + (r - g) / (hi - lo);
    h /= 6.0;
    // Reds that lean towards blue come out negative: (255, 0, 51) gives -0.2 / 6, about -0.033,
    // which wraps to 0.967.
    return h < 0.0 ? h + 1.0 : h;
}

Rgb mix (Rgb a, Rgb b, double p)
{
    // Moves from a to b by the proportion p, unrounded: 0 gives a, 1 gives b, and 170 mixed 0.3
    // towards 220 gives 185.
    return {a.r + (b.r - a.r) * p, a.g + (b.g - a.g) * p, a.b + (b.b - a.b) * p};
}

::testing::AssertionResult near (juce::Colour actual, Rgb expected, double tolerance)
{
    const auto a = rgbOf (actual);
    // The tolerance is inclusive and applies to each channel on its own, in steps of 0 to 255.
    // Alpha is not compared.
    if (std::abs (a.r - expected.r) <= tolerance && std::abs (a.g - expected.g) <= tolerance &&
        std::abs (a.b - expected.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << actual.toDisplayString (true) << " expected ("
                                         << expected.r << ", " << expected.g << ", " << expected.b << ")";
}

/** JUCE's darker() and brighter() with the default amount 0.4, by their definition. */
juce::Colour darkened (juce::Colour c)
{
    // This is 1 / (1 + 0.4). The casts truncate instead of rounding, so 100 becomes 71 from 71.43;
    // the tests compare these results exactly, so rounding here would break them.
    const float k = 0.71428573f;
    return juce::Colour ((juce::uint8) (k * c.getRed()), (juce::uint8) (k * c.getGreen()),
                         (juce::uint8) (k * c.getBlue()), c.getAlpha());
}

juce::Colour brightened (juce::Colour c)
{
    const float k = 0.71428573f;
    // Shrinks the distance to white and truncates: 100 lies 155 below 255, giving 255 - 110.7 =
    // 144.3, stored as 144.
    return juce::Colour ((juce::uint8) (255 - k * (255 - c.getRed())),
                         (juce::uint8) (255 - k * (255 - c.getGreen())),
                         (juce::uint8) (255 - k * (255 - c.getBlue())), c.getAlpha());
}

constexpr int firstId = 10000;
constexpr int lastId = 10034;

bool isSchemeId (int id)
{
    // The ids left out are the gaps in the range 10000 to 10034, which the palette test expects
    // buildColors to leave unspecified. Update this together with the id range when a palette
    // colour is added.
    return !((id >= 10003 && id <= 10004) || (id >= 10011 && id <= 10016) || id == 10018 || id == 10019);
}
} // namespace

TEST (StyleSheet, PaletteFollowsSeedAndContrast)
{
    // Here e is the seed's brightness limited to 0.1 to 0.7, and t is the base saturation: 0.25 -
    // 0.2 * e for coloured seeds, but 0.05 for the greys. Slate has a largest channel of 112, so e
    // is about 0.439 and t about 0.162; red is limited to 0.7, giving 0.11.
    struct Case
    {
        juce::Colour seed;
        float contrast;
        double e, t; // expected, worked out by hand from the seed
        const char* name;
    };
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
        // Text brightness is offset by 0.66 and wraps past 1, so dark seeds get light text and
        // brighter ones dark text: 0.2 gives 0.86, while 0.7 gives 0.36.
        const double textB = std::fmod (e + 0.66, 1.0);
        const double tol = 3.0;

        EXPECT_NEAR (brightnessOf (id (StyleSheet::seedColourId)), e, 0.003);
        EXPECT_NEAR (brightnessOf (id (StyleSheet::baseColourId)), e, 0.003);
        // Looser than the brightness checks because 8-bit channels are coarse in dark colours:
        // with a largest channel of 26, one step in the smallest channel shifts the saturation by
        // nearly 0.04.
        EXPECT_NEAR (saturationOf (id (StyleSheet::baseColourId)), t, 0.03);

        EXPECT_TRUE (near (id (StyleSheet::baseColourId), hsb (hue, t, e), tol)) << "base";
        EXPECT_TRUE (near (id (StyleSheet::surfaceColourId), hsb (hue, t, e + 0.1), tol)) << "surface";
        // Since e is at most 0.7, the added 0.3 reaches 1.0 at most and the expected value needs
        // no clamping.
        EXPECT_TRUE (near (id (StyleSheet::lightColourId), hsb (hue, t, e + 0.3), tol)) << "light";
        EXPECT_TRUE (near (id (StyleSheet::darkColourId), hsb (hue, t, e * 0.5), tol)) << "dark";
        EXPECT_TRUE (near (id (StyleSheet::seedColourId), hsb (hue, saturationOf (c.seed), e), tol))
            << "seed";
        EXPECT_TRUE (near (id (StyleSheet::accentColourId), hsb (hue, saturationOf (c.seed), textB), tol))
            << "accent";
        EXPECT_TRUE (near (id (StyleSheet::textColourId), hsb (hue, 0.1, textB), tol)) << "text";

        // The colours below are derived from the stored text colour, so expectations start from
        // its rounded channels and not from the ideal value.
        const auto text = id (StyleSheet::textColourId);
        EXPECT_TRUE (
            near (id (StyleSheet::textDimColourId), hsb (hueOf (text), saturationOf (text), 0.75), tol))
            << "text dim";
        EXPECT_EQ (id (StyleSheet::textTranslucentColourId), text.withAlpha ((juce::uint8)0xCC));

        // The highlight is the light colour's opposite hue at saturation t + contrast and
        // brightness 0.5, mixed halfway towards gold.
        const double h = juce::jlimit (0.0, 1.0, t + c.contrast);
        const auto highlight = id (StyleSheet::highlightColourId);
        const auto beforeGold = hsb (hueOf (id (StyleSheet::lightColourId)) + 0.5, h, 0.5);
        EXPECT_TRUE (near (highlight, mix (beforeGold, rgbOf (juce::Colours::gold), 0.5), tol))
            << "highlight";

        EXPECT_TRUE (
            near (id (StyleSheet::textHighlightMixColourId), mix (rgbOf (text), rgbOf (highlight), 0.5), 2.0))
            << "text/highlight mix";
        EXPECT_TRUE (near (id (StyleSheet::textHighlightStrongColourId),
                           mix (rgbOf (text), rgbOf (highlight), 0.75), 2.0))
            << "text/highlight strong";
        EXPECT_TRUE (near (id (StyleSheet::lavenderColourId),
                           mix (rgbOf (juce::Colour (0xFFAAAAEE)), rgbOf (text), 0.3), 2.0))
            << "lavender";
        // Keeps the highlight's hue and saturation but takes a fifth of its brightness, so 0.75
        // would become 0.15.
        EXPECT_TRUE (near (id (StyleSheet::highlightDarkColourId),
                           hsb (hueOf (highlight), saturationOf (highlight), 0.2 * brightnessOf (highlight)),
                           tol))
            << "highlight dark";
        EXPECT_TRUE (near (id (StyleSheet::highlightLightColourId),
                           mix (rgbOf (highlight), {255, 255, 255}, 0.35), 2.0))
            << "highlight light";
        EXPECT_EQ (id (StyleSheet::surfaceShadeColourId), darkened (id (StyleSheet::surfaceColourId)));
        // Compared with a constant because this colour stays the same whatever seed is passed.
        EXPECT_EQ (id (StyleSheet::secondarySeedColourId), juce::Colours::skyblue.withBrightness (0.2f));

        // Checks both directions: palette ids must be set, and the gaps must stay unset.
        for (int i = firstId; i <= lastId; ++i)
            EXPECT_EQ (sheet.isColourSpecified (i), isSchemeId (i)) << "id " << i;
        for (int i = firstId; i <= lastId; ++i)
        {
            // Looking up an id that was never set trips a JUCE assertion, so the gaps are skipped
            // before findColour.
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

    // The two seeds straddle the point where text brightness wraps: 87 / 255 + 0.66 is 1.0012,
    // leaving 0.0012, while 86 / 255 + 0.66 is 0.9973 and does not wrap.
    sheet.buildColors (juce::Colour (87, 40, 20), 0.0f);
    EXPECT_LE (brightnessOf (sheet.findColour (StyleSheet::textColourId)), 1.0 / 255) << "87 gives dark text";
    sheet.buildColors (juce::Colour (86, 40, 20), 0.0f);
    EXPECT_GE (brightnessOf (sheet.findColour (StyleSheet::textColourId)), 254.0 / 255)
        << "86 gives light text";

    // contrast = -t: a grey highlight before the gold mix, (128, 128, 128) halfway to gold.
    sheet.buildColors (juce::Colours::black, -0.05f);
    EXPECT_TRUE (near (sheet.findColour (StyleSheet::highlightColourId), {191.5, 171.5, 64.0}, 1.0));

    // contrast >= 1 - t: full saturation at brightness 0.5 before the gold mix; undo the mix.
    sheet.buildColors (juce::Colours::black, 0.95f);
    const auto full = sheet.findColour (StyleSheet::highlightColourId);
    // Gold is (255, 215, 0), so doubling the halfway mix and subtracting gold recovers the earlier
    // colour. Doubling also doubles any rounding error, hence the tolerance of 3.
    const int unmixed[] = {2 * full.getRed() - 255, 2 * full.getGreen() - 215, 2 * full.getBlue()};
    EXPECT_NEAR (*std::min_element (std::begin (unmixed), std::end (unmixed)), 0, 3)
        << full.toDisplayString (true);
    // Brightness 0.5 puts the largest channel near 128, and full saturation puts the smallest near
    // 0; the hue is left open.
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
    // Each pair shares hue and saturation and differs only in brightness beyond a limit. For
    // instance, 255 and 200 are both above 0.7 * 255 = 178.5, and 25 and 12 are both below 25.5,
    // so the palettes must match exactly.
    const Case cases[] = {
        {juce::Colour (255, 0, 0), juce::Colour (200, 0, 0), "both above 0.7"},
        {juce::Colour (25, 0, 0), juce::Colour (12, 0, 0), "both below 0.1"},
        {juce::Colours::black, juce::Colour (3, 3, 3), "black and near black"},
    };
    // Both sheets are reused across the cases, so buildColors must also replace the palette of an
    // earlier call.
    StyleSheet first, second;
    for (const auto& c : cases)
    {
        first.buildColors (c.a, 0.1f);
        second.buildColors (c.b, 0.1f);
        for (int i = firstId; i <= lastId; ++i)
        {
            if (!isSchemeId (i))
                continue;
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
    // The slider text box colours are darkened first and then made slightly translucent; 0xD9 is
    // 217 of 255, about 85 percent.
    const auto dim = [] (juce::Colour c) { return darkened (c).withAlpha ((juce::uint8)0xD9); };

    struct Case
    {
        int colourId;
        juce::Colour expected;
        const char* name;
    };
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

    EXPECT_NEAR (brightnessOf (id (juce::ComboBox::textColourId)), 0.8, 0.003);
    // Plain subtraction works because this seed's hue is about 0.583, far from the wrap between 1
    // and 0. A seed near red could need the difference wrapped.
    EXPECT_NEAR (hueOf (id (juce::TreeView::oddItemsColourId)) - hueOf (surface), 0.02, 0.01);
    EXPECT_NEAR (hueOf (id (juce::TreeView::evenItemsColourId)) - hueOf (surface), -0.02, 0.01);
}

TEST (StyleSheet, TypefacesFollowTheStyleName)
{
    StyleSheet sheet;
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
    // Matching ignores case and takes whole words, with a hyphen also separating them:
    // Light-Oblique counts as italic, but Italicised and SemiBoldItalic do not.
    const Case cases[] = {
        {"Regular", false},        {"Bold", false},   {"Italic", true},        {"Bold Italic", true},
        {"bold italic", true},     {"Oblique", true}, {"Light-Oblique", true}, {"Italicised", false},
        {"SemiBoldItalic", false}, {"", false},
    };
    for (const auto& c : cases)
    {
        const juce::Font font (juce::Font::getDefaultSansSerifFontName(), c.style, 14.0f);
        const auto face = sheet.getTypefaceForFont (font);
        // Compares pointers, so the sheet must hand out its own typeface object and not an equal
        // copy.
        EXPECT_EQ (face.get(), (c.italic ? sheet.italicTypeface : sheet.regularTypeface).get()) << c.style;
    }
}

TEST (StyleSheet, DefaultLookAndFeelDrawsInPoppins)
{
    // Allocated on the heap because it remains the default look-and-feel after this test returns;
    // a local would be destroyed while still in use.
    auto* sheet = new StyleSheet(); // deleted at shut-down
    juce::LookAndFeel::setDefaultLookAndFeel (sheet);

    const juce::Font plain (15.0f);
    const juce::Font italic (15.0f, juce::Font::bold | juce::Font::italic);
    // These fonts name no typeface, so JUCE resolves them through the default look-and-feel, which
    // therefore has to be set first. Bold alone selects no separate face here; the italic flag
    // decides.
    EXPECT_EQ (plain.getTypefacePtr().get(), sheet->regularTypeface.get());
    EXPECT_EQ (italic.getTypefacePtr().get(), sheet->italicTypeface.get());
}
