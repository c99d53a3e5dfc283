#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "globals/ColourIds.h"

/** The program's look-and-feel: the colour scheme derived from one seed colour and a
    contrast value, the vector icons and the two built-in Poppins typefaces.

    One instance is installed as JUCE's default look-and-feel; components read the scheme
    through findColour with the ids of ColourIds. It draws the standard widgets flat and dark,
    with radial shading from the top-left corner and a slight hue drift by position; widgets
    it does not draw itself are drawn as juce::LookAndFeel_V4 draws them, in the scheme's
    colours.

    Message thread only; no lock guards the colour table.
*/
class StyleSheet : public juce::LookAndFeel_V4, public juce::DeletedAtShutdown
{
public:
    /** The scheme's colour ids (their numbers live in globals/ColourIds.h). */
    enum ColourIds
    {
        baseColourId = gl::colourIds::baseColourId,
        surfaceColourId = gl::colourIds::surfaceColourId,
        accentColourId = gl::colourIds::accentColourId,
        highlightColourId = gl::colourIds::highlightColourId,
        textColourId = gl::colourIds::textColourId,
        textDimColourId = gl::colourIds::textDimColourId,
        textTranslucentColourId = gl::colourIds::textTranslucentColourId,
        textHighlightMixColourId = gl::colourIds::textHighlightMixColourId,
        textHighlightStrongColourId = gl::colourIds::textHighlightStrongColourId,
        surfaceShadeColourId = gl::colourIds::surfaceShadeColourId,
        lightColourId = gl::colourIds::lightColourId,
        seedColourId = gl::colourIds::seedColourId,
        secondarySeedColourId = gl::colourIds::secondarySeedColourId,
        lavenderColourId = gl::colourIds::lavenderColourId,
        redColourId = gl::colourIds::redColourId,
        greenColourId = gl::colourIds::greenColourId,
        blueColourId = gl::colourIds::blueColourId,
        greyColourId = gl::colourIds::greyColourId,
        yellowColourId = gl::colourIds::yellowColourId,
        lightBlueColourId = gl::colourIds::lightBlueColourId,
        orangeRedColourId = gl::colourIds::orangeRedColourId,
        highlightDarkColourId = gl::colourIds::highlightDarkColourId,
        highlightLightColourId = gl::colourIds::highlightLightColourId,
        whiteColourId = gl::colourIds::whiteColourId,
        darkColourId = gl::colourIds::darkColourId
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

    /** Rebuilds every icon: outline, colours and stroke thickness. The icons coloured from
        the scheme follow the current colours; the noise outline is new at every call. */
    void buildIcons();

    /** The number of icons. */
    static constexpr int numIcons = 77;

    /** The icon at index (0 to numIcons - 1, in declaration order), or nullptr. */
    juce::DrawablePath* getIcon (int index);

    /** Poppins SemiBold Italic when the font's style holds the word "Italic" or "Oblique"
        (whole word, any case), otherwise Poppins SemiBold, whatever the family or weight. */
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

    /** True when a style name asks for the italic typeface. */
    static bool isItalicStyle (const juce::String& styleName);

    //==============================================================================
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver,
                        bool isMouseDown) override;
    /** 10 pixels. */
    int getDefaultScrollbarWidth() override;
    /** Alert windows open silently. */
    void playAlertSound() override;
    /** paintAsButton with the button's toggle state; the colour and down flags are unused. */
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
    /** An outlined box with centred text, gold when on; no tick box. */
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;
    /** The button background, and the shape image recoloured to follow the scheme's brightness. */
    void drawDrawableButton (juce::Graphics&, juce::DrawableButton&, bool shouldDrawButtonAsHighlighted,
                             bool shouldDrawButtonAsDown) override;
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;
    void drawTreeviewPlusMinusBox (juce::Graphics&, const juce::Rectangle<float>& area,
                                   juce::Colour backgroundColour, bool isOpen, bool isMouseOver) override;
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area,
                                     const juce::String& sectionName) override;
    /** A plain fill with two arrows in the square at the right end; no outline. */
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    /** Labels whose component name contains "password" show one mask character per character,
        and their in-place editor masks its text too; only a text equal to the label's
        placeholderProperty is drawn in clear. */
    void drawLabel (juce::Graphics&, juce::Label&) override;
    /** The label property naming the placeholder a password label shows in clear. */
    static constexpr const char* placeholderProperty = "placeholder";
    /** Two-value sliders as a range bar with two handles; the other styles as
        juce::LookAndFeel_V4 draws them. */
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, const juce::Slider::SliderStyle,
                           juce::Slider&) override;
    void drawLinearSliderBackground (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                                     float minSliderPos, float maxSliderPos, const juce::Slider::SliderStyle,
                                     juce::Slider&) override;
    void drawLinearSliderThumb (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                                float minSliderPos, float maxSliderPos, const juce::Slider::SliderStyle,
                                juce::Slider&) override;
    /** Draws nothing: the program's knobs draw themselves. */
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;
    void drawResizableFrame (juce::Graphics&, int w, int h, const juce::BorderSize<int>&) override;
    /** The trimmed title's width plus the overlaps, limited to 2 to 8 times the depth, plus 20. */
    int getTabButtonBestWidth (juce::TabBarButton&, int tabDepth) override;
    void drawTableHeaderBackground (juce::Graphics&, juce::TableHeaderComponent&) override;
    void drawTableHeaderColumn (juce::Graphics&, juce::TableHeaderComponent&, const juce::String& columnName,
                                int columnId, int width, int height, bool isMouseOver, bool isMouseDown,
                                int columnFlags) override;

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

    /** The contrast of the current scheme as the colour editor chose it; 0 after construction.
        buildColors leaves it alone; the editor frame stores it. Message thread. */
    float contrastValue = 0.0f;

private:
    /** The table entry for id, or opaque black when the table holds none. */
    juce::Colour readBack (int colourId) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StyleSheet)
};

/** Paints the program's button background into c: a radial gradient from the top-left
    corner with a thin outline, rounded unless c's property "square" is true, brighter when
    highlighted or enabled, more saturated, brighter and more opaque when on, its hue turned by
    c's position in its parent. Components narrower or lower than 10 pixels get nothing. The
    last flag has no effect. Message thread only. */
void paintAsButton (juce::Graphics& g, juce::Component& c, bool highlighted, bool on, bool = false);
