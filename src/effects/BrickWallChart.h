#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "effects/AutoFilterProcessor.h"
#include "modulation_processors/FFTGraphView.h"
#include "ui/BW_Combobox.h"
#include "style/ColorShiftingComponent.h"

/** The filter panel of the effects with an AutoFilter section: the magnitude response of the
    AutoFilter's design over the spectrum of its output, a dot that sets cutoff (x) and
    resonance (y), and seven filter-shape icons that choose the RBJ type.

    The response is taken from the processor's message-thread copy of its design, never from
    the design the audio thread runs. Message thread only. */
class BrickWallChart : public ColorShiftingComponent, public juce::Timer, public juce::ChangeListener
{
public:
    /** Repaint period, milliseconds. */
    static constexpr int timerPeriodMs = 50;
    static constexpr int numIcons = 7;

    /** The RBJ type number the icon at index selects (1, 2, 4 .. 8), 0 outside the icons. */
    static int typeOfIcon (int index) noexcept;
    /** The icon that shows type, -1 for a type without one (3 "Band Pass 1", 9 "All Pass"). */
    static int iconOfType (int type) noexcept;
    /** Appends the look-and-feel's seven filter-shape icons, in icon order, to box (nothing
        without a StyleSheet as the default look-and-feel). */
    static void addFilterShapeIcons (BW_IconComboBox& box);
    /** Selects the icon of type in box, repaints it and lets it send its change message; nothing
        for a type without an icon or one already shown. */
    static void showType (BW_IconComboBox& box, int type);

    /** processor is not owned and must outlive the chart. */
    explicit BrickWallChart (AutoFilterProcessor* processor);
    ~BrickWallChart() override;

    /** The icons follow the processor's filterType. */
    void refreshUI();
    /** Shows the type icons on top of the chart, hidden only while the dot is dragged, at the
        processor's filterType. */
    void showIconsExceptWhileDragging();
    /** Fits the bounds of responsePath into the chart with a 4-pixel margin, y pointing up;
        stored in chartTransform. */
    juce::AffineTransform calcTransform();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void focusLost (FocusChangeType cause) override;
    /** The icons ask the processor for their type; the processor's messages refresh the icons. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void timerCallback() override;

    /** Horizontal axis of the dot (the processor's "Freq" unless the owner rebinds it). */
    MidiParam* frequencyParam = nullptr;
    /** Vertical axis of the dot ("Res" unless the owner rebinds it). */
    MidiParam* resonanceParam = nullptr;
    /** The response curve of the last paint, in chart pixels before the stroke's own mapping. */
    juce::Path responsePath;
    juce::AffineTransform chartTransform;
    /** The spectrum of the processor's analyser, behind the curve. */
    std::unique_ptr<FFTGraphView> spectrumView;
    /** Set by owners that show the icons all the time: they hide only while the dot is dragged. */
    bool keepIconsShown = false;
    /** The seven type icons. */
    BW_IconComboBox iconBox{""};
    juce::ComponentAnimator animator;

private:
    /** Rebuilds responsePath and chartTransform from the design's copy; false without a design. */
    bool buildResponse (int w);
    void setDot (const juce::MouseEvent& e);
    void beginGestures();
    void endGestures();
    void fadeIconsIn (int ms);
    void fadeIconsOut (int ms);

    AutoFilterProcessor* processor;
    /** True between a press that began the two gestures and the release that ends them. */
    bool gesturesOpen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrickWallChart)
};
