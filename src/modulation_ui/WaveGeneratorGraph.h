#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/ParameterReferencer.h"
#include "modulation/WaveGenerator.h"
#include "ui/BW_Combobox.h"
#include "ui/CachedLayer.h"
#include "style/ColorShiftingComponent.h"

#include <vector>

/** The scrolling trace of a WaveGenerator's output, newest values at the right edge, with a
    wave-shape chooser that fades in while the pointer is over the view and an XY handle:
    pressing and dragging sets horizontalParam from x and verticalParam from y.

    It owns neither the generator nor the parameters; the owner sets and replaces them on the
    message thread. The generator's display queue, drained in paint, is the only thing shared
    with the audio thread. Message thread only. */
class WaveGeneratorGraph : public ColorShiftingComponent, public juce::Timer, public juce::ChangeListener
{
public:
    /** Repaint period of the trace, milliseconds. */
    static constexpr int timerPeriodMs = 50;
    /** Values that span the trace's full width. */
    static constexpr int defaultRingLength = 512;
    /** A paint takes the queue's values only when more than this many wait. */
    static constexpr int minimumValuesPerUpdate = 10;

    /** generator may be null. */
    explicit WaveGeneratorGraph (WaveGenerator* generator);
    ~WaveGeneratorGraph() override;

    /** Gives the chooser the generator's wave shape (after the owner changed or swapped it). */
    void refreshUI();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void timerCallback() override;
    /** The chooser's choice becomes the generator's wave shape. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** The source drawn and shaped (not owned, may be null). */
    WaveGenerator* generator = nullptr;
    /** The trace, scrolled left as values arrive; the view's size after the first resize. */
    juce::Image traceImage;
    /** Height at which the trace ended, so that the next strip joins it. */
    float lastY = 0.0f;
    /** Set from x (not owned); null: the view edits nothing and draws no handle. */
    MidiParam* horizontalParam = nullptr;
    /** Set from y and scales the trace (not owned); must be set when horizontalParam is. */
    MidiParam* verticalParam = nullptr;
    /** The wave-shape chooser, named "wave". */
    WaveformComboBox waveChooser{"wave"};
    /** The chooser fades out while the view is pressed. */
    bool fadeChooser = true;
    juce::ComponentAnimator animator;
    /** The latest values, written cyclically. */
    juce::Array<float> valueRing;
    /** Where the next values are written, and where drawing them starts. */
    int ringPosition = 0;
    int ringLength = defaultRingLength;

private:
    /** The view's shine. */
    CachedLayer shine;
    /** The points of the strip being drawn, kept between paints. */
    std::vector<juce::Point<float>> tracePoints;
    /** Appends p to tracePoints, dropping a point that lies on the straight run through it. */
    void addTracePoint (juce::Point<float> p);
    /** Moves the waiting values into the ring and draws them as a strip at the image's right. */
    void updateTrace();
    void paintHandle (juce::Graphics& g);
    /** Shows the chooser fading in over ms unless it is already fully shown. */
    void fadeChooserIn (int ms);
    /** Fades the chooser out over ms through a proxy and hides it. */
    void fadeChooserOut (int ms);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveGeneratorGraph)
};
