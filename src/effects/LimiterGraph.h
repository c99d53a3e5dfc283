#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "effects/LimiterProcessor.h"
#include "globals/SharedTransport.h"
#include "style/ColorShiftingComponent.h"

#include <array>

/** The limiter's level graph: the detector and output levels its three stages publish, either
    as a scrolling picture with persistence or, with the "timeGraph" button on, as three bands
    of time graph (compressor, expander, gate from the top), each stage's threshold marked.
    It repaints only while the transport plays, so a stopped transport freezes it.

    Message thread only; the processor outlives the graph and fills the queues on the audio
    thread. */
class LimiterGraph : public ColorShiftingComponent, public juce::Timer
{
public:
    /** The stage colours: compressor, expander, gate. */
    static const std::array<juce::Colour, 3> CompColours;
    static constexpr int historyLength = 300;
    static constexpr int timerPeriodMs = 40;
    /** Size of the two pictures before the first layout. */
    static constexpr int initialImageSize = 400;
    /** Below this width or height a layout keeps the pictures and the button as they are. */
    static constexpr int minimumLayoutSize = 30;

    explicit LimiterGraph (LimiterProcessor* processor);
    ~LimiterGraph() override;

    void mouseDrag (const juce::MouseEvent&) override {}
    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    /** Off: the scrolling view; on: the time graph. */
    juce::DrawableButton button{"timeGraph", juce::DrawableButton::ImageOnButtonBackground};
    /** Level values in dB. Scrolling view: 0 and 1 compressor stage detector and output, 2 and 3
        the gate stage's, 4 and 5 the expander stage's; time graph: the expander pair at 2 and 3,
        the gate pair at 4 and 5. */
    std::array<juce::Array<float>, 6> histories;
    std::array<int, 6> writePositions{};
    /** The previous and the current picture of the scrolling view, opaque. */
    juce::Image imageA, imageB;

private:
    void paintScrolling (juce::Graphics& g);
    void paintTimeGraph (juce::Graphics& g);
    /** Stage s's threshold as a one-pixel line in the current fill, at its normalised position
        down a span of height from top. */
    void paintThreshold (juce::Graphics& g, int stage, float top, float height);
    /** Darkens the graph towards the bottom-right corner. */
    void paintVignette (juce::Graphics& g);
    /** The stages in declaration order: compressor, expander, gate. */
    std::array<CompressorProcessor*, 3> stages() const;

    LimiterProcessor* processor;
    juce::SharedResourcePointer<gl::SharedTransport> transport;
    std::array<juce::Path, 6> bandPaths;
    std::array<juce::Point<float>, 6> lastPoints{};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LimiterGraph)
};
