#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "effects/ParametricEQProcessor.h"
#include "ui/BW_Slider.h"
#include "style/ColorShiftingComponent.h"

#include <vector>

/** The combined magnitude response of the Parametric EQ's bands over a logarithmic grid
    (+20 dB at the top, -20 dB at the bottom), with one handle per band: a band's "Freq" across
    and its "Gain" up. A press selects the last band whose handle is in reach (each match
    announced at once, as is a press that lets go of a selection); a drag moves the selected band's pair
   inside one host gesture each. Responses are read from each band's message-thread copy of its design, under
   its designLock, at the design's own sample rate. Message thread only. */
class ParaFreqGraph : public ColorShiftingComponent, public juce::Timer, public juce::ChangeBroadcaster
{
public:
    /** Refresh period, milliseconds. */
    static constexpr int timerPeriodMs = 50;
    /** Half the reach of a handle, in normalised units across and up. */
    static constexpr float reachAcross = 0.05f, reachUp = 0.1f;

    /** processor is not owned and must outlive the graph. */
    explicit ParaFreqGraph (ParametricEQProcessor* processor);
    ~ParaFreqGraph() override;

    /** The normalised "Freq" (across) and "Gain" (up) of band. */
    static juce::Point<float> handleOf (DynFilterProcessor& band);
    /** Rebuilds curve over the first width - 8 pixels. */
    void update();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void timerCallback() override;

    /** The band whose handle the last press hit (null for none). */
    DynFilterProcessor* selectedBand = nullptr;
    juce::Path curve;
    /** The processor's spectrum view, drawn over the graph. */
    std::unique_ptr<juce::Component> spectrumView;

private:
    /** The first band's control value of frequency f (0 without a design). */
    double controlOf (double f);
    void endGestures();

    ParametricEQProcessor* processor;
    /** The combined magnitude per curve point; kept between updates. */
    std::vector<float> magnitudes;
    std::vector<double> frequencies;
    /** The band whose pair the current press opened gestures on. */
    DynFilterProcessor* gestureBand = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParaFreqGraph)
};

/** A column of rows, one per item, 17 pixels each; a press selects the row under it (an index
    past the last row selects none) and sends a change message. The selected row is drawn open
    towards the right. Message thread only. */
class BasicSelector : public ColorShiftingComponent, public juce::ChangeBroadcaster
{
public:
    static constexpr int rowHeight = 17;

    BasicSelector() = default;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void resized() override {}

    juce::StringArray items;
    /** -1 for none. */
    int selectedIndex = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BasicSelector)
};

/** The Parametric EQ's editor: the band selector, three sliders for the selected band's mix,
    frequency and gain (band 2 until another is selected), and the response graph.
    Message thread only. */
class ParaEQControls : public ColorShiftingComponent, public juce::ChangeListener
{
public:
    /** The band the sliders show before any selection. */
    static constexpr int initialSliderBand = 1;

    /** processor is not owned and must outlive the editor. */
    explicit ParaEQControls (ParametricEQProcessor* processor);
    ~ParaEQControls() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    /** The selector chooses the graph's band, the graph's choice moves the selector; the
        sliders follow both. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    ParaFreqGraph graph;
    BasicSelector selector;
    /** The mix, "Freq" and "Gain" of sliderBand. */
    juce::OwnedArray<BW_Slider> sliders;
    /** The band the sliders edit. */
    DynFilterProcessor* sliderBand = nullptr;

private:
    /** Binds the three sliders to band's first three parameters. */
    void showBand (DynFilterProcessor* band);

    ParametricEQProcessor* processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParaEQControls)
};
