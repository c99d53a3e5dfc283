#include "Style.h"

#include "StyleFonts.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <cmath>

StyleSheet::StyleSheet()
{
    secondarySeedColour = juce::Colours::skyblue.withBrightness (0.2f);
    buildColors (secondarySeedColour, 0.0f);
    buildIcons();

    regularTypeface = juce::Typeface::createSystemTypefaceFor (
        StyleFonts::Poppins_600SemiBold_ttf, (size_t)StyleFonts::Poppins_600SemiBold_ttfSize);
    italicTypeface = juce::Typeface::createSystemTypefaceFor (
        StyleFonts::Poppins_600SemiBold_Italic_ttf, (size_t)StyleFonts::Poppins_600SemiBold_Italic_ttfSize);
}

StyleSheet::~StyleSheet() = default;

juce::Colour StyleSheet::readBack (int colourId) const
{
    return isColourSpecified (colourId) ? findColour (colourId) : juce::Colours::black;
}

void StyleSheet::buildColors (juce::Colour seed, float contrast)
{
    const float e = juce::jlimit (0.1f, 0.7f, seed.getBrightness());
    const auto seedAtE = seed.withBrightness (e);
    setColour (seedColourId, seedAtE);

    const float s = juce::jlimit (0.05f, 0.25f, seedAtE.getSaturation());
    const float t = juce::jmin ((float)(0.25 - 0.2 * (double)e), s);

    baseColour = seedAtE.withBrightness (e).withSaturation (t);
    darkColour = baseColour.withBrightness (e * 0.5f);
    surfaceColour = baseColour.withBrightness ((float)((double)e + 0.1));
    lightColour = baseColour.withBrightness ((float)((double)e + 0.3));

    accentColour = seedAtE.withBrightness ((float)std::fmod ((double)e + 0.66, 1.0));
    textColour = accentColour.withSaturation (0.1f);
    textTranslucentColour = textColour.withAlpha ((juce::uint8)0xCC);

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
    setColour (highlightDarkColourId, readBack (highlightColourId).withMultipliedBrightness (0.2f));
    setColour (highlightLightColourId,
               readBack (highlightColourId).interpolatedWith (juce::Colours::white, 0.35f));
    setColour (surfaceShadeColourId, surfaceColour.darker());

    buildIcons();
    refreshComponentColors();
}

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

void StyleSheet::buildIcons()
{
    // No outlines yet: every icon is an empty drawable.
}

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

juce::Typeface::Ptr StyleSheet::getTypefaceForFont (const juce::Font& font)
{
    auto face = isItalicStyle (font.getTypefaceStyle()) ? italicTypeface : regularTypeface;
    if (face == nullptr)
        return juce::LookAndFeel_V4::getTypefaceForFont (font);
    return face;
}
