/*
 * Shows two decks' waveforms in one cell and lets a single zoom value drive both. The layout's own
 * Value is the hub: the magnifier and both displays refer to it, so a drag on the magnifier
 * reaches the displays without passing through the layout. Construction ties these references and
 * destruction unties them. Resizing picks the stacked or the side-by-side arrangement from the
 * cell's shape.
 */
#include "panels/TwoTurntablesLayout.h"

#include "shared/SharedData.h"
#include "style/Style.h"

#include <cmath>

void ZoomComponent::mouseDrag (const juce::MouseEvent& e)
{
    // The distance has no sign, so direction does not matter: 250 pixels any way gives 2.5. Each
    // drag counts from 0 again, not from the previous zoom.
    zoom = (double)juce::roundToInt (e.getDistanceFromDragStart()) / 100.0;
    repaint();
}

void ZoomComponent::paint (juce::Graphics& g)
{
    const float w = (float)getWidth(), h = (float)getHeight();
    g.setColour (juce::Colours::grey);
    g.drawEllipse (4.0f, 1.0f, w - 5.0f, h - 5.0f, 1.0f);
    g.drawLine (0.0f, h, 5.0f, h - 5.0f, 1.0f);
    // Half the length of the plus sign's arms follows the zoom within 2 to 6 pixels: a zoom of 1
    // gives 3, the initial 4 gives 12, held to 6.
    const float s = juce::jlimit (2.0f, 6.0f, 3.0f * (float)(double)zoom.getValue());
    g.drawLine (0.6f * w - s, 0.4f * h, 0.6f * w + s, 0.4f * h, 2.3f);
    g.drawLine (0.6f * w, 0.4f * h - s, 0.6f * w, 0.4f * h + s, 2.3f);
}

//==============================================================================
TwoTurntablesLayout::TwoTurntablesLayout (Turntable* a, Turntable* b)
    : DynamicControl ("Turntable Waves"), deckA (a), deckB (b), displayA (a), displayB (b)
{
    setName ("The Turntables");
    setComponentID ("TwoTurntablesDisplay");
    // Set before the others refer to it, so that they take over 4.0 at once.
    zoom = initialZoomBars;
    zoomControl.zoom.referTo (zoom);
    addAndMakeVisible (zoomControl);
    zoomControl.setBounds (getWidth() - 25, 5, 20, 20);
    for (auto* display : {&displayA, &displayB})
    {
        display->zoom.referTo (zoom);
        addAndMakeVisible (*display);
    }
    sizeLimits.setSizeLimits (100, 100, 1300, 1000);
    setBounds (10, 10, getWidth() - 20, 300);
}

TwoTurntablesLayout::~TwoTurntablesLayout()
{
    for (auto* display : {&displayA, &displayB})
        display->zoom.referTo (juce::Value());
    zoomControl.zoom.referTo (juce::Value());
}

void TwoTurntablesLayout::mouseDown (const juce::MouseEvent&)
{
    toFront (true);
}

void TwoTurntablesLayout::resized()
{
    DynamicControl::resized();
    zoomControl.setVisible (false);
    const int w = getWidth(), h = getHeight();
    if (h > w)
    {
        displayA.setBounds (margin, margin, w / 2 - margin, h - 2 * margin);
        displayB.setBounds (w / 2, margin, w / 2 - margin, h - 2 * margin);
    }
    else
    {
        // A cell of 400 by 300 gives two displays of 366 by 133, the second starting at y = 150.
        displayA.setBounds (margin, margin, w - 2 * margin, (h - 2 * margin) / 2);
        displayB.setBounds (margin, displayA.getBottom(), w - 2 * margin, (h - 2 * margin) / 2);
    }
}

void TwoTurntablesLayout::paint (juce::Graphics& g)
{
    const float w = (float)getWidth();
    const float hueTurn = w / 14000.0f;
    const auto surface = findColour (StyleSheet::surfaceColourId);
    const auto bounds = getLocalBounds().toFloat();
    g.setGradientFill (juce::ColourGradient (
        surface, 0.0f, 0.0f, surface.withMultipliedBrightness (0.75f).withRotatedHue (hueTurn), w, 0.0f,
        false));
    g.fillRoundedRectangle (bounds, 4.0f);
    const auto accent = findColour (StyleSheet::accentColourId);
    g.setGradientFill (
        juce::ColourGradient (accent, 0.0f, 0.0f, accent.withRotatedHue (hueTurn), w, 0.0f, false));
    g.drawRoundedRectangle (bounds, 4.0f, 1.0f);
}

juce::String TwoTurntablesLayout::getTooltip()
{
    return "Turntable Waveforms \nWaveforms indicating what is currently playing on each turntable";
}

bool TwoTurntablesLayout::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    return isRemovalKey (key);
}

DynamicControl* TwoTurntablesLayout::clone()
{
    // The copy shows the same decks but has a zoom of its own, which starts at initialZoomBars
    // again.
    return new TwoTurntablesLayout (deckA, deckB);
}
