#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "modulation/WaveGenerator.h"
#include "style/ColorShiftingComponent.h"

/** A text chooser with a small name label that its owner may place and show above it.
    Bound to no parameter. Message thread. */
class BW_ComboBox : public juce::ComboBox
{
public:
    /** The box is named "LT combobox"; name becomes the label's text. */
    explicit BW_ComboBox (juce::String name);
    ~BW_ComboBox() override;

    /** Hands the box's explicit colours to the parts JUCE draws inside it. */
    void colourChanged() override;

    /** Hidden, 10 pixels high, centred italic text; not a child of the box. */
    juce::Label nameLabel;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BW_ComboBox)
};

/** A chooser that shows its current choice as a vector icon and pops up a menu of the
    icons. It announces a new choice with an asynchronous change message; listeners read
    selectedIndex. Message thread. */
class BW_IconComboBox : public ColorShiftingComponent, public juce::ChangeBroadcaster
{
public:
    explicit BW_IconComboBox (juce::String name);
    ~BW_IconComboBox() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    /** Keeps the box at most half as high as it is wide. */
    void resized() override;
    /** The icons' outlines follow the text colour. */
    void colourChanged() override;

    /** Appends a copy of icon, outlined 2 pixels in the seed colour, unfilled. */
    void addIconItem (juce::DrawablePath& icon);
    /** The popup menu of the icons, as shown by a press. */
    juce::PopupMenu getIconMenu();

    /** Applies a menu result: 0 or the current choice change nothing; otherwise the choice
        becomes result - 1 and a change message is sent. box may be null (deleted). */
    static void myMenuCallback (int result, BW_IconComboBox* box);

    juce::OwnedArray<juce::DrawablePath> icons;
    /** The choice shown; outside the icon list (nothing shown) until the owner selects one. */
    int selectedIndex = -1;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BW_IconComboBox)
};

/** One icon of the chooser's popup menu. */
class CustomMenuItem : public juce::PopupMenu::CustomComponent
{
public:
    explicit CustomMenuItem (const juce::DrawablePath& iconToShow);
    ~CustomMenuItem() override;

    void paint (juce::Graphics& g) override;
    /** 100 by 30 pixels. */
    void getIdealSize (int& idealWidth, int& idealHeight) override;

    juce::DrawablePath icon;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomMenuItem)
};

/** The wave-shape chooser: six icons drawn from its own wave generator (sine, falling and
    rising sawtooth, triangle, square, random walk); the selected index is the wave type.
    Owners may change the generator's skew, phase, stereo and tone and call redrawIcons. */
class WaveformComboBox : public BW_IconComboBox
{
public:
    explicit WaveformComboBox (juce::String name);
    ~WaveformComboBox() override;

    /** Also builds the icons at the first non-zero size. */
    void resized() override;
    /** Rebuilds the six icons from the generator's settings; nothing while the box has no size. */
    void redrawIcons();

    WaveGenerator generator;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformComboBox)
};
