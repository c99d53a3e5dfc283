#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "effects/GlitchProcessor.h"
#include "style/ColorShiftingComponent.h"

/** The glitch machine's view of the recorded bar: the bar's outline, the current slice (the rest
    of the bar dimmed) and the read position, repainted every timerPeriodMs. It reads only what the
    processor publishes for views. Message thread only. */
class StutterViewer : public ColorShiftingComponent, public juce::Timer
{
public:
    static constexpr int timerPeriodMs = 100;
    /** A viewer narrower or lower than these shows only its background. */
    static constexpr int minimumWidth = 50, minimumHeight = 10;

    /** processor is not owned and must outlive the viewer. */
    explicit StutterViewer (GlitchProcessor* processor);
    ~StutterViewer() override;

    void paint (juce::Graphics& g) override;
    void timerCallback() override { repaint(); }

private:
    /** The outline level of column x of a view w wide: the mean of channel 0's cell peaks under
        it on a log scale, 0 for silence. */
    float columnLevel (int x, int w) const noexcept;
    void paintOutline (juce::Graphics& g, int w, int h) const;

    GlitchProcessor* processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StutterViewer)
};
