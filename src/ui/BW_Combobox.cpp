/*
 * Provides a labelled combo box and an icon selector that opens a popup menu, plus a selector that
 * draws its own waveform icons. The icons list ties the selector together: its order gives the
 * menu ids, and selectedIndex picks the entry that paint shows. A click opens the menu without
 * blocking, and myMenuCallback stores the choice, repaints and notifies listeners. The waveform
 * version fills the list from its generator's settings once it has a size.
 */
#include "ui/BW_Combobox.h"

#include "ui/PanelPainting.h"
#include "style/Style.h"

#include <cmath>

BW_ComboBox::BW_ComboBox (juce::String name) : juce::ComboBox (name)
{
    nameLabel.setName ("namelabel");
    nameLabel.setText (name, juce::dontSendNotification);
    nameLabel.setJustificationType (juce::Justification::centred);
    nameLabel.setFont (juce::Font (11.0f, juce::Font::italic));
    nameLabel.setColour (juce::Label::textColourId, findColour (StyleSheet::textColourId));
    nameLabel.setSize (getWidth(), 10);
    nameLabel.setVisible (false);
    nameLabel.setWantsKeyboardFocus (false);
    // Replaces the component name given to the base; the caller's name lives on as the text of
    // nameLabel.
    setName ("LT combobox");
}

BW_ComboBox::~BW_ComboBox() = default;

void BW_ComboBox::colourChanged()
{
    // The base rebuilds the text label, so the colours are handed on afterwards.
    juce::ComboBox::colourChanged();
    for (auto* child : getChildren())
        copyAllExplicitColoursTo (*child);
}

//==============================================================================
BW_IconComboBox::BW_IconComboBox (juce::String name)
{
    setName (name);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

BW_IconComboBox::~BW_IconComboBox() = default;

// Stores a restyled copy, so the caller's path is left alone and may be a temporary. The
// transparent fill leaves just the outline.
void BW_IconComboBox::addIconItem (juce::DrawablePath& icon)
{
    auto* copy = icons.add (new juce::DrawablePath (icon));
    copy->setStrokeThickness (2.0f);
    copy->setStrokeFill (findColour (StyleSheet::seedColourId).withBrightness (0.8f));
    copy->setFill (juce::Colours::transparentBlack);
}

void BW_IconComboBox::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    if (w < 10 || h < 10)
        return;

    const auto dark = findColour (StyleSheet::darkColourId);
    const juce::Rectangle<float> back (2.0f, 2.0f, (float)(w - 4), (float)(h - 4));
    g.setColour (dark);
    g.fillRect (back);

    // With no icon to show, or too little width, the plain background stays.
    if (icons.isEmpty() || w < 15 || !juce::isPositiveAndBelow (selectedIndex, icons.size()))
        return;

    const juce::Rectangle<float> area (10.0f, 6.0f, (float)juce::jmax (w - 20, 0),
                                       (float)juce::jmax (h - 12, 0));
    icons[selectedIndex]->drawWithin (g, area, juce::RectanglePlacement::stretchToFit, 1.0f);

    // The icon fades into the background towards the left and right.
    g.setGradientFill (juce::ColourGradient (juce::Colours::transparentBlack, (float)w / 2.0f,
                                             (float)h / 2.0f, dark, (float)w, (float)h / 2.0f, true));
    g.fillRect (back);

    paintBorder (g, this);
    // Border and shine come after the gradient, so they are not faded with the icon.
    paintShine (g, this);
}

juce::PopupMenu BW_IconComboBox::getIconMenu()
{
    juce::PopupMenu menu;
    const auto text = getLookAndFeel().findColour (StyleSheet::textColourId);
    for (int i = 0; i < icons.size(); ++i)
    {
        // The menu gets copies, so its thinner stroke and text colour do not affect the icon shown
        // in the box.
        juce::DrawablePath copy (*icons[i]);
        copy.setStrokeThickness (1.0f);
        copy.setStrokeFill (text);
        copy.setFill (juce::Colours::transparentBlack);
        // Ids start at 1 because a popup menu reports 0 when it is dismissed.
        menu.addCustomItem (i + 1, std::make_unique<CustomMenuItem> (copy), nullptr, "title");
    }
    return menu;
}

void BW_IconComboBox::mouseDown (const juce::MouseEvent&)
{
    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (this)
                             .withMinimumWidth (getWidth())
                             .withMaximumNumColumns (1)
                             .withStandardItemHeight (juce::jlimit (12, 24, getHeight()));
    // The call returns at once. forComponent passes a null box if this component has been deleted
    // before the menu closes.
    getIconMenu().showMenuAsync (options, juce::ModalCallbackFunction::forComponent (myMenuCallback, this));
}

void BW_IconComboBox::myMenuCallback (int result, BW_IconComboBox* box)
{
    // Choosing the current icon again sends no change message. Otherwise the id maps back by one:
    // result 3 selects index 2.
    if (box == nullptr || result == 0 || result == box->selectedIndex + 1)
        return;
    box->selectedIndex = result - 1;
    box->repaint();
    box->sendChangeMessage();
}

void BW_IconComboBox::resized()
{
    const int w = getWidth();
    // Limits the height to half the width. setBounds calls resized again with the reduced height,
    // which passes this test and does the remaining work, hence the return: 100 x 60 becomes 100 x
    // 50.
    if (getHeight() > w / 2.0)
    {
        setBounds (getX(), getY(), w, (int)(w * 0.5));
        return;
    }
    ColorShiftingComponent::resized();
}

void BW_IconComboBox::colourChanged()
{
    const auto stroke = findColour (StyleSheet::textColourId).withBrightness (0.8f);
    for (auto* icon : icons)
        icon->setStrokeFill (stroke);
}

//==============================================================================
CustomMenuItem::CustomMenuItem (const juce::DrawablePath& iconToShow) : icon (iconToShow) {}

CustomMenuItem::~CustomMenuItem() = default;

void CustomMenuItem::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    if (isMouseOverOrDragging() || isItemHighlighted())
    {
        // Alpha 0x4c is 76 of 255, a tint of about 30 %.
        g.setColour (findColour (StyleSheet::textColourId).withAlpha ((juce::uint8)0x4c));
        g.fillRect (juce::Rectangle<int> (2, 2, w - 4, h - 4));
    }
    icon.drawWithin (g, juce::Rectangle<int> (10, 3, juce::jmax (w - 20, 0), juce::jmax (h - 6, 0)).toFloat(),
                     juce::RectanglePlacement::stretchToFit, 1.0f);
}

void CustomMenuItem::getIdealSize (int& idealWidth, int& idealHeight)
{
    // With the margins used in paint, this leaves the icon an area of 80 x 24.
    idealWidth = 100;
    idealHeight = 30;
}

//==============================================================================
WaveformComboBox::WaveformComboBox (juce::String name) : BW_IconComboBox (name)
{
    // A component has no size yet during construction, so this call returns early; the first
    // resized with a real size builds the icons.
    redrawIcons();
}

WaveformComboBox::~WaveformComboBox() = default;

void WaveformComboBox::resized()
{
    const int w = getWidth();
    if (getHeight() > w / 2.0)
    {
        setBounds (getX(), getY(), w, (int)(w * 0.5));
        return;
    }
    // Later size changes keep the existing paths, since paint stretches them to the new area.
    if (icons.isEmpty())
        redrawIcons();
    repaint();
}

void WaveformComboBox::redrawIcons()
{
    const int width = getWidth(), height = getHeight();
    // Returning before the clear keeps the old icons when there is no size to draw at.
    if (width == 0 || height == 0)
        return;

    icons.clear();

    constexpr float pi = juce::MathConstants<float>::pi;
    constexpr float twoPi = juce::MathConstants<float>::twoPi;
    const double skew = generator.skew;
    const float phase = generator.phaseAngleTarget;
    // The pitch difference in semitones, turned back into a frequency ratio below: a toneRatio of
    // 2 with a masterPitchOffset of 1 gives 12 semitones and a ratio of 2.
    const double tone =
        12.0 * std::log2 (generator.toneRatio) - 12.0 * std::log2 (generator.masterPitchOffset);
    const float ratio = (float)std::pow (2.0, tone / 12.0);
    const float fw = (float)width, fh = (float)height;

    enum
    {
        sine,
        sawDown,
        sawUp,
        triangle,
        square,
        numPaths
    };
    juce::Path paths[numPaths];

    for (int x = 0; x < width; ++x)
    {
        // The width spans 3 pi, one and a half cycles before ratio is applied. fmod keeps the sign
        // of its input, so 4 pi is added to keep the angle positive for moderately negative
        // phases.
        float a = std::fmod ((float)x / fw * 3.0f * pi - pi / 2.0f + phase + 4.0f * pi, twoPi);
        a = std::fmod (a * ratio, twoPi);
        if (skew != 0.0)
        {
            // The cosine term bends the angle, which squeezes one part of the cycle and stretches
            // another. It can push the result below zero, so a turn is added back.
            a = (float)std::fmod ((double)a + skew * std::cos ((double)a), (double)twoPi);
            if (a < 0.0f)
                a += twoPi;
        }
        else
        {
            a += phase;
        }
        // The shapes below expect an angle from 0 up to 2 pi; the square, for one, switches at pi.
        if (a < 0.0f)
            a += twoPi;
        else if (a >= twoPi)
            a -= twoPi;

        // Rises from 0 at angle 0 towards 1 just before pi, then drops to -1, so it crosses zero
        // together with the sine.
        const float saw = std::fmod (a + pi, twoPi) / pi - 1.0f;
        // The quarter-turn shift lines the triangle up with the sine: angle 0 gives 0.25 and a
        // value of 0, and pi / 2 gives 0.5 and the peak of 1.
        const float gph = std::fmod (a + pi / 2.0f, twoPi) / twoPi;
        const float values[numPaths] = {
            std::sin (a), -saw, saw, ((gph < 0.5f ? 2.0f * gph : 1.0f - 2.0f * (gph - 0.5f)) - 0.5f) * 2.0f,
            a < pi ? 1.0f : -1.0f};

        for (int i = 0; i < numPaths; ++i)
        {
            // Negated because y grows downwards on screen. The path is twice the component's
            // height, which does no harm as drawing scales it to fit.
            const float y = -fh * values[i];
            if (x == 0)
                paths[i].startNewSubPath ((float)x, y);
            else
                paths[i].lineTo ((float)x, y);
        }
    }

    if (generator.stereo)
    {
        // Measured before the loop, which extends the sine path first, so all shapes get the same
        // distance. A full sine spans -h to h, so d is 2.4 h and the flipped copy runs from 1.4 h
        // to 3.4 h, leaving a gap of 0.4 h.
        const float d = 1.2f * paths[sine].getBounds().getHeight();
        for (int i = 0; i < numPaths; ++i)
        {
            auto mirror = juce::AffineTransform (1.0f, 0.0f, 0.0f, 0.0f, -1.0f, d);
            if (i == sawDown || i == sawUp || i == triangle)
                mirror = mirror.translated (0.1f, 0.1f);
            juce::Path copy (paths[i]);
            copy.applyTransform (mirror);
            paths[i].addPath (copy);
        }
    }

    for (auto& p : paths)
    {
        juce::DrawablePath icon;
        icon.setPath (p);
        addIconItem (icon);
    }

    if (auto* style = dynamic_cast<StyleSheet*> (&juce::LookAndFeel::getDefaultLookAndFeel()))
    {
        // Noise takes the sixth place, index 5. Without a StyleSheet an empty icon fills it, so
        // the number of choices stays the same.
        juce::DrawablePath noise (style->noiseIcon);
        addIconItem (noise);
    }
    else
    {
        juce::DrawablePath empty;
        addIconItem (empty);
    }
    repaint();
}
