#pragma once

#include "panels/DynamicControl.h"
#include "panels/TT_LinearWaveDisplay.h"

class MySharedData;
class Turntable;

/** A magnifier whose drag sets a zoom in bars: the drag's length in pixels over 100.
    Message thread only. */
class ZoomComponent : public juce::Component
{
public:
    void mouseDown (const juce::MouseEvent&) override {}
    void mouseDrag (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    juce::Value zoom;
};

/** The main window's cell with both decks' waveforms, stacked when the cell is at least as
    wide as high and side by side (turned) otherwise, sharing one zoom. Delete and Backspace
    are taken as a removal request, which the main window ignores. Message thread only. */
class TwoTurntablesLayout : public DynamicControl, public juce::ChangeListener
{
public:
    /** The zoom both displays start from, in bars. */
    static constexpr double initialZoomBars = 4.0;
    /** Space around the displays. */
    static constexpr int margin = 17;

    TwoTurntablesLayout (Turntable* deckA, Turntable* deckB);
    ~TwoTurntablesLayout() override;

    void mouseEnter (const juce::MouseEvent&) override { repaint(); }
    void mouseExit (const juce::MouseEvent&) override { repaint(); }
    /** Brings the cell to the front; focuses no host. */
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    juce::String getTooltip() override;
    /** Consumes a plain Delete or Backspace; other keys are not consumed. */
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;
    using DynamicControl::keyPressed;
    DynamicControl* clone() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override {}

    Turntable* const deckA;
    Turntable* const deckB;
    juce::SharedResourcePointer<MySharedData> sharedData;
    TT_LinearWaveDisplay displayA, displayB;
    ZoomComponent zoomControl;
    /** Bars across each display; both displays' zoom refers to it. */
    juce::Value zoom;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TwoTurntablesLayout)
};
