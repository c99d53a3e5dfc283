/*
 * Derives a whole colour scheme from one seed colour, and paints JUCE widgets and a set of vector
 * icons with it. buildColors computes the palette, keeps it in fields and registers it under
 * colour ids; it then runs buildIcons and refreshComponentColors, which look up ids registered
 * just before, so those steps cannot be swapped. The draw methods run when JUCE paints a widget
 * and read colours from the fields, the ids or the widget itself, so a new seed shows at the next
 * repaint. The typefaces have to be loaded before the first icon build, because one icon is made
 * from a glyph. Local helpers tint widgets by their position and approximate arcs with short
 * lines.
 */
#include "Style.h"

#include "StyleFonts.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <cmath>
#include <optional>

namespace
{
/** Pixels of position per full turn of hue: neighbouring widgets never share a tint. */
constexpr float pixelsPerHueTurn = 14000.0f;

/** The hue turn of a widget at its position in its parent. */
float positionHueTurn (const juce::Component& c)
{
    // A widget at (300, 400) gets 700 / 14000 = 0.05 of a turn, which is 18 degrees. The position
    // is relative to the parent, so the tint changes when the widget is moved inside it.
    return ((float)c.getX() + (float)c.getY()) / pixelsPerHueTurn;
}

/** alpha multiplied by factor, rounded, at most 255. */
juce::Colour withAlphaScaled (juce::Colour c, double factor)
{
    // The cap comes before the cast because an 8-bit value wraps: 300 would turn into 44, nearly
    // transparent. An opaque colour with factor 0.25 gives 63.75, rounded to 64.
    return c.withAlpha ((juce::uint8)juce::jmin (255, juce::roundToInt (c.getAlpha() * factor)));
}
} // namespace

StyleSheet::StyleSheet()
{
    // The typefaces come first: the dollar icon is a glyph of the upright one.
    regularTypeface = juce::Typeface::createSystemTypefaceFor (
        StyleFonts::Poppins_600SemiBold_ttf, (size_t)StyleFonts::Poppins_600SemiBold_ttfSize);
    italicTypeface = juce::Typeface::createSystemTypefaceFor (
        StyleFonts::Poppins_600SemiBold_Italic_ttf, (size_t)StyleFonts::Poppins_600SemiBold_Italic_ttfSize);

    // The field has to be set before buildColors runs, as that method also registers it under
    // secondarySeedColourId. Brightness 0.2 makes the starting scheme a dark one.
    secondarySeedColour = juce::Colours::skyblue.withBrightness (0.2f);
    buildColors (secondarySeedColour, 0.0f);
    buildIcons();
}

StyleSheet::~StyleSheet() = default;

// Looks up one of this object's own colours. Asking first whether the id is registered avoids the
// debug assertion that findColour raises for an unknown id; black is the answer in that case.
juce::Colour StyleSheet::readBack (int colourId) const
{
    return isColourSpecified (colourId) ? findColour (colourId) : juce::Colours::black;
}

// Rebuilds the complete scheme and can be called again with another seed. The seed sets hue and,
// within limits, brightness and saturation, while contrast only raises the saturation that goes
// into the highlight colour. Nothing here asks for a repaint, so windows already on screen keep
// their old look until they are painted again.
void StyleSheet::buildColors (juce::Colour seed, float contrast)
{
    // The upper limit of 0.7 leaves room for the lightest shade, which adds 0.3 and so reaches
    // exactly 1.0. The lower limit of 0.1 keeps the dark shade, at half of e, above black.
    const float e = juce::jlimit (0.1f, 0.7f, seed.getBrightness());
    const auto seedAtE = seed.withBrightness (e);
    setColour (seedColourId, seedAtE);

    // Two limits act on the saturation of the surfaces: s keeps it between 0.05 and 0.25, and t
    // lowers the ceiling as the scheme gets brighter. With e = 0.2 the ceiling is 0.25 - 0.04 =
    // 0.21; with e = 0.7 it is 0.11.
    const float s = juce::jlimit (0.05f, 0.25f, seedAtE.getSaturation());
    const float t = juce::jmin ((float)(0.25 - 0.2 * (double)e), s);

    // The surface shades share hue and saturation t and differ in brightness alone. For e = 0.2
    // the dark, base, surface and light shades lie at 0.1, 0.2, 0.3 and 0.5.
    baseColour = seedAtE.withBrightness (e).withSaturation (t);
    darkColour = baseColour.withBrightness (e * 0.5f);
    surfaceColour = baseColour.withBrightness ((float)((double)e + 0.1));
    lightColour = baseColour.withBrightness ((float)((double)e + 0.3));

    // Adding 0.66 and wrapping at 1 moves the accent away from the base brightness: 0.2 becomes
    // 0.86, while 0.5 becomes 0.16. The text colour is made from the accent, so it turns light on
    // a dark scheme and dark on a brighter one.
    accentColour = seedAtE.withBrightness ((float)std::fmod ((double)e + 0.66, 1.0));
    textColour = accentColour.withSaturation (0.1f);
    textTranslucentColour = textColour.withAlpha ((juce::uint8)0xCC);

    // The sum is limited because contrast comes from the caller and saturation has to stay between
    // 0 and 1. With t = 0.21 and contrast 0 the highlight starts from saturation 0.21.
    const float h = juce::jlimit (0.0f, 1.0f, t + contrast);
    // The hue is turned by half a circle to the complement of the seed, then mixed in equal parts
    // with gold, so the highlight keeps a golden cast whatever the seed is.
    highlightColour =
        lightColour.withRotatedHue (0.5f).withSaturation (h).withBrightness (0.5f).interpolatedWith (
            juce::Colours::gold, 0.5f);

    textHighlightMixColour = textColour.interpolatedWith (highlightColour, 0.5f);
    textHighlightStrongColour = textColour.interpolatedWith (highlightColour, 0.75f);

    // From here on the palette is also available by id, which is how components and the draw
    // methods reach it through findColour. A shade that is changed above only in its field has to
    // be registered again here.
    setColour (secondarySeedColourId, secondarySeedColour);
    setColour (baseColourId, baseColour);
    setColour (surfaceColourId, surfaceColour);
    setColour (lightColourId, lightColour);
    setColour (accentColourId, accentColour);
    setColour (highlightColourId, highlightColour);
    setColour (textColourId, textColour);
    setColour (textDimColourId, textColour.withBrightness (0.75f));
    setColour (textTranslucentColourId, textTranslucentColour);
    setColour (textHighlightMixColourId, textHighlightMixColour);
    setColour (textHighlightStrongColourId, textHighlightStrongColour);
    setColour (whiteColourId, juce::Colours::white);
    setColour (lavenderColourId, juce::Colour (0xFFAAAAEEu).interpolatedWith (textColour, 0.3f));
    setColour (darkColourId, darkColour);
    setColour (redColourId, juce::Colours::red);
    setColour (orangeRedColourId, juce::Colours::orangered);
    setColour (greenColourId, juce::Colours::green);
    setColour (blueColourId, juce::Colours::blue);
    setColour (greyColourId, juce::Colours::grey);
    setColour (yellowColourId, juce::Colours::yellow);
    setColour (lightBlueColourId, juce::Colours::lightblue);
    // The two variants of the highlight are derived from the registered colour, so
    // highlightColourId has to be set first; otherwise readBack would return black and both would
    // be computed from that.
    setColour (highlightDarkColourId, readBack (highlightColourId).withMultipliedBrightness (0.2f));
    setColour (highlightLightColourId,
               readBack (highlightColourId).interpolatedWith (juce::Colours::white, 0.35f));
    setColour (surfaceShadeColourId, surfaceColour.darker());

    // The icons copy their colours when they are built, so they have to be rebuilt for every new
    // palette. Both calls come after the registrations, since buildIcons looks up lightColourId
    // and refreshComponentColors reads several ids back.
    buildIcons();
    refreshComponentColors();
}

// Maps the palette onto the ids that JUCE's own widgets look up. Most entries use the fields;
// those going through readBack use the registered colour, so an id overridden with setColour
// before this is called again affects only the latter.
void StyleSheet::refreshComponentColors()
{
    using namespace juce;
    const auto clear = Colours::transparentBlack;
    // Makes a darker version at alpha 0xD9, about 85 percent, so that what lies behind a slider's
    // text box still shines through a little.
    const auto translucentDark = [] (Colour c) { return c.darker().withAlpha ((uint8)0xD9); };

    setColour (ResizableWindow::backgroundColourId, lightColour);
    setColour (DocumentWindow::textColourId, textColour);
    setColour (AlertWindow::backgroundColourId, baseColour);
    setColour (AlertWindow::textColourId, textColour);
    setColour (AlertWindow::outlineColourId, lightColour);
    setColour (ProgressBar::backgroundColourId, baseColour);
    setColour (FileChooserDialogBox::titleTextColourId, textColour);
    setColour (FileSearchPathListComponent::backgroundColourId, lightColour);
    setColour (DirectoryContentsDisplayComponent::highlightColourId, surfaceColour);
    setColour (DirectoryContentsDisplayComponent::textColourId, textColour.withBrightness (0.8f));
    setColour (CaretComponent::caretColourId, textColour);
    setColour (TextEditor::backgroundColourId, baseColour);
    setColour (TextEditor::textColourId, textColour);
    setColour (TextEditor::highlightColourId, textColour.withAlpha ((uint8)0x80));
    setColour (TextEditor::highlightedTextColourId, baseColour);
    setColour (TextEditor::outlineColourId, accentColour);
    setColour (TextEditor::focusedOutlineColourId, lightColour);
    setColour (ListBox::backgroundColourId, darkColour);
    setColour (ListBox::outlineColourId, accentColour);
    setColour (ListBox::textColourId, textColour);
    setColour (TreeView::backgroundColourId, surfaceColour);
    setColour (TreeView::selectedItemBackgroundColourId, lightColour);
    // Odd and even rows are told apart by hue alone: 0.02 of a turn each way is about 7 degrees to
    // either side of the surface colour.
    setColour (TreeView::oddItemsColourId, surfaceColour.withRotatedHue (0.02f));
    setColour (TreeView::evenItemsColourId, surfaceColour.withRotatedHue (-0.02f));
    setColour (ScrollBar::backgroundColourId, clear);
    setColour (ScrollBar::thumbColourId, lightColour);
    setColour (ScrollBar::trackColourId, clear);
    setColour (ComboBox::backgroundColourId, darkColour);
    setColour (ComboBox::textColourId, readBack (textColourId).withBrightness (0.8f));
    setColour (ComboBox::outlineColourId, accentColour);
    setColour (ComboBox::buttonColourId, accentColour);
    setColour (ComboBox::arrowColourId, readBack (lightColourId));
    setColour (TabbedComponent::backgroundColourId, clear);
    setColour (TabbedComponent::outlineColourId, clear);
    setColour (TabbedButtonBar::tabOutlineColourId, surfaceColour);
    setColour (TabbedButtonBar::tabTextColourId, readBack (textColourId));
    setColour (TabbedButtonBar::frontOutlineColourId, surfaceColour.withMultipliedBrightness (1.3f));
    setColour (TabbedButtonBar::frontTextColourId, readBack (highlightColourId));
    setColour (Label::backgroundColourId, baseColour);
    setColour (Label::textColourId, textColour);
    setColour (Label::outlineColourId, accentColour);
    // drawPopupMenuBackground paints a rounded panel itself. JUCE makes the menu window opaque
    // when this colour is opaque, and the area outside the rounded corners could then not show
    // what is behind the menu.
    setColour (PopupMenu::backgroundColourId, clear);
    setColour (PopupMenu::textColourId, textColour);
    setColour (PopupMenu::headerTextColourId, textColour.brighter());
    setColour (PopupMenu::highlightedBackgroundColourId, accentColour);
    setColour (PopupMenu::highlightedTextColourId, textColour.brighter());
    setColour (Slider::thumbColourId, readBack (baseColourId).withBrightness (0.8f));
    setColour (Slider::trackColourId, readBack (baseColourId).withBrightness (0.66f));
    setColour (Slider::rotarySliderFillColourId, surfaceColour.brighter());
    setColour (Slider::rotarySliderOutlineColourId, surfaceColour.brighter());
    setColour (Slider::textBoxTextColourId, translucentDark (readBack (textColourId)));
    setColour (Slider::textBoxBackgroundColourId, translucentDark (readBack (baseColourId)));
    setColour (Slider::textBoxHighlightColourId, translucentDark (readBack (textColourId)));
    setColour (Slider::textBoxOutlineColourId, translucentDark (readBack (lightColourId)));
    setColour (TextButton::buttonColourId, lightColour);
    setColour (TextButton::buttonOnColourId, lightColour);
    setColour (TextButton::textColourOffId, textColour);
    setColour (TextButton::textColourOnId, textColour);
    setColour (MidiKeyboardComponent::whiteNoteColourId, lightColour.withBrightness (0.75f));
    setColour (MidiKeyboardComponent::blackNoteColourId, lightColour.withBrightness (0.1f));
    setColour (MidiKeyboardComponent::shadowColourId, darkColour.withAlpha ((uint8)0x80));
}

// Splits the style name at everything that is not a letter or digit and looks for a whole word,
// ignoring case. "SemiBold Italic" and "Bold-Oblique" count as italic; "BoldItalic" is one single
// word and does not.
bool StyleSheet::isItalicStyle (const juce::String& styleName)
{
    juce::StringArray words;
    juce::String word;
    for (auto p = styleName.getCharPointer(); !p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (juce::CharacterFunctions::isLetterOrDigit (c))
        {
            word += c;
        }
        else if (word.isNotEmpty())
        {
            words.add (word);
            word.clear();
        }
    }
    // The loop stores a word only when it meets a separator, so a word that ends the name, such as
    // the "Italic" in "SemiBold Italic", has to be added here.
    if (word.isNotEmpty())
        words.add (word);

    return words.contains ("Italic", true) || words.contains ("Oblique", true);
}

// Picks one of the two embedded typefaces by the style of the font alone; the font's family name
// and weight have no influence while these typefaces are loaded.
juce::Typeface::Ptr StyleSheet::getTypefaceForFont (const juce::Font& font)
{
    auto face = isItalicStyle (font.getTypefaceStyle()) ? italicTypeface : regularTypeface;
    // A typeface is null when JUCE could not create it from the embedded data. Its style then
    // falls back to JUCE's normal lookup, independently of the other one.
    if (face == nullptr)
        return juce::LookAndFeel_V4::getTypefaceForFont (font);
    return face;
}

//==============================================================================
void paintAsButton (juce::Graphics& g, juce::Component& c, bool highlighted, bool on, bool)
{
    // Paints the common button body: a translucent gradient with a thin outline, both derived from
    // the component's buttonColourId. Below 10 pixels nothing is drawn; at a height of 10 the
    // corner radius further down is still 10 / 3 - 2 = 1, while smaller buttons would bring it to
    // zero or less.
    const int w = c.getWidth(), h = c.getHeight();
    if (w < 10 || h < 10)
        return;

    const auto col = c.findColour (juce::TextButton::buttonColourId);
    // Brightness and saturation are capped before the state bonuses are added, so that hover,
    // enabled and on still make a visible difference when the button colour is already bright or
    // vivid.
    double b = juce::jmin (0.5f, col.getBrightness());
    double s = juce::jlimit (0.0f, 0.3f, col.getSaturation());
    const double a = col.getAlpha() / 255.0;

    if (highlighted)
        b += 0.2;
    if (c.isEnabled())
        b += 0.2;

    // An enabled button of brightness 0.5 that is off ends at (0.5 + 0.2) * 0.75 = 0.525 and a
    // quarter of its alpha; switched on it reaches 0.5 + 0.2 + 0.2 = 0.9 and half of its alpha.
    double alphaFactor;
    if (on)
    {
        s += 0.4;
        b += 0.2;
        alphaFactor = 0.5;
    }
    else
    {
        b *= 0.75;
        alphaFactor = 0.25;
    }
    // Hovering over an enabled button that is on can add up to 0.5 + 0.6 = 1.1, so the sum has to
    // be brought back into range.
    b = juce::jlimit (0.0, 1.0, b);
    s = juce::jlimit (0.0, 0.7, s);

    // The colour's own alpha is multiplied in, so a translucent button colour stays proportionally
    // fainter. An opaque one gives alpha 128 when on and 64 when off.
    const auto fill = col.withBrightness ((float)b)
                          .withSaturation ((float)s)
                          .withAlpha ((juce::uint8)juce::roundToInt (255.0 * a * alphaFactor))
                          .withRotatedHue (positionHueTurn (c));
    const auto edge = fill.withMultipliedBrightness (0.7f);

    // A component asks for sharp corners by carrying a "square" property that converts to true.
    // The presence test comes first, so a component without the property gets round corners.
    const bool square = c.getProperties().contains ("square") && (bool)c.getProperties()["square"];
    const juce::Rectangle<float> area (1.0f, 1.0f, (float)(w - 2), (float)(h - 2));
    // The division is done on integers before the conversion: a height of 32 gives 10 - 2 = 8.
    const auto corner = (float)(h / 3 - 2);

    g.setGradientFill (juce::ColourGradient (fill, 0.0f, 0.0f, edge, (float)w, (float)h, true));
    if (square)
        g.fillRect (juce::Rectangle<int> (1, 1, w - 2, h - 2));
    else
        g.fillRoundedRectangle (area, corner);

    // The outline uses the same gradient geometry as the body but falls to 0.3 of the brightness
    // instead of 0.7, so the edge stands out more and more towards the bottom right.
    g.setGradientFill (juce::ColourGradient (fill, 0.0f, 0.0f, fill.withMultipliedBrightness (0.3f), (float)w,
                                             (float)h, true));
    if (square)
        g.drawRect (area, 1.0f);
    else
        g.drawRoundedRectangle (area, corner, 1.0f);
}

//==============================================================================
void StyleSheet::drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                                bool vertical, int thumbStart, int thumbSize, bool, bool)
{
    // Paints background, track and thumb in that order, each over the last. The same code serves
    // both directions: the vertical flag selects which side counts as the thickness.
    const auto fx = (float)x, fy = (float)y, fw = (float)width, fh = (float)height;
    g.fillAll (bar.findColour (juce::ScrollBar::backgroundColourId));

    juce::Path track;
    const juce::Rectangle<float> trackArea (fx + 1.0f, fy + 1.0f, fw - 2.0f, fh - 2.0f);
    track.addRoundedRectangle (trackArea, (vertical ? trackArea.getWidth() : trackArea.getHeight()) * 0.5f);

    juce::Path thumb;
    // With no thumb to show, the path stays empty and the method stops after the track. thumbStart
    // is already a coordinate within the bar component, so neither x nor y is added to it. The
    // thumb is inset by 2 pixels, one more than the track.
    if (thumbSize > 0)
    {
        const auto area = vertical ? juce::Rectangle<float> (fx + 2.0f, (float)thumbStart + 2.0f, fw - 4.0f,
                                                             (float)thumbSize - 4.0f)
                                   : juce::Rectangle<float> ((float)thumbStart + 2.0f, fy + 2.0f,
                                                             (float)thumbSize - 4.0f, fh - 4.0f);
        thumb.addRoundedRectangle (area, juce::jmin (area.getWidth(), area.getHeight()) * 0.5f);
    }

    // Shading runs across the bar, from 0.6 of its thickness to its far edge.
    const auto across = [&] (juce::Colour from, juce::Colour to)
    {
        // For a vertical bar 10 pixels wide at x = 0 the colours change between 6 and 10. Outside
        // that span a gradient keeps its end colours.
        return vertical ? juce::ColourGradient (from, fx + 0.6f * fw, 0.0f, to, fx + fw, 0.0f, false)
                        : juce::ColourGradient (from, 0.0f, fy + 0.6f * fh, to, 0.0f, fy + fh, false);
    };

    g.setColour (bar.findColour (juce::ScrollBar::trackColourId));
    g.fillPath (track);
    g.setGradientFill (across (juce::Colours::transparentBlack, juce::Colour (0x19000000u)));
    g.fillPath (track);

    if (thumb.isEmpty())
        return;

    g.setColour (bar.findColour (juce::ScrollBar::thumbColourId));
    g.fillPath (thumb);
    {
        // The clip limits the shading to the far half of the thumb. The gradient holds its first,
        // darker colour before its start, so without the clip the near half would be tinted as
        // well. Leaving the block restores the old clip, which lets the outline below go all the
        // way round.
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (vertical ? juce::Rectangle<int> (x + width / 2, y, width, height)
                                     : juce::Rectangle<int> (x, y + height / 2, width, height));
        g.setGradientFill (across (juce::Colour (0x10000000u), juce::Colours::transparentBlack));
        g.fillPath (thumb);
    }
    g.setColour (juce::Colour (0x4C000000u));
    g.strokePath (thumb, juce::PathStrokeType (0.4f));
}

int StyleSheet::getDefaultScrollbarWidth()
{
    return 10;
}

// Empty on purpose of effect: alerts appear without the beep that JUCE would otherwise play.
void StyleSheet::playAlertSound() {}

// The colour passed in by JUCE and the pressed state are ignored. paintAsButton looks up the
// colour on the button itself, and the toggle state decides between the on and off look.
void StyleSheet::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                       bool highlighted, bool)
{
    paintAsButton (g, button, highlighted, button.getToggleState());
}

void StyleSheet::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const int w = button.getWidth(), h = button.getHeight();
    // The text area keeps a margin of 4 pixels on each side, so at 12 pixels only 4 remain for the
    // text, and below that the label is left out.
    if (w < 12 || h < 12)
        return;

    g.setFont (getTextButtonFont (button, h));
    // The on-text colour is used for both toggle states; refreshComponentColors gives both ids the
    // same value. The label is turned by the same hue amount as the body painted by paintAsButton,
    // so the two stay matched.
    auto colour =
        button.findColour (juce::TextButton::textColourOnId).withRotatedHue (positionHueTurn (button));
    if (!button.isEnabled())
        colour = colour.withAlpha ((juce::uint8)0x80);
    g.setColour (colour);

    const juce::Rectangle<int> area (4, 4, (int)((float)w - 8.0f), (int)((float)h - 8.0f));
    g.drawFittedText (button.getButtonText(), area, juce::Justification::centred, 2);
}

void StyleSheet::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const int w = button.getWidth(), h = button.getHeight();
    // Text height follows the button up to a limit: 12 pixels of height give 9, and from 16 pixels
    // upwards it stays at 12.
    g.setFont (juce::jmin ((float)h * 0.75f, 12.0f));

    // The state is shown by colour alone, without a tick box: gold when on, otherwise the text
    // colour at about a third of its opacity and half its saturation.
    const auto colour =
        button.getToggleState()
            ? juce::Colours::gold
            : button.findColour (textColourId).withAlpha ((juce::uint8)0x54).withMultipliedSaturation (0.5f);
    g.setColour (colour);
    g.drawRoundedRectangle (1.0f, 1.0f, (float)(w - 2), (float)(h - 2), 5.0f, 0.7f);
    g.drawFittedText (button.getButtonText(), 0, 0, w, h, juce::Justification::centred, 10);
}

void StyleSheet::drawDrawableButton (juce::Graphics& g, juce::DrawableButton& button, bool, bool)
{
    // Hover is asked from the button directly rather than taken from the arguments.
    paintAsButton (g, button, button.isMouseOver(), button.getToggleState());

    // Shape images keep their hue but follow the scheme's brightness; other images are left alone.
    auto* shape = dynamic_cast<juce::DrawableShape*> (button.getNormalImage());
    // The cast also yields null when the button has no normal image or when that image is a
    // composite or a bitmap, and only the body is painted then.
    if (shape == nullptr)
        return;

    // For a base brightness of 0.2, hb is 0.53, which makes v 0.624 when off and 0.718 when on.
    // The result is never below 0.2, which matters because each paint starts from the colour left
    // by the last one: at brightness 0 the hue would be lost for good.
    const double hb = std::fmod ((double)findColour (baseColourId).getBrightness() + 0.33, 1.0);
    const double v = button.getToggleState() ? 0.6 * hb + 0.4 : 0.8 * hb + 0.2;

    const juce::FillType stroke (shape->getStrokeFill().colour.withBrightness ((float)v));
    // The fill is placed half the brightness range away from the stroke so that the two stay
    // distinct. With v = 0.624 it becomes 0.124 * 0.8 + 0.2, about 0.3.
    const juce::FillType fill (
        shape->getFill().colour.withBrightness ((float)(std::fmod (v + 0.5, 1.0) * 0.8 + 0.2)));

    // Changing a drawable makes it ask for a repaint, and this code runs during painting, so the
    // setters are only called when the colour really differs.
    if (shape->getStrokeFill() != stroke)
        shape->setStrokeFill (stroke);
    if (shape->getFill() != fill)
        shape->setFill (fill);
    shape->setStrokeThickness (1.5f);
}

void StyleSheet::drawAlertBox (juce::Graphics& g, juce::AlertWindow& window,
                               const juce::Rectangle<int>& textArea, juce::TextLayout& layout)
{
    juce::LookAndFeel_V4::drawAlertBox (g, window, textArea, layout);
}

void StyleSheet::drawTreeviewPlusMinusBox (juce::Graphics& g, const juce::Rectangle<float>& area,
                                           juce::Colour background, bool isOpen, bool isMouseOver)
{
    // The triangle is built in a unit square, pointing down for an open item and right for a
    // closed one, and is scaled into place at the end.
    juce::Path triangle;
    if (isOpen)
        triangle.addTriangle (0.0f, 0.0f, 1.0f, 0.0f, 0.5f, 1.0f);
    else
        triangle.addTriangle (0.0f, 0.0f, 1.0f, 0.5f, 0.0f, 1.0f);

    const auto contrast =
        background.getPerceivedBrightness() >= 0.5f ? juce::Colours::black : juce::Colours::white;
    g.setColour (contrast.withAlpha ((juce::uint8) (isMouseOver ? 0xCC : 0x80)).withBrightness (0.5f));

    // The margins are 2 pixels at the sides and a quarter of the height above and below, so an
    // area 16 high leaves 8 for the triangle. The true argument keeps its proportions.
    const auto target = area.reduced (2.0f, area.getHeight() / 4.0f);
    g.fillPath (triangle, triangle.getTransformToScaleToFit (target, true));
}

void StyleSheet::fillTextEditorBackground (juce::Graphics& g, int, int, juce::TextEditor& editor)
{
    // A disabled editor is filled with the surface colour, the same one drawTextEditorOutline uses
    // for its frame, so the frame disappears into the background.
    g.fillAll (editor.isEnabled() ? editor.findColour (juce::TextEditor::backgroundColourId)
                                  : editor.findColour (surfaceColourId));
}

void StyleSheet::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // The order of the tests matters: disabled wins over focus, and a read-only editor keeps the
    // plain accent outline even while it holds the keyboard focus.
    if (!editor.isEnabled())
        g.setColour (editor.findColour (surfaceColourId));
    else if (editor.hasKeyboardFocus (true) && !editor.isReadOnly())
        g.setColour (editor.findColour (lightColourId));
    else
        g.setColour (editor.findColour (accentColourId));
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, (float)width, (float)height), 1.0f);
}

void StyleSheet::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    const auto fw = (float)width, fh = (float)height;
    // The hue drift across the menu grows with its size: 200 by 300 pixels give 500 * 1.1 / 14000,
    // about 0.04 of a turn or 14 degrees. The outline uses the same drift as the body.
    const auto t = (float)((double)(fw + fh) * 1.1 / (double)pixelsPerHueTurn);
    const auto outer = findColour (baseColourId).darker().withRotatedHue (t);

    g.setGradientFill (juce::ColourGradient (findColour (surfaceColourId), 0.0f, 0.0f, outer, fw, fh, true));
    g.fillRoundedRectangle (0.0f, 0.0f, fw, fh, 4.0f);

    const auto accent = findColour (accentColourId);
    g.setGradientFill (juce::ColourGradient (accent, 0.0f, 0.0f, accent.withRotatedHue (t), fw, fh, true));
    // The half pixel inset centres the 1 pixel line within the outermost row of pixels; drawn on
    // the edge itself, half of it would be cut off.
    g.drawRoundedRectangle (0.5f, 0.5f, fw - 1.0f, fh - 1.0f, 4.0f, 1.0f);
}

void StyleSheet::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                             const juce::String& name)
{
    // Takes half of each coordinate, so the tint changes down the menu at half the rate that
    // positionHueTurn gives to widgets.
    const float t = (float)(area.getX() / 2 + area.getY() / 2) / pixelsPerHueTurn;
    g.setColour (findColour (surfaceColourId).withRotatedHue (t));
    g.fillRect (area);

    g.setFont (getPopupMenuFont().boldened());
    g.setColour (findColour (juce::PopupMenu::headerTextColourId).withRotatedHue (t));
    // The text box covers the upper 80 percent of the header and the text sits at its bottom: in a
    // header 20 high it ends at 16, leaving a gap above the first item. It starts 12 pixels in and
    // stops 4 before the right edge.
    g.drawFittedText (name, area.getX() + 12, area.getY(), area.getWidth() - 16,
                      (int)((float)area.getHeight() * 0.8f), juce::Justification::bottomLeft, 1);
}

void StyleSheet::drawComboBox (juce::Graphics& g, int, int, bool, int, int, int, int, juce::ComboBox& box)
{
    g.fillAll (box.findColour (baseColourId));

    // The arrows live in a square of side s at the right end, d being its left edge. A box of 100
    // by 20 gives s = 20 and d = 80, with the upper tip at (90, 5) and the lower one at (90, 15).
    const auto s = (float)juce::jmin (box.getWidth(), box.getHeight());
    const auto d = (float)box.getWidth() - s;

    juce::Path arrows;
    arrows.addTriangle (d + 0.5f * s, 0.25f * s, d + 0.7f * s, 0.45f * s, d + 0.3f * s, 0.45f * s);
    arrows.addTriangle (d + 0.5f * s, 0.75f * s, d + 0.7f * s, 0.55f * s, d + 0.3f * s, 0.55f * s);

    const auto colour = box.findColour (textColourId);
    g.setColour (box.isEnabled() ? colour : withAlphaScaled (colour, 0.3));
    g.fillPath (arrows);
}

void StyleSheet::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // Stored on the label itself, where it takes precedence over a text editor colour inherited
    // from elsewhere. It is refreshed at each paint and so follows a change of scheme.
    label.setColour (juce::TextEditor::textColourId, findColour (juce::TextEditor::textColourId));

    // A label is treated as a password field purely by its component name, in any case and at any
    // position, for example "userPassword". Renaming such a label would show its text.
    const bool password = label.getName().containsIgnoreCase ("password");
    constexpr juce::juce_wchar mask = '*';
    // The editor exists only while the label is being edited. Its mask is set before the returns
    // below, so it also applies to labels that are too narrow to be painted.
    if (password)
        if (auto* editor = label.getCurrentTextEditor())
            editor->setPasswordCharacter (mask);

    const int w = label.getWidth(), h = label.getHeight();
    if (w < 10)
        return;

    g.setColour (label.findColour (juce::Label::backgroundColourId));
    g.fillRect (0, 0, w, h);

    // The editor lies over the label during editing, so the label's own text is left out to keep
    // it from showing around or behind the editor.
    if (label.isBeingEdited())
        return;

    const auto colour = label.findColour (juce::Label::textColourId);
    g.setColour (label.isEnabled() ? colour : withAlphaScaled (colour, 0.25));
    g.setFont (label.getFont());

    auto text = label.getText();
    // Replaced by as many mask characters as the text has, so the drawn text reveals the length
    // but not the content.
    if (password)
        text = juce::String::repeatedString (juce::String::charToString (mask), text.length());

    // The line limit is simply the inner height in pixels, more than can ever fit, so the height
    // of the area is what limits the text. jmax keeps it at one line or more for very low labels.
    g.drawFittedText (text, juce::Rectangle<int> (3, 3, w - 6, h - 6), label.getJustificationType(),
                      juce::jmax (1, h - 6), label.getMinimumHorizontalScale());
}

void StyleSheet::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                   float minPos, float maxPos, const juce::Slider::SliderStyle style,
                                   juce::Slider& slider)
{
    // Only the two-value styles are painted here. Every other style, the three-value ones
    // included, goes to JUCE's own drawing with its arguments unchanged.
    if (style != juce::Slider::TwoValueHorizontal && style != juce::Slider::TwoValueVertical)
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minPos, maxPos, style,
                                                slider);
        return;
    }

    // A range bar with a handle at each end; a vertical slider gets the same bar turned upright,
    // its positions being heights (the maximum lies above the minimum).
    const bool vertical = style == juce::Slider::TwoValueVertical;
    // Turns a pair of positions into a bar half as thick as the slider and centred across it. For
    // a vertical slider from is the lower end, with the larger y: from = 80 and to = 30 give a bar
    // starting at 30 with a height of 50.
    const auto bar = [&] (float from, float to)
    {
        return vertical
                   ? juce::Rectangle<float> ((float)(x + width / 4), to, (float)(width / 2), from - to)
                   : juce::Rectangle<float> (from, (float)(y + height / 4), to - from, (float)(height / 2));
    };

    g.setColour (findColour (darkColourId).withAlpha ((juce::uint8)0x80));
    g.fillRoundedRectangle (
        vertical ? bar ((float)(y + height), (float)y) : bar ((float)x, (float)(x + width)), 4.0f);

    auto range = findColour (textColourId).withAlpha ((juce::uint8)0x80);
    if (!slider.isEnabled())
        range = range.withMultipliedAlpha (0.5f);
    g.setColour (range);
    g.fillRoundedRectangle (bar (minPos, maxPos), 4.0f);

    auto handles = findColour (textColourId);
    if (!slider.isEnabled())
        handles = handles.withMultipliedBrightness (0.5f);
    g.setColour (handles);
    // The handles span the full thickness of the slider and are drawn last, so they stay visible
    // over the ends of the bar even when both values coincide.
    for (const auto p : {minPos, maxPos})
    {
        if (vertical)
            g.drawLine ((float)x, p, (float)(x + width), p, 3.0f);
        else
            g.drawLine (p, (float)y, p, (float)(y + height), 3.0f);
    }
}

void StyleSheet::drawLinearSliderBackground (juce::Graphics& g, int x, int y, int width, int height,
                                             float sliderPos, float minPos, float maxPos,
                                             const juce::Slider::SliderStyle style, juce::Slider& slider)
{
    juce::LookAndFeel_V4::drawLinearSliderBackground (g, x, y, width, height, sliderPos, minPos, maxPos,
                                                      style, slider);
}

void StyleSheet::drawLinearSliderThumb (juce::Graphics& g, int x, int y, int width, int height,
                                        float sliderPos, float minPos, float maxPos,
                                        const juce::Slider::SliderStyle style, juce::Slider& slider)
{
    juce::LookAndFeel_V4::drawLinearSliderThumb (g, x, y, width, height, sliderPos, minPos, maxPos, style,
                                                 slider);
}

// Paints nothing, so a rotary slider shows only its text box and whatever other code draws for it.
void StyleSheet::drawRotarySlider (juce::Graphics&, int, int, int, int, float, float, float, juce::Slider&) {}

void StyleSheet::drawCornerResizer (juce::Graphics& g, int w, int h, bool, bool)
{
    // Both lines stop 2 pixels short of the centre, leaving the corner open. At 16 by 16 they run
    // from (8, 0) to (8, 6) and from (0, 8) to (6, 8).
    const int hw = w / 2, hh = h / 2;
    g.setColour (findColour (textColourId));
    g.drawLine ((float)hw, 0.0f, (float)hw, (float)(hh - 2), 0.5f);
    g.drawLine (0.0f, (float)hh, (float)(hw - 2), (float)hh, 0.5f);
}

void StyleSheet::drawResizableFrame (juce::Graphics& g, int w, int h, const juce::BorderSize<int>& border)
{
    // A window without any border has no frame to paint. When only some sides are zero, the line
    // for those sides falls outside the component and is cut off.
    if (border.getLeft() == 0 && border.getTop() == 0 && border.getRight() == 0 && border.getBottom() == 0)
        return;

    juce::Graphics::ScopedSaveState state (g);
    const juce::Rectangle<int> centre (border.getLeft(), border.getTop(),
                                       juce::jmax (0, w - border.getLeftAndRight()),
                                       juce::jmax (0, h - border.getTopAndBottom()));
    // The content area is taken out of the clip, so nothing drawn here can touch it. The line then
    // forms a ring 1 pixel wide directly around that area; the rest of the border is left
    // unpainted. The saved state brings the clip back afterwards.
    g.excludeClipRegion (centre);
    g.setColour (findColour (baseColourId));
    g.drawRect (centre.expanded (1), 1);
}

int StyleSheet::getTabButtonBestWidth (juce::TabBarButton& button, int depth)
{
    const juce::Font font ((float)depth * 0.6f);
    const int width = (int)std::ceil (font.getStringWidthFloat (button.getButtonText().trim())) +
                      2 * getTabButtonOverlap (depth);
    // The extra 20 pixels are added after the limits. A depth of 30 therefore gives widths from 60
    // + 20 = 80 up to 240 + 20 = 260, however long the text is.
    return juce::jlimit (2 * depth, 8 * depth, width) + 20;
}

void StyleSheet::drawTableHeaderBackground (juce::Graphics& g, juce::TableHeaderComponent& header)
{
    const auto w = (float)header.getWidth(), h = (float)header.getHeight();
    g.setGradientFill (juce::ColourGradient (findColour (surfaceColourId), 0.0f, 0.0f,
                                             findColour (lightColourId), 0.0f, h, false));
    g.fillAll();
    g.setColour (findColour (surfaceColourId));
    g.drawLine (0.0f, h, w, h);
}

void StyleSheet::drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent&,
                                        const juce::String& name, int, int width, int height, bool, bool,
                                        int flags)
{
    // Builds the shown title from the column name: "User_Name" in any case becomes "User", and
    // "size" becomes "Size". An empty name stays empty, as substring copes with a range past the
    // end.
    juce::String title;
    if (name.equalsIgnoreCase ("User_Name"))
        title = "User";
    else if (name.length() == 1)
        title = name.toUpperCase();
    else
        title = name.substring (0, 1).toUpperCase() + name.substring (1);

    g.setFont (juce::Font (13.0f, juce::Font::italic));
    g.setColour (withAlphaScaled (textColour, 0.5));
    g.drawText (title, juce::Rectangle<int> (4, 4, width - 8, height - 8), juce::Justification::centredLeft,
                false);

    const bool forwards = (flags & juce::TableHeaderComponent::sortedForwards) != 0;
    const bool backwards = (flags & juce::TableHeaderComponent::sortedBackwards) != 0;
    if (forwards || backwards)
    {
        // The factor k flips the arrow around the middle. In a column 100 by 20, forwards gives a
        // base at y = 13 and a tip at y = 7, pointing up; backwards swaps the two. The arrow lies
        // between x = 80 and x = 90, within the last 20 pixels, and is painted over a title that
        // reaches that far.
        const float w = (float)width, h = (float)height, k = forwards ? 0.35f : 0.65f;
        juce::Path arrow;
        arrow.addTriangle (w - h, h - k * h, w - 0.75f * h, k * h, w - 0.5f * h, h - k * h);
        g.setColour (highlightColour);
        g.fillPath (arrow);
    }

    // The divider leaves 3 pixels free at top and bottom, so a height of 7 is the least that gives
    // it a positive length.
    if (height >= 7)
    {
        g.setColour (findColour (surfaceColourId));
        g.fillRect (width - 1, 3, 1, height - 6);
    }
}

//==============================================================================
namespace
{
using Pt = juce::Point<float>;

// The last argument is a diameter, not a radius: centre (10, 10) with 20 covers the box from (0,
// 0) to (20, 20).
void addCircle (juce::Path& p, float cx, float cy, float diameter)
{
    p.addEllipse (cx - diameter * 0.5f, cy - diameter * 0.5f, diameter, diameter);
}

/** A polyline through points, closed when asked. */
void addPolyline (juce::Path& p, std::initializer_list<Pt> points, bool closed)
{
    // The first point opens a new sub-path, so several polylines can be added to one path without
    // being joined to what is already there.
    bool first = true;
    for (const auto& pt : points)
    {
        if (first)
            p.startNewSubPath (pt);
        else
            p.lineTo (pt);
        first = false;
    }
    if (closed)
        p.closeSubPath();
}

/** Line segments along the arc of the circle around centre from angle a0 to a1 (radians,
    y pointing down), continuing the current sub-path. */
void arcSegments (juce::Path& p, Pt centre, float radius, float a0, float a1, int steps = 16)
{
    // Counting starts at 1 because the path is expected to stand at angle a0 already; if it stands
    // elsewhere, a straight line leads to the first point. Angles begin at the positive x axis,
    // and as y points down, going from pi to 2 pi passes over the top, while going from pi to 0
    // passes under the bottom.
    for (int i = 1; i <= steps; ++i)
    {
        const auto a = a0 + (a1 - a0) * (float)i / (float)steps;
        p.lineTo (centre.x + radius * std::cos (a), centre.y + radius * std::sin (a));
    }
}

/** Line segments along a circular arc from the current end point `from` to `to` whose middle
    lies `sagitta` away from the chord, to the left of the direction of travel as seen on
    screen. */
void arcThrough (juce::Path& p, Pt from, Pt to, float sagitta, int steps = 16)
{
    // Needs two different points and a sagitta other than zero, since both are divided by.
    // Example: from (0, 0) to (10, 0) with sagitta 5 has c = 10 and the normal (0, -1), so the
    // apex is (5, -5), the radius (25 + 25) / 10 = 5 and the centre (5, 0), which is a half circle
    // over the top.
    const auto chord = to - from;
    const auto c = chord.getDistanceFromOrigin();
    const Pt normal (chord.y / c, -chord.x / c);
    const auto apex = (from + to) * 0.5f + normal * sagitta;
    const auto radius = (c * c * 0.25f + sagitta * sagitta) / (2.0f * std::abs (sagitta));
    // The centre lies on the normal through the apex, one radius back towards the chord. A
    // negative sagitta puts the apex on the other side, so the direction has to be reversed too.
    const auto centre = apex - normal * (radius * (sagitta > 0.0f ? 1.0f : -1.0f));

    const auto angleOf = [centre] (Pt q) { return std::atan2 (q.y - centre.y, q.x - centre.x); };
    const auto a0 = angleOf (from);
    auto half = angleOf (apex) - a0;
    // atan2 jumps by a full turn at the negative x axis, so the plain difference may go the wrong
    // way round. In the example above it is -pi / 2 - pi = -1.5 pi, corrected to 0.5 pi. Start to
    // apex is always less than half a turn, so the short way is the right one, and twice that
    // angle reaches the end point.
    while (half > juce::MathConstants<float>::pi)
        half -= juce::MathConstants<float>::twoPi;
    while (half < -juce::MathConstants<float>::pi)
        half += juce::MathConstants<float>::twoPi;
    arcSegments (p, centre, radius, a0, a0 + 2.0f * half, steps);
    // Ends on the exact target, so that rounding in the sines and cosines leaves no gap before the
    // next segment.
    p.lineTo (to);
}
} // namespace

// Gives access to an icon by number. The result points at a member of this object: the caller must
// not delete it or use it after the StyleSheet is gone, and a later buildIcons changes it in
// place. A negative or too large index gives null.
juce::DrawablePath* StyleSheet::getIcon (int index)
{
    using Icon = juce::DrawablePath StyleSheet::*;
    // The position in this table is the icon's index, so inserting or moving an entry renumbers
    // the icons for all callers. The table has to hold exactly numIcons entries: more do not
    // compile, and fewer leave null member pointers at the end that the range check lets through.
    static constexpr Icon icons[numIcons] = {
        &StyleSheet::powerIcon,     &StyleSheet::powerOnIcon,   &StyleSheet::liveIcon,
        &StyleSheet::recordIcon,    &StyleSheet::recordOnIcon,  &StyleSheet::ringIcon,
        &StyleSheet::ringOnIcon,    &StyleSheet::stackIcon,     &StyleSheet::playIcon,
        &StyleSheet::pauseIcon,     &StyleSheet::playOnIcon,    &StyleSheet::playOutlineIcon,
        &StyleSheet::downloadIcon,  &StyleSheet::stopIcon,      &StyleSheet::endBarIcon,
        &StyleSheet::skipBackIcon,  &StyleSheet::stopOnIcon,    &StyleSheet::exportIcon,
        &StyleSheet::importIcon,    &StyleSheet::addIcon,       &StyleSheet::shareIcon,
        &StyleSheet::closeIcon,     &StyleSheet::syncIcon,      &StyleSheet::syncTextIcon,
        &StyleSheet::syncOnIcon,    &StyleSheet::targetIcon,    &StyleSheet::targetTextIcon,
        &StyleSheet::targetOnIcon,  &StyleSheet::noneIcon,      &StyleSheet::muteIcon,
        &StyleSheet::rampIcon,      &StyleSheet::rampOnIcon,    &StyleSheet::swapIcon,
        &StyleSheet::forwardIcon,   &StyleSheet::forwardOnIcon, &StyleSheet::backIcon,
        &StyleSheet::backOnIcon,    &StyleSheet::windowIcon,    &StyleSheet::listIcon,
        &StyleSheet::listOnIcon,    &StyleSheet::menuIcon,      &StyleSheet::packIcon,
        &StyleSheet::packOnIcon,    &StyleSheet::arrowUpIcon,   &StyleSheet::arrowRightIcon,
        &StyleSheet::arrowUpOnIcon, &StyleSheet::arrowDownIcon, &StyleSheet::arrowDownOnIcon,
        &StyleSheet::homeIcon,      &StyleSheet::homeOnIcon,    &StyleSheet::starIcon,
        &StyleSheet::keyboardIcon,  &StyleSheet::speakerIcon,   &StyleSheet::gridIcon,
        &StyleSheet::plusIcon,      &StyleSheet::crossIcon,     &StyleSheet::folderIcon,
        &StyleSheet::fileIcon,      &StyleSheet::lockIcon,      &StyleSheet::dollarIcon,
        &StyleSheet::checkIcon,     &StyleSheet::searchIcon,    &StyleSheet::cameraIcon,
        &StyleSheet::domeIcon,      &StyleSheet::bookIcon,      &StyleSheet::userIcon,
        &StyleSheet::envelopeIcon,  &StyleSheet::slidersIcon,   &StyleSheet::noiseIcon,
        &StyleSheet::waveIcon,      &StyleSheet::lowPassIcon,   &StyleSheet::highPassIcon,
        &StyleSheet::bandPassIcon,  &StyleSheet::notchIcon,     &StyleSheet::stepDownIcon,
        &StyleSheet::stepUpIcon,    &StyleSheet::pulseIcon,
    };
    return juce::isPositiveAndBelow (index, numIcons) ? &(this->*icons[index]) : nullptr;
}

// Draws every icon afresh from coordinates and the current palette. It needs the palette fields
// and lightColourId to be set. The path p is reused and has to be cleared before each new shape,
// while shapes needed by several icons get a path of their own. Units vary from icon to icon, so a
// stroke thickness only makes sense relative to its own shape.
void StyleSheet::buildIcons()
{
    namespace Colours = juce::Colours;
    using juce::Line;
    const auto none = Colours::transparentBlack;
    const auto text = textColour, base = baseColour, highlight = highlightColour;
    const auto light = findColour (lightColourId);
    const auto alpha = [] (juce::Colour c, int a) { return c.withAlpha ((juce::uint8)a); };
    constexpr auto pi = juce::MathConstants<float>::pi;

    // Properties left empty keep what the drawable had from construction.
    const auto set = [] (juce::DrawablePath& icon, const juce::Path& outline,
                         std::optional<juce::Colour> stroke, std::optional<juce::Colour> fill,
                         std::optional<float> thickness)
    {
        // Since an empty property is skipped and not reset, an icon that passes std::nullopt also
        // keeps any value set on it from outside when the icons are rebuilt.
        if (fill)
            icon.setFill (*fill);
        if (stroke)
            icon.setStrokeFill (*stroke);
        icon.setPath (outline);
        if (thickness)
            icon.setStrokeThickness (*thickness);
    };

    juce::Path p;

    // Power: a circle open at the top around the bar.
    p.clear();
    // Here angles count clockwise from the top, unlike in arcSegments. The arc from 36 to 324
    // degrees leaves a gap of 72 degrees, through which the bar from y = -1 to y = 8 passes.
    p.addCentredArc (10.0f, 10.0f, 10.0f, 10.0f, 0.0f, pi * 0.2f, pi * 1.8f, true);
    p.startNewSubPath (10.0f, -1.0f);
    p.lineTo (10.0f, 8.0f);
    set (powerIcon, p, Colours::grey, none, 4.0f);
    set (powerOnIcon, p, Colours::gold, alpha (Colours::gold, 0x80), 4.0f);

    p.clear();
    addPolyline (p, {{5, 0}, {0, 11}, {6, 11}, {2, 25}, {12, 8}, {8, 8}, {10, 0}}, true);
    set (liveIcon, p, Colours::lightblue, alpha (Colours::lightblue, 0x4C), 2.0f);

    p.clear();
    addCircle (p, 22.5f, 22.5f, 45.0f);
    set (recordIcon, p, Colours::darkred, none, 6.0f);
    set (recordOnIcon, p, Colours::red, Colours::darkred, 6.0f);
    set (ringIcon, p, juce::Colour (0xFFAA0000u), none, 8.0f);
    set (ringOnIcon, p, juce::Colour (0xFFFF0000u), Colours::blue, 8.0f);

    p.clear();
    // Only the top layer is a closed diamond. The two layers below it are open lines along their
    // front edges, each 5 units lower, as the rest would be hidden.
    addPolyline (p, {{10, 0}, {0, 5}, {10, 10}, {20, 5}}, true);
    addPolyline (p, {{0, 10}, {10, 15}, {20, 10}}, false);
    addPolyline (p, {{0, 15}, {10, 20}, {20, 15}}, false);
    set (stackIcon, p, Colours::red, alpha (Colours::red, 0), 1.0f);

    juce::Path play;
    addPolyline (play, {{0, 0}, {0, 40}, {35, 20}}, true);
    set (playIcon, play, Colours::green, Colours::darkgreen, 3.0f);

    p.clear();
    p.addLineSegment (Line<float> (5, 0, 5, 20), 2.0f);
    p.addLineSegment (Line<float> (15, 0, 15, 20), 2.0f);
    set (pauseIcon, p, text, none, 5.0f);

    set (playOnIcon, play, Colours::green, Colours::lightgreen, 3.0f);
    set (playOutlineIcon, play, Colours::lightgrey, none, 3.0f);

    p.clear();
    p.addArrow (Line<float> (10, 0, 10, 10), 2.0f, 4.0f, 4.0f);
    p.addLineSegment (Line<float> (5, 12, 15, 12), 2.0f);
    set (downloadIcon, p, Colours::darkgoldenrod, Colours::goldenrod, 1.0f);

    juce::Path stop;
    stop.addRectangle (0.0f, 0.0f, 16.0f, 16.0f);
    set (stopIcon, stop, Colours::blue, Colours::darkblue, 3.0f);

    p.clear();
    p.addLineSegment (Line<float> (35, 0, 35, 40), 2.0f);
    set (endBarIcon, p, Colours::green, none, 5.0f);

    p.clear();
    addPolyline (p, {{40, 0}, {40, 40}, {5, 20}}, true);
    p.addLineSegment (Line<float> (0, 0, 0, 40), 2.0f);
    set (skipBackIcon, p, Colours::green, none, 5.0f);

    set (stopOnIcon, stop, Colours::skyblue, Colours::blue, 3.0f);

    p.clear();
    addPolyline (p, {{0, 7}, {0, 10}, {10, 10}, {10, 7}}, false);
    p.addArrow (Line<float> (5, 7, 5, 0), 1.0f, 2.0f, 1.5f);
    set (exportIcon, p, Colours::white, none, 1.0f);

    p.clear();
    addPolyline (p, {{0, 7}, {0, 10}, {10, 10}, {10, 7}}, false);
    p.addArrow (Line<float> (5, 0, 5, 7), 1.0f, 2.0f, 1.5f);
    set (importIcon, p, Colours::white, none, 1.0f);

    p.clear();
    p.addLineSegment (Line<float> (5, 12, 15, 12), 1.5f);
    p.addLineSegment (Line<float> (10, 7, 10, 17), 1.5f);
    set (addIcon, p, Colours::white, none, 1.5f);

    p.clear();
    addPolyline (p, {{20, 2.5f}, {2.5f, 10}, {20, 22.5f}}, false);
    addCircle (p, 2.5f, 12.5f, 5.0f);
    addCircle (p, 22.5f, 2.5f, 5.0f);
    addCircle (p, 22.5f, 22.5f, 5.0f);
    set (shareIcon, p, text, base, 1.0f);

    p.clear();
    addPolyline (p, {{0, 0}, {25, 25}}, false);
    addPolyline (p, {{0, 25}, {25, 0}}, false);
    set (closeIcon, p, text, none, 6.0f);

    juce::Path sync;
    // A circle with an arrow head on each side: the right one points down and the left one up, so
    // the pair reads as clockwise rotation. Three icons share it in different colours.
    addCircle (sync, 10.0f, 10.0f, 20.0f);
    addPolyline (sync, {{17, 10}, {23, 10}, {20, 14}}, true);
    addPolyline (sync, {{-3, 10}, {3, 10}, {0, 6}}, true);
    set (syncIcon, sync, Colours::darkgreen, none, 3.0f);
    set (syncTextIcon, sync, text, none, 3.0f);
    set (syncOnIcon, sync, Colours::yellowgreen, none, 3.0f);

    p.clear();
    addCircle (p, 9.5f, 9.5f, 2.0f);
    for (const auto d : {3.0f, 6.0f, 12.0f})
        addCircle (p, 9.0f, 9.0f, d);
    set (targetIcon, p, Colours::white, none, 2.0f);
    set (targetTextIcon, p, text, none, 2.0f);
    set (targetOnIcon, p, Colours::yellowgreen, none, 2.0f);

    p.clear();
    // Both icons use the same crossed circle and differ only in colour and stroke thickness.
    addCircle (p, 10.0f, 10.0f, 20.0f);
    addPolyline (p, {{5, 15}, {15, 5}}, false);
    set (noneIcon, p, text, none, 4.0f);
    set (muteIcon, p, Colours::red, none, 3.0f);

    p.clear();
    addPolyline (p, {{0, 0}, {0, 20}, {20, 20}}, true);
    set (rampIcon, p, light, none, 4.0f);
    set (rampOnIcon, p, Colours::goldenrod, none, 4.0f);

    p.clear();
    addPolyline (p, {{0, 5}, {30, 5}, {25, 8}}, false);
    addPolyline (p, {{30, 0}, {0, 0}, {5, -3}}, false);
    set (swapIcon, p, Colours::lightpink, none, 1.0f);

    p.clear();
    addPolyline (p, {{10, 0}, {20, 10}, {10, 20}}, false);
    addPolyline (p, {{2, 0}, {12, 10}, {2, 20}}, false);
    set (forwardIcon, p, text, none, 3.0f);
    set (forwardOnIcon, p, Colours::lightblue, none, 3.0f);

    p.clear();
    addPolyline (p, {{10, 0}, {0, 10}, {10, 20}}, false);
    addPolyline (p, {{17, 0}, {7, 10}, {17, 20}}, false);
    set (backIcon, p, text, none, 3.0f);
    set (backOnIcon, p, Colours::lightblue, none, 3.0f);

    p.clear();
    p.addRectangle (0.0f, 0.0f, 20.0f, 20.0f);
    p.addRectangle (5.0f, 5.0f, 10.0f, 10.0f);
    set (windowIcon, p, text, none, 1.0f);

    p.clear();
    for (const auto y : {0.0f, 10.0f, 20.0f})
    {
        p.addLineSegment (Line<float> (0, y, 1, y), 2.0f);
        p.addLineSegment (Line<float> (10, y, 25, y), 2.0f);
    }
    set (listIcon, p, Colours::grey, none, 4.0f);
    set (listOnIcon, p, Colours::gold, none, 4.0f);

    p.clear();
    for (const auto y : {0.0f, 10.0f, 20.0f})
        p.addLineSegment (Line<float> (0, y, 25, y), 4.0f);
    set (menuIcon, p, Colours::lightblue, Colours::lightblue, 1.5f);

    p.clear();
    p.addRectangle (0.0f, 10.0f, 20.0f, 20.0f);
    addPolyline (p, {{5, 5}, {25, 5}, {25, 25}}, false);
    addPolyline (p, {{10, 0}, {30, 0}, {30, 20}}, false);
    set (packIcon, p, Colours::grey, alpha (Colours::grey, 0x54), 2.0f);
    set (packOnIcon, p, Colours::lemonchiffon, alpha (Colours::lemonchiffon, 0x80), 2.0f);

    juce::Path up;
    addPolyline (up, {{10, 20}, {10, 5}}, false);
    addPolyline (up, {{10, 0}, {13.5f, 6}, {6.5f, 6}}, true);
    set (arrowUpIcon, up, Colours::white, none, 5.0f);

    p.clear();
    addPolyline (p, {{0, 10}, {10, 10}}, false);
    addPolyline (p, {{10, 5}, {15, 10}, {10, 15}}, true);
    set (arrowRightIcon, p, Colours::white, none, 5.0f);

    set (arrowUpOnIcon, up, Colours::goldenrod, none, 5.0f);

    p.clear();
    addPolyline (p, {{10, 0}, {10, 15}}, false);
    addPolyline (p, {{10, 20}, {13.5f, 15}, {6.5f, 15}}, true);
    set (arrowDownIcon, p, Colours::white, none, 5.0f);
    set (arrowDownOnIcon, p, Colours::goldenrod, none, 5.0f);

    p.clear();
    addPolyline (p, {{10, 0}, {4, 6}, {5, 6}, {5, 15}, {15, 15}, {15, 6}, {16, 6}}, true);
    set (homeIcon, p, Colours::lightblue, alpha (Colours::lightblue, 0x4C), 2.0f);
    set (homeOnIcon, p, Colours::gold, alpha (Colours::gold, 0x4C), 5.0f);

    p.clear();
    p.addStar ({0.0f, 0.0f}, 7, 4.5f, 10.0f, 0.0f);
    set (starIcon, p, Colours::lightblue, alpha (Colours::lightblue, 0x80), 2.0f);

    p.clear();
    // Three adjoining keys of 8 by 15, with two short thick lines centred on the joints as black
    // keys: the one at x = 8 with thickness 4 covers 6 to 10.
    for (const auto x : {0.0f, 8.0f, 16.0f})
        p.addRectangle (x, 0.0f, 8.0f, 15.0f);
    p.addLineSegment (Line<float> (8, 0, 8, 6), 4.0f);
    p.addLineSegment (Line<float> (16, 0, 16, 6), 4.0f);
    set (keyboardIcon, p, Colours::lightgreen, none, 1.0f);

    p.clear();
    addPolyline (p, {{5, 5}, {0, 5}, {0, 15}, {5, 15}, {10, 20}, {10, 0}}, true);
    set (speakerIcon, p, Colours::salmon, Colours::salmon.withBrightness (0.5f), 1.5f);

    p.clear();
    p.addRoundedRectangle (0.0f, 0.0f, 15.0f, 15.0f, 2.0f);
    for (const auto k : {5.0f, 10.0f})
    {
        p.addLineSegment (Line<float> (k, 0, k, 15), 0.5f);
        p.addLineSegment (Line<float> (0, k, 15, k), 0.5f);
    }
    set (gridIcon, p, text, none, 1.0f);

    // The two lone points keep the plus centred in a 20 x 20 box when it is scaled to fit.
    p.clear();
    p.startNewSubPath (0.0f, 0.0f);
    p.startNewSubPath (20.0f, 20.0f);
    p.addLineSegment (Line<float> (10, 5, 10, 15), 2.0f);
    p.addLineSegment (Line<float> (5, 10, 15, 10), 2.0f);
    set (plusIcon, p, highlight, alpha (highlight, 0), 0.0f);

    p.clear();
    p.addLineSegment (Line<float> (0, 0, 10, 10), 2.0f);
    p.addLineSegment (Line<float> (0, 10, 10, 0), 2.0f);
    set (crossIcon, p, Colours::lightblue, none, 2.0f);

    p.clear();
    addPolyline (p, {{0, 3}, {3, 0}, {8, 0}, {11, 3}, {20, 3}, {20, 20}, {0, 20}}, true);
    set (folderIcon, p, Colours::white, none, 1.5f);

    p.clear();
    addPolyline (p, {{0, 0}, {6, 0}, {6, 4}, {10, 4}, {10, 12}, {0, 12}}, true);
    addPolyline (p, {{6, 0}, {10, 4}}, false);
    set (fileIcon, p, Colours::white, none, 1.0f);

    // Padlock: the shackle is a band whose outer edge is the semicircle from (2, 8) to
    // (18, 8); its legs reach down into the body, so that only the band is filled.
    p.clear();
    p.addRectangle (0.0f, 12.0f, 20.0f, 20.0f);
    p.startNewSubPath (2.0f, 12.0f);
    p.lineTo (2.0f, 8.0f);
    // Runs from (2, 8) over the top at (10, 0) to (18, 8), clockwise on screen.
    arcSegments (p, {10.0f, 8.0f}, 8.0f, pi, 2.0f * pi);
    p.lineTo (18.0f, 12.0f);
    p.lineTo (15.0f, 12.0f);
    p.lineTo (15.0f, 8.0f);
    // The inner edge runs backwards, from (15, 8) over (10, 3) to (5, 8), so that outer and inner
    // edge form a single outline. The radii 8 and 5 make the band 3 units wide, like the legs.
    arcSegments (p, {10.0f, 8.0f}, 5.0f, 2.0f * pi, pi);
    p.lineTo (5.0f, 12.0f);
    p.closeSubPath();
    set (lockIcon, p, Colours::gold, alpha (Colours::gold, 0x80), 2.0f);

    {
        p.clear();
        // The typeface is taken directly, so that building icons never fills JUCE's typeface
        // cache with a face chosen by whichever look-and-feel is the default at that moment.
        const auto font =
            regularTypeface != nullptr ? juce::Font (regularTypeface).withHeight (25.0f) : juce::Font (25.0f);
        juce::GlyphArrangement glyphs;
        // The baseline is at y = 0, so the glyph's outline lies mostly at negative y. createPath
        // adds to the path rather than replacing it, which is why p is cleared at the start of the
        // block.
        glyphs.addLineOfText (font, "$", 0.0f, 0.0f);
        glyphs.createPath (p);
        set (dollarIcon, p, Colours::green, Colours::green, std::nullopt);
    }

    p.clear();
    p.addLineSegment (Line<float> (0, 5, 5, 10), 2.0f);
    p.addLineSegment (Line<float> (5, 10, 10, 0), 2.0f);
    set (checkIcon, p, Colours::green, Colours::green, std::nullopt);

    p.clear();
    addCircle (p, 5.0f, 5.0f, 10.0f);
    addPolyline (p, {{7, 7}, {15, 15}}, false);
    set (searchIcon, p, Colours::white, none, 1.0f);

    // Camera: the lens is cut out of the body.
    p.clear();
    addPolyline (p, {{0, 0}, {0, 30}, {50, 30}, {50, 0}, {40, 0}, {35, -10}, {15, -10}, {10, 0}, {0, 0}},
                 true);
    addCircle (p, 25.0f, 15.0f, 20.0f);
    // With the even-odd rule the circle, lying inside the body, counts as outside and stays
    // unfilled, whichever way either outline runs. Path::clear does not reset this rule, so it
    // also holds for the later shapes built in p, until p is assigned from another path.
    p.setUsingNonZeroWinding (false);
    set (cameraIcon, p, std::nullopt, Colours::deepskyblue.withSaturation (0.6f), std::nullopt);

    p.clear();
    p.startNewSubPath (5.0f, 20.0f);
    // The outline goes up the left side, over the top and down the right side. Its outside is
    // therefore always to the left of the direction of travel, and a positive sagitta bulges
    // outwards in all three arcs.
    arcThrough (p, {5.0f, 20.0f}, {3.0068f, 9.0549f}, 1.5f);
    // The end points are 14 units apart, so a sagitta of 7 gives a radius of (49 + 49) / 14 = 7, a
    // half circle. It gets 24 steps instead of 16 because it is the longest arc.
    arcThrough (p, {3.0068f, 9.0549f}, {17.0f, 9.5f}, 7.0f, 24);
    arcThrough (p, {17.0f, 9.5f}, {20.5f, 20.0f}, 1.5f);
    p.closeSubPath();
    set (domeIcon, p, Colours::white, alpha (Colours::lightgrey, 0x99), 2.0f);

    p.clear();
    addPolyline (p, {{0, 0}, {0, 17}, {14, 20}, {14, 3}}, true);
    addPolyline (p, {{3, 0}, {18, 3}, {18, 17}}, false);
    set (bookIcon, p, Colours::white, none, 1.0f);

    p.clear();
    addCircle (p, 5.0f, 3.5f, 5.0f);
    // The shoulders start at (0, 15), the point at angle pi of the circle around (5, 15), so the
    // half circle continues without a connecting line. The sub-path stays open, so its lower edge
    // is filled but not stroked.
    p.startNewSubPath (0.0f, 15.0f);
    arcSegments (p, {5.0f, 15.0f}, 5.0f, pi, 2.0f * pi);
    set (userIcon, p, Colours::white, alpha (Colours::white, 0x80), 2.0f);

    p.clear();
    addPolyline (p, {{0, 10}, {2.5f, 0}, {6, 5}, {10, 5}, {15, 10}}, false);
    set (envelopeIcon, p, Colours::orange, none, 1.0f);

    p.clear();
    {
        // Each track is 15 high with a cap of 4 by 3 centred on it; caps holds the height of the
        // cap's centre, so the first cap covers y = 3.5 to 6.5.
        const float xs[] = {5.0f, 12.0f, 19.0f, 26.0f}, caps[] = {5.0f, 13.0f, 8.0f, 10.0f};
        for (int i = 0; i < 4; ++i)
        {
            addPolyline (p, {{xs[i], 0}, {xs[i], 15}}, false);
            p.addRectangle (xs[i] - 2.0f, caps[i] - 1.5f, 4.0f, 3.0f);
        }
    }
    set (slidersIcon, p, Colours::white, none, 2.0f);

    p.clear();
    p.startNewSubPath (0.0f, 0.0f);
    // Each point gets a random height from -100 up to 100, so the shape is a different one at
    // every build, also when only the colours change. Start and end lie at height 0.
    for (int i = 0; i < 40; ++i)
        p.lineTo ((float)i, 200.0f * juce::Random::getSystemRandom().nextFloat() - 100.0f);
    p.lineTo (41.0f, 0.0f);
    // Stretches the shape to exactly 200 by 100. The false argument lets width and height scale
    // separately; otherwise a line about 41 wide and up to 200 high would stay narrow.
    p.applyTransform (p.getTransformToScaleToFit (0.0f, 0.0f, 200.0f, 100.0f, false));
    set (noiseIcon, p, std::nullopt, std::nullopt, std::nullopt);

    p.clear();
    p.startNewSubPath (0.0f, 5.0f);
    // The direction of the sweep makes the wave: the first half circle goes from (0, 5) over the
    // top to (10, 5), the second runs from pi down to 0 and so passes below, through (15, 10) to
    // (20, 5).
    arcSegments (p, {5.0f, 5.0f}, 5.0f, pi, 2.0f * pi);
    arcSegments (p, {15.0f, 5.0f}, 5.0f, pi, 0.0f);
    set (waveIcon, p, Colours::white, none, 2.0f);

    juce::Path lowPass;
    // Level at y = 7, up to a peak at (12.5, 0), then down to y = 30; smaller y is higher on
    // screen. The path is kept, as the high-pass shape is made from it.
    lowPass.startNewSubPath (0.0f, 7.0f);
    lowPass.cubicTo (7.5f, 7.0f, 10.0f, 0.0f, 12.5f, 0.0f);
    lowPass.cubicTo (15.0f, 0.0f, 18.0f, 30.0f, 20.0f, 30.0f);
    lowPass.lineTo (30.0f, 30.0f);
    set (lowPassIcon, lowPass, std::nullopt, std::nullopt, std::nullopt);

    const juce::AffineTransform flip30 (1.0f, 0.0f, 0.0f, 0.0f, -1.0f, 30.0f);
    const juce::AffineTransform halfTurn (-1.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f);
    p = lowPass;
    // The flip gives y' = 30 - y and the half turn negates both axes, so together x becomes -x and
    // y becomes y - 30. That is a left-right mirror: (0, 7) goes to (0, -23) and (30, 30) to (-30,
    // 0). The shape ends up at negative coordinates.
    p.applyTransform (flip30.followedBy (halfTurn));
    set (highPassIcon, p, std::nullopt, std::nullopt, std::nullopt);

    juce::Path bandPass;
    bandPass.startNewSubPath (0.0f, 10.0f);
    bandPass.lineTo (5.0f, 10.0f);
    bandPass.cubicTo (10.0f, 10.0f, 15.0f, 0.0f, 20.0f, 0.0f);
    bandPass.cubicTo (25.0f, 0.0f, 30.0f, 10.0f, 35.0f, 10.0f);
    bandPass.lineTo (40.0f, 10.0f);
    set (bandPassIcon, bandPass, std::nullopt, std::nullopt, std::nullopt);

    p = bandPass;
    // Turned upside down, the bump becomes a dip: the level part moves from y = 10 to 20 and the
    // peak from 0 to 30.
    p.applyTransform (flip30);
    set (notchIcon, p, std::nullopt, std::nullopt, std::nullopt);

    juce::Path stepDown;
    stepDown.startNewSubPath (0.0f, 0.0f);
    stepDown.lineTo (10.0f, 0.0f);
    stepDown.cubicTo (11.0f, 0.0f, 11.0f, 10.0f, 12.0f, 10.0f);
    stepDown.lineTo (22.0f, 10.0f);
    set (stepDownIcon, stepDown, std::nullopt, std::nullopt, std::nullopt);

    p = stepDown;
    // Mirrors with y' = 20 - y, so the line that went down from 0 to 10 now starts at 20 and
    // climbs to 10.
    p.applyTransform (juce::AffineTransform (1.0f, 0.0f, 0.0f, 0.0f, -1.0f, 20.0f));
    set (stepUpIcon, p, std::nullopt, std::nullopt, std::nullopt);

    p.clear();
    // Rises and falls through two steep curves, each 2 units wide, so the edges look slightly
    // rounded; the raised part at y = 0 is 3 units long, between level runs of 10 on either side.
    p.startNewSubPath (0.0f, 10.0f);
    p.lineTo (10.0f, 10.0f);
    p.cubicTo (11.0f, 10.0f, 11.0f, 0.0f, 12.0f, 0.0f);
    p.lineTo (15.0f, 0.0f);
    p.cubicTo (16.0f, 0.0f, 16.0f, 10.0f, 17.0f, 10.0f);
    p.lineTo (27.0f, 10.0f);
    set (pulseIcon, p, std::nullopt, std::nullopt, std::nullopt);
}
