/*
 * Turns one seed colour into a palette, stores it as look-and-feel colours and draws the widgets
 * with it. buildColors fills the colour fields, registers them under the scheme's own ids,
 * rebuilds the icons and then lets refreshComponentColors map the palette to JUCE's ids. The
 * drawing methods mostly look colours up by id while painting, so they pick up a new palette at
 * the next paint, and the buttons share paintAsButton. The typefaces must exist before any icon is
 * built, and the scheme's ids must be registered before anything reads them back.
 */
#include "Style.h"

#include "StyleFonts.h"
#include "StyleIcons.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <cmath>

namespace
{
/** Pixels of position per full turn of hue: neighbouring widgets never share a tint. */
constexpr float pixelsPerHueTurn = 14000.0f;

/** The hue turn of a widget at its position in its parent. */
float positionHueTurn (const juce::Component& c)
{
    // withRotatedHue takes fractions of the colour circle, so a widget at (140, 140) gives 280 /
    // 14000 = 0.02, or 7.2 degrees. The position counts from the parent's corner, so moving the
    // whole window changes nothing here.
    return ((float)c.getX() + (float)c.getY()) / pixelsPerHueTurn;
}

/** alpha multiplied by factor, rounded, at most 255. */
juce::Colour withAlphaScaled (juce::Colour c, double factor)
{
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

    // This has to be set before buildColors, which registers it under secondarySeedColourId as
    // well as taking it as the first seed.
    secondarySeedColour = juce::Colours::skyblue.withBrightness (0.2f);
    buildColors (secondarySeedColour, 0.0f);
    buildIcons();
}

StyleSheet::~StyleSheet() = default;

// Looks the id up in this look-and-feel's own table. Black stands in for an id not yet registered,
// where a plain findColour would assert in debug builds.
juce::Colour StyleSheet::readBack (int colourId) const
{
    return isColourSpecified (colourId) ? findColour (colourId) : juce::Colours::black;
}

void StyleSheet::buildColors (juce::Colour seed, float contrast)
{
    // The other brightnesses are built on e, held within 0.1 to 0.7 so that the offsets below stay
    // in range: at 0.7 the light colour reaches 1.0, and at 0.1 the dark one is still 0.05.
    const float e = juce::jlimit (0.1f, 0.7f, seed.getBrightness());
    const auto seedAtE = seed.withBrightness (e);
    setColour (seedColourId, seedAtE);

    // Brighter schemes get a lower ceiling on saturation. The constructor's seed has e = 0.2 and a
    // saturation near 0.43, so s is capped at 0.25 and t becomes min (0.25 - 0.04, 0.25) = 0.21.
    // At e = 0.7 the ceiling falls to 0.11.
    const float s = juce::jlimit (0.05f, 0.25f, seedAtE.getSaturation());
    const float t = juce::jmin ((float)(0.25 - 0.2 * (double)e), s);

    baseColour = seedAtE.withBrightness (e).withSaturation (t);
    darkColour = baseColour.withBrightness (e * 0.5f);
    surfaceColour = baseColour.withBrightness ((float)((double)e + 0.1));
    lightColour = baseColour.withBrightness ((float)((double)e + 0.3));

    // Adding 0.66 and wrapping at 1 keeps the accent, and the text made from it, far from the base
    // in brightness: 0.2 gives 0.86, bright on dark, while 0.7 wraps to 0.36, dark on light. The
    // text keeps the accent's brightness but little of its saturation.
    accentColour = seedAtE.withBrightness ((float)std::fmod ((double)e + 0.66, 1.0));
    textColour = accentColour.withSaturation (0.1f);
    textTranslucentColour = textColour.withAlpha ((juce::uint8)0xCC);

    // contrast acts only here, through the saturation of the highlight, and so reaches the two
    // text mixes below as well. The hue is the opposite of the light colour's, and half of the
    // result is gold whatever the seed.
    const float h = juce::jlimit (0.0f, 1.0f, t + contrast);
    highlightColour =
        lightColour.withRotatedHue (0.5f).withSaturation (h).withBrightness (0.5f).interpolatedWith (
            juce::Colours::gold, 0.5f);

    textHighlightMixColour = textColour.interpolatedWith (highlightColour, 0.5f);
    textHighlightStrongColour = textColour.interpolatedWith (highlightColour, 0.75f);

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
    // Both variants are read back from the table, so they must follow the line that registers
    // highlightColourId; before it readBack would give black or the previous palette's highlight.
    setColour (highlightDarkColourId, readBack (highlightColourId).withMultipliedBrightness (0.2f));
    setColour (highlightLightColourId,
               readBack (highlightColourId).interpolatedWith (juce::Colours::white, 0.35f));
    setColour (surfaceShadeColourId, surfaceColour.darker());

    buildIcons();
    refreshComponentColors();
}

// Gives JUCE's own widgets their colours from the current palette. Calling it again without a new
// palette sets the same values, and overwrites any of these ids changed on this look-and-feel in
// the meantime.
void StyleSheet::refreshComponentColors()
{
    using namespace juce;
    const auto clear = Colours::transparentBlack;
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
    // JUCE makes a menu's window opaque when this colour is opaque. Transparent, it lets the
    // corners outside the rounded shape from drawPopupMenuBackground show what lies behind, where
    // the platform supports it.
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
    // Both states get one colour because paintAsButton works out the toggled look itself from
    // buttonColourId and the toggle state.
    setColour (TextButton::buttonColourId, lightColour);
    setColour (TextButton::buttonOnColourId, lightColour);
    setColour (TextButton::textColourOffId, textColour);
    setColour (TextButton::textColourOnId, textColour);
    setColour (MidiKeyboardComponent::whiteNoteColourId, lightColour.withBrightness (0.75f));
    setColour (MidiKeyboardComponent::blackNoteColourId, lightColour.withBrightness (0.1f));
    setColour (MidiKeyboardComponent::shadowColourId, darkColour.withAlpha ((uint8)0x80));
}

// Cuts the style name into runs of letters and digits, then looks for a whole word, ignoring case.
// "SemiBold Italic" and "bold-oblique" match; "BoldItalic" is one word and does not. An empty name
// yields no words and so gives false.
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
    if (word.isNotEmpty())
        words.add (word);

    return words.contains ("Italic", true) || words.contains ("Oblique", true);
}

// Only the slant is taken from the request: name and weight are ignored, so asking for another
// family or for bold still ends at one of the two embedded faces. If the chosen face could not be
// created, the stock lookup answers instead.
juce::Typeface::Ptr StyleSheet::getTypefaceForFont (const juce::Font& font)
{
    auto face = isItalicStyle (font.getTypefaceStyle()) ? italicTypeface : regularTypeface;
    if (face == nullptr)
        return juce::LookAndFeel_V4::getTypefaceForFont (font);
    return face;
}

//==============================================================================
void paintAsButton (juce::Graphics& g, juce::Component& c, bool highlighted, bool on, bool)
{
    // The size limit also keeps the geometry below valid: the corner radius is h / 3 - 2 in whole
    // numbers, which is 1 at a height of 10 but would turn negative below 6.
    const int w = c.getWidth(), h = c.getHeight();
    if (w < 10 || h < 10)
        return;

    const auto col = c.findColour (juce::TextButton::buttonColourId);
    // Brightness is capped at 0.5 first to leave room for the steps added for hover, enabled and
    // on. Take an opaque colour with brightness 0.5 and saturation 0.2. Enabled and off, it gives
    // b = 0.7 * 0.75 = 0.525 at alpha 64; on, b = 0.9, s = 0.6 and alpha 128. Hovering over the
    // latter would reach 1.1, which the limit below brings back to 1.
    double b = juce::jmin (0.5f, col.getBrightness());
    double s = juce::jlimit (0.0f, 0.3f, col.getSaturation());
    const double a = col.getAlpha() / 255.0;

    if (highlighted)
        b += 0.2;
    if (c.isEnabled())
        b += 0.2;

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
    b = juce::jlimit (0.0, 1.0, b);
    s = juce::jlimit (0.0, 0.7, s);

    const auto fill = col.withBrightness ((float)b)
                          .withSaturation ((float)s)
                          .withAlpha ((juce::uint8)juce::roundToInt (255.0 * a * alphaFactor))
                          .withRotatedHue (positionHueTurn (c));
    const auto edge = fill.withMultipliedBrightness (0.7f);

    const bool square = c.getProperties().contains ("square") && (bool)c.getProperties()["square"];
    const juce::Rectangle<float> area (1.0f, 1.0f, (float)(w - 2), (float)(h - 2));
    const auto corner = (float)(h / 3 - 2);

    // The gradient is radial, centred on the top left corner and reaching its end colour at the
    // distance of the bottom right one. The outline ends darker than the fill, which sets the edge
    // off.
    g.setGradientFill (juce::ColourGradient (fill, 0.0f, 0.0f, edge, (float)w, (float)h, true));
    if (square)
        g.fillRect (juce::Rectangle<int> (1, 1, w - 2, h - 2));
    else
        g.fillRoundedRectangle (area, corner);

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
    const auto fx = (float)x, fy = (float)y, fw = (float)width, fh = (float)height;
    g.fillAll (bar.findColour (juce::ScrollBar::backgroundColourId));

    juce::Path track;
    // Half the thickness as corner radius gives round ends. For a vertical bar 10 wide the track
    // is 8 wide with radius 4, and the thumb, inset by one pixel more, 6 wide with radius 3.
    const juce::Rectangle<float> trackArea (fx + 1.0f, fy + 1.0f, fw - 2.0f, fh - 2.0f);
    track.addRoundedRectangle (trackArea, (vertical ? trackArea.getWidth() : trackArea.getHeight()) * 0.5f);

    juce::Path thumb;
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
        // The clip limits the shading to the far half of the bar. The saved state ends with this
        // block, so the outline after it is stroked around the whole thumb again.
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

void StyleSheet::playAlertSound() {}

void StyleSheet::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                       bool highlighted, bool)
{
    paintAsButton (g, button, highlighted, button.getToggleState());
}

void StyleSheet::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const int w = button.getWidth(), h = button.getHeight();
    if (w < 12 || h < 12)
        return;

    g.setFont (getTextButtonFont (button, h));
    // The text is turned by the same amount as the fill from paintAsButton, so label and
    // background shift together.
    auto colour =
        button.findColour (juce::TextButton::textColourOnId).withRotatedHue (positionHueTurn (button));
    if (!button.isEnabled())
        colour = colour.withAlpha ((juce::uint8)0x80);
    g.setColour (colour);

    const juce::Rectangle<int> area (4, 4, (int)((float)w - 8.0f), (int)((float)h - 8.0f));
    g.drawFittedText (button.getButtonText(), area, juce::Justification::centred, 2);
}

// There is no tick box: the whole button is an outline around its text, and gold marks it as on.
// Off, the text colour drops to a third of full opacity (84 of 255). The font stops growing at 12,
// reached at a height of 16.
void StyleSheet::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const int w = button.getWidth(), h = button.getHeight();
    g.setFont (juce::jmin ((float)h * 0.75f, 12.0f));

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
    paintAsButton (g, button, button.isMouseOver(), button.getToggleState());

    // Shape images keep their hue but follow the scheme's brightness; other images are left alone.
    auto* shape = dynamic_cast<juce::DrawableShape*> (button.getNormalImage());
    if (shape == nullptr)
        return;

    // The brightness follows the base colour's, wrapped at 1. With a base of 0.2, hb is 0.53, so
    // the stroke gets 0.8 * 0.53 + 0.2 = 0.624 when off and 0.718 when on. The fill sits half a
    // turn away: 0.624 + 0.5 wraps to 0.124, scaled to about 0.3. Both scalings keep the results
    // from falling below 0.2.
    const double hb = std::fmod ((double)findColour (baseColourId).getBrightness() + 0.33, 1.0);
    const double v = button.getToggleState() ? 0.6 * hb + 0.4 : 0.8 * hb + 0.2;

    const juce::FillType stroke (shape->getStrokeFill().colour.withBrightness ((float)v));
    const juce::FillType fill (
        shape->getFill().colour.withBrightness ((float)(std::fmod (v + 0.5, 1.0) * 0.8 + 0.2)));

    // These setters change the button's own image during a paint, so they run only when the fill
    // differs; otherwise one paint could ask for the next. withBrightness sets an absolute value,
    // so repeated paints do not darken or lighten the image step by step.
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
    juce::Path triangle;
    if (isOpen)
        triangle.addTriangle (0.0f, 0.0f, 1.0f, 0.0f, 0.5f, 1.0f);
    else
        triangle.addTriangle (0.0f, 0.0f, 1.0f, 0.5f, 0.0f, 1.0f);

    const auto contrast =
        background.getPerceivedBrightness() >= 0.5f ? juce::Colours::black : juce::Colours::white;
    g.setColour (contrast.withAlpha ((juce::uint8) (isMouseOver ? 0xCC : 0x80)).withBrightness (0.5f));

    // The triangle is defined in a unit square and scaled here with its proportions kept. An area
    // of 16 by 16 leaves 12 by 8 after the margins, so the arrow becomes 8 by 8, centred.
    const auto target = area.reduced (2.0f, area.getHeight() / 4.0f);
    g.fillPath (triangle, triangle.getTransformToScaleToFit (target, true));
}

void StyleSheet::fillTextEditorBackground (juce::Graphics& g, int, int, juce::TextEditor& editor)
{
    g.fillAll (editor.isEnabled() ? editor.findColour (juce::TextEditor::backgroundColourId)
                                  : editor.findColour (surfaceColourId));
}

void StyleSheet::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // The order of the tests matters: a disabled editor looks disabled whatever its focus. A
    // read-only one keeps the plain outline even with focus. Passing true makes focus on a child
    // of the editor count too.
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
    // Here the size, not the position, sets the hue turn: a menu of 200 by 300 gives 500 * 1.1 /
    // 14000, about 0.039 or 14 degrees, so larger menus shift further from corner to corner.
    const auto t = (float)((double)(fw + fh) * 1.1 / (double)pixelsPerHueTurn);
    const auto outer = findColour (baseColourId).darker().withRotatedHue (t);

    g.setGradientFill (juce::ColourGradient (findColour (surfaceColourId), 0.0f, 0.0f, outer, fw, fh, true));
    g.fillRoundedRectangle (0.0f, 0.0f, fw, fh, 4.0f);

    const auto accent = findColour (accentColourId);
    g.setGradientFill (juce::ColourGradient (accent, 0.0f, 0.0f, accent.withRotatedHue (t), fw, fh, true));
    g.drawRoundedRectangle (0.5f, 0.5f, fw - 1.0f, fh - 1.0f, 4.0f, 1.0f);
}

void StyleSheet::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                             const juce::String& name)
{
    const float t = (float)(area.getX() / 2 + area.getY() / 2) / pixelsPerHueTurn;
    g.setColour (findColour (surfaceColourId).withRotatedHue (t));
    g.fillRect (area);

    g.setFont (getPopupMenuFont().boldened());
    g.setColour (findColour (juce::PopupMenu::headerTextColourId).withRotatedHue (t));
    g.drawFittedText (name, area.getX() + 12, area.getY(), area.getWidth() - 16,
                      (int)((float)area.getHeight() * 0.8f), juce::Justification::bottomLeft, 1);
}

void StyleSheet::drawComboBox (juce::Graphics& g, int, int, bool, int, int, int, int, juce::ComboBox& box)
{
    g.fillAll (box.findColour (baseColourId));

    // The arrows live in a square at the right end, its side s being the shorter dimension. A box
    // of 120 by 24 has s = 24 and d = 96, so the upper arrow's tip is at (108, 6) and the lower
    // one's at (108, 18).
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
    // A label hands its explicit colours to the editor it opens, so the text colour has to be on
    // the label itself before editing starts.
    label.setColour (juce::TextEditor::textColourId, findColour (juce::TextEditor::textColourId));

    // The component's name, not a property, decides about masking. The editor exists only during
    // an edit, so it is looked for on each paint, and before the width test below so that a narrow
    // label's editor is masked too.
    const bool password = label.getName().containsIgnoreCase ("password");
    constexpr juce::juce_wchar mask = '*';
    if (password)
        if (auto* editor = label.getCurrentTextEditor())
            editor->setPasswordCharacter (mask);

    const int w = label.getWidth(), h = label.getHeight();
    if (w < 10)
        return;

    g.setColour (label.findColour (juce::Label::backgroundColourId));
    g.fillRect (0, 0, w, h);

    if (label.isBeingEdited())
        return;

    const auto colour = label.findColour (juce::Label::textColourId);
    g.setColour (label.isEnabled() ? colour : withAlphaScaled (colour, 0.25));
    g.setFont (label.getFont());

    auto text = label.getText();
    // The placeholder stays readable: only text that differs from it is replaced by as many
    // asterisks, so "abc" becomes "***". The label's stored text is not changed.
    if (password && text != label.getProperties()[placeholderProperty].toString())
        text = juce::String::repeatedString (juce::String::charToString (mask), text.length());

    g.drawFittedText (text, juce::Rectangle<int> (3, 3, w - 6, h - 6), label.getJustificationType(),
                      juce::jmax (1, h - 6), label.getMinimumHorizontalScale());
}

void StyleSheet::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                   float minPos, float maxPos, const juce::Slider::SliderStyle style,
                                   juce::Slider& slider)
{
    if (style != juce::Slider::TwoValueHorizontal && style != juce::Slider::TwoValueVertical)
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minPos, maxPos, style,
                                                slider);
        return;
    }

    // A range bar with a handle at each end; a vertical slider gets the same bar turned upright,
    // its positions being heights (the maximum lies above the minimum).
    const bool vertical = style == juce::Slider::TwoValueVertical;
    // from is the minimum's end and to the maximum's. Upright, with the minimum at 90 and the
    // maximum at 20, this gives y = 20 and height 70; swapped arguments would give a negative
    // height. The bar takes the middle half of the thickness, so the full-width handles stick out
    // on both sides.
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

void StyleSheet::drawRotarySlider (juce::Graphics&, int, int, int, int, float, float, float, juce::Slider&) {}

void StyleSheet::drawCornerResizer (juce::Graphics& g, int w, int h, bool, bool)
{
    const int hw = w / 2, hh = h / 2;
    g.setColour (findColour (textColourId));
    g.drawLine ((float)hw, 0.0f, (float)hw, (float)(hh - 2), 0.5f);
    g.drawLine (0.0f, (float)hh, (float)(hw - 2), (float)hh, 0.5f);
}

void StyleSheet::drawResizableFrame (juce::Graphics& g, int w, int h, const juce::BorderSize<int>& border)
{
    if (border.getLeft() == 0 && border.getTop() == 0 && border.getRight() == 0 && border.getBottom() == 0)
        return;

    juce::Graphics::ScopedSaveState state (g);
    // Cutting the inner area out of the clip keeps the frame off the content. With a border of 4
    // around 100 by 80 the centre is 92 by 72, and the line is drawn one pixel outside it. jmax
    // prevents a negative size when the border is wider than the window.
    const juce::Rectangle<int> centre (border.getLeft(), border.getTop(),
                                       juce::jmax (0, w - border.getLeftAndRight()),
                                       juce::jmax (0, h - border.getTopAndBottom()));
    g.excludeClipRegion (centre);
    g.setColour (findColour (baseColourId));
    g.drawRect (centre.expanded (1), 1);
}

int StyleSheet::getTabButtonBestWidth (juce::TabBarButton& button, int depth)
{
    const juce::Font font ((float)depth * 0.6f);
    // The limits apply before the 20 extra pixels. At a depth of 30 the text and overlaps are held
    // between 60 and 240, so the tab is 80 to 260 wide, whatever the length of its name.
    const int width = (int)std::ceil (font.getStringWidthFloat (button.getButtonText().trim())) +
                      2 * getTabButtonOverlap (depth);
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
    juce::String title;
    // "User_Name" in any case is shown as "User"; other names only get a capital first letter, so
    // "date" becomes "Date" and the rest keeps its case. An empty name passes through as an empty
    // title.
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
        // k swaps tip and base. At a height of 20, forwards puts the base at y = 13 and the tip at
        // 7, pointing up; backwards gives 7 and 13, pointing down. Sideways the arrow spans from h
        // to h / 2 before the right edge.
        const float w = (float)width, h = (float)height, k = forwards ? 0.35f : 0.65f;
        juce::Path arrow;
        arrow.addTriangle (w - h, h - k * h, w - 0.75f * h, k * h, w - 0.5f * h, h - k * h);
        g.setColour (highlightColour);
        g.fillPath (arrow);
    }

    if (height >= 7)
    {
        g.setColour (findColour (surfaceColourId));
        g.fillRect (width - 1, 3, 1, height - 6);
    }
}

//==============================================================================
juce::DrawablePath* StyleSheet::getIcon (int index)
{
    using Icon = juce::DrawablePath StyleSheet::*;
    // The position in this table is the index callers use, so inserting an icon anywhere but at
    // the end shifts the later indices. The list must be kept in step with numIcons: too many
    // entries do not compile, but too few do, leaving null member pointers at the end.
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
    // The pointer leads into this object, so it must not outlive it or be deleted by the caller.
    // buildIcons alters the icons in place, so a pointer kept by a caller stays valid across a
    // change of palette.
    return juce::isPositiveAndBelow (index, numIcons) ? &(this->*icons[index]) : nullptr;
}

void StyleSheet::buildIcons()
{
    // Three colours come from the fields and the light one from the table, so buildColors must
    // have registered it by now.
    const StyleIcons::Scheme scheme{textColour, baseColour, highlightColour, findColour (lightColourId)};
    for (const auto& spec : StyleIcons::table (scheme))
    {
        // Each spec names its icon by a pointer to member. Fill, stroke and thickness are
        // optional: one left out keeps what the icon had before, from construction or from an
        // earlier call. The path is replaced as a whole, so building again does not add to it.
        auto& icon = this->*spec.icon;
        if (spec.fill)
            icon.setFill (*spec.fill);
        if (spec.stroke)
            icon.setStrokeFill (*spec.stroke);
        icon.setPath (StyleIcons::outlineOf (spec, regularTypeface));
        if (spec.thickness)
            icon.setStrokeThickness (*spec.thickness);
    }
}
