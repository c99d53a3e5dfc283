#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/BW_Slider.h"
#include "style/ColorShiftingComponent.h"

#include <memory>

class MBandCompressorProcessor;

/** The multiband compressor's meter panel: one 40-pixel row per band (high at the top, low at
    the bottom), each showing its threshold and ratio as a shaded region from the threshold's
    position to the right edge, and its stage's output level as a bar on a -40 .. 0 dB scale. A
    drag in a row sets that stage's "Threshold" to the pointer's x position. Message thread only;
    it reads the stages' levels (atomics) and the parameter values without locking. */
class BandedAudioLevelIndicators : public ColorShiftingComponent, public juce::Timer
{
public:
    /** Repaint period, ms. */
    static constexpr int refreshMs = 50;
    /** Height of a row. */
    static constexpr int rowHeight = 40;

    explicit BandedAudioLevelIndicators (MBandCompressorProcessor* processor);
    ~BandedAudioLevelIndicators() override;

    /** The band shown in row (0 top: high, 1 mid, 2 bottom: low); -1 outside 0 .. 2. */
    static int bandOfRow (int row) noexcept;
    /** The bar's right end for a linear level on a panel width wide: -40 dB at 10, 0 dB at
        width - 10 (the level in dB floored at -100; 0 or less, or not finite, is -100). */
    static float barEnd (float level, float width) noexcept;

    void mouseDrag (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void timerCallback() override { repaint(); }

private:
    MBandCompressorProcessor* processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandedAudioLevelIndicators)
};

/** The multiband compressor's editor, 400 x 200: knobs for "Mid Mix", "Hi Mix" and "Lo Ratio"
    down the left edge and the banded meters beside them. Message thread only. */
class MBandCompressorUI : public ColorShiftingComponent
{
public:
    /** The processor parameters of the three knobs, top to bottom. */
    static constexpr int knobParameters[3] = {1, 2, 4};

    explicit MBandCompressorUI (MBandCompressorProcessor* processor);
    ~MBandCompressorUI() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The knobs, in knobParameters order. */
    juce::OwnedArray<BW_Slider> knobs;
    /** The meter panel. */
    std::unique_ptr<BandedAudioLevelIndicators> meters;

private:
    MBandCompressorProcessor* processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MBandCompressorUI)
};
