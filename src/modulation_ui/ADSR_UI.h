#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "modulation_envelope/ADSR_Generator.h"
#include "ui/BW_Slider.h"
#include "style/ColorShiftingComponent.h"

/** The shape of an ADSR_Generator with the playing segment highlighted; dragging vertically
    inside a segment's column bends its slope, or moves the sustain level.

    It owns nothing: the envelope outlives the view. Every paint reads the envelope's
    parameters and atomics afresh. Message thread only. */
class ADSR_GenGraph : public ColorShiftingComponent, public juce::ChangeListener, public juce::Timer
{
public:
    /** Repaint period, milliseconds. */
    static constexpr int timerPeriodMs = 50;

    /** Columns a pointer can hover. */
    enum Column
    {
        noColumn = 0,
        attackColumn = 1,
        decayColumn = 2,
        sustainColumn = 3,
        releaseColumn = 4
    };

    /** envelope may be null (the view then shows its background only). */
    explicit ADSR_GenGraph (ADSR_Generator* envelope);
    ~ADSR_GenGraph() override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent&) override {}
    void paint (juce::Graphics& g) override;
    void resized() override {}
    void timerCallback() override { repaint(); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { repaint(); }

    /** The share of the width of each column (attack, decay, sustain, release), from the
        last paint. */
    float proportions[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    /** The column under the pointer (a Column). */
    int hoveredColumn = noColumn;

private:
    /** Recomputes proportions; returns the sum of the raw times (0: nothing to draw). */
    float updateProportions();
    /** The parameter a drag in column c edits, or null. */
    MidiParam* parameterOfColumn (int c) const;

    ADSR_Generator* envelope;
    /** Normalised slope and sustain positions at mouse down, by column - 1. */
    float valuesAtMouseDown[4] = {0.0f, 0.0f, 0.0f, 0.0f};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ADSR_GenGraph)
};

/** The envelope control: an ADSR_GenGraph above sliders for "Attack", "Decay", "Sustain"
    and "Release". "Decay" and "Sustain" are enabled while the envelope uses its decay.
    Message thread only. */
class ADSR_ControlUI : public ColorShiftingComponent, public juce::ChangeListener
{
public:
    explicit ADSR_ControlUI (ADSR_Generator* envelope);
    ~ADSR_ControlUI() override;

    void paint (juce::Graphics&) override {}
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    /** "Attack", "Decay", "Sustain", "Release", in that order. */
    juce::OwnedArray<BW_Slider> sliders;
    ADSR_GenGraph graph;

private:
    ADSR_Generator* envelope;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ADSR_ControlUI)
};
