#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The program's look-and-feel: the colour scheme derived from one seed colour and a
    contrast value, the vector icons and the two built-in Poppins typefaces.

    One instance is installed as JUCE's default look-and-feel; components read the scheme
    through findColour with the ids of ColourIds. Until the widget drawing is written, the
    standard widgets are drawn as juce::LookAndFeel_V4 draws them, in the scheme's colours.

    Message thread only; no lock guards the colour table.
*/
class StyleSheet : public juce::LookAndFeel_V4, public juce::DeletedAtShutdown
{
public:
    /** The scheme's colour ids. Ids 10003, 10004, 10011 to 10016, 10018 and 10019 are never
        set and read as opaque black. */
    enum ColourIds
    {
        baseColourId = 10000,
        surfaceColourId = 10001,
        accentColourId = 10002,
        highlightColourId = 10005,
        textColourId = 10006,
        textDimColourId = 10007,
        textTranslucentColourId = 10008,
        textHighlightMixColourId = 10009,
        textHighlightStrongColourId = 10010,
        surfaceShadeColourId = 10017,
        lightColourId = 10020,
        seedColourId = 10021,
        secondarySeedColourId = 10022,
        lavenderColourId = 10023,
        redColourId = 10024,
        greenColourId = 10025,
        blueColourId = 10026,
        greyColourId = 10027,
        yellowColourId = 10028,
        lightBlueColourId = 10029,
        orangeRedColourId = 10030,
        highlightDarkColourId = 10031,
        highlightLightColourId = 10032,
        whiteColourId = 10033,
        darkColourId = 10034
    };

    /** Builds the default scheme (sky blue at brightness 0.2, contrast 0), the icons and the
        typefaces. */
    StyleSheet();
    ~StyleSheet() override;

    /** Derives the whole scheme from seed and contrast, stores it under ColourIds, rebuilds
        the icons and copies the scheme onto JUCE's standard colour ids. Components see the
        new colours at their next paint. */
    void buildColors (juce::Colour seed, float contrast);

    /** Copies the stored scheme onto the standard colour ids of JUCE's widgets. */
    void refreshComponentColors();

    /** Rebuilds every icon in the current scheme's colours. */
    void buildIcons();

    /** Poppins SemiBold Italic when the font's style holds the word "Italic" or "Oblique"
        (whole word, any case), otherwise Poppins SemiBold, whatever the family or weight. */
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

    /** True when a style name asks for the italic typeface. */
    static bool isItalicStyle (const juce::String& styleName);

    /** The built-in typefaces; set by the constructor, read-only afterwards. */
    juce::Typeface::Ptr regularTypeface;
    juce::Typeface::Ptr italicTypeface;

    /** The icons, in their fixed order. Users copy them (createCopy, or
        DrawableButton::setImages, which copies) rather than keep references. */
    juce::DrawablePath powerIcon, powerOnIcon, liveIcon, recordIcon, recordOnIcon, ringIcon, ringOnIcon,
        stackIcon, playIcon, pauseIcon, playOnIcon, playOutlineIcon, downloadIcon, stopIcon, endBarIcon,
        skipBackIcon, stopOnIcon, exportIcon, importIcon, addIcon, shareIcon, closeIcon, syncIcon,
        syncTextIcon, syncOnIcon, targetIcon, targetTextIcon, targetOnIcon, noneIcon, muteIcon, rampIcon,
        rampOnIcon, swapIcon, forwardIcon, forwardOnIcon, backIcon, backOnIcon, windowIcon, listIcon,
        listOnIcon, menuIcon, packIcon, packOnIcon, arrowUpIcon, arrowRightIcon, arrowUpOnIcon, arrowDownIcon,
        arrowDownOnIcon, homeIcon, homeOnIcon, starIcon, keyboardIcon, speakerIcon, gridIcon, plusIcon,
        crossIcon, folderIcon, fileIcon, lockIcon, dollarIcon, checkIcon, searchIcon, cameraIcon, domeIcon,
        bookIcon, userIcon, envelopeIcon, slidersIcon, noiseIcon, waveIcon, lowPassIcon, highPassIcon,
        bandPassIcon, notchIcon, stepDownIcon, stepUpIcon, pulseIcon;

    /** The scheme as last built; read-only for users (buildColors writes them). */
    juce::Colour secondarySeedColour, baseColour, darkColour, surfaceColour, lightColour, accentColour,
        highlightColour, textColour, textTranslucentColour, textHighlightMixColour, textHighlightStrongColour;

private:
    /** The table entry for id, or opaque black when the table holds none. */
    juce::Colour readBack (int colourId) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StyleSheet)
};
