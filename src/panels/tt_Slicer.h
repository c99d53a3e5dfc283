#pragma once

#include "shared/SharedData.h"
#include "ui/BW_Slider.h"
#include "ui/BW_buttons.h"

#include <memory>

class Turntable;

/** The waveform of a deck around one measure, with ticks at its eighths and the deck's place
    in its bar. The picture is a snapshot of the deck's level array taken when the master
    transport enters a new bar; while "Slice Trigger" is on it is kept, so it stays still
    while the user slices.

    Message thread only; the transport position, the bar phase and "Slice Trigger" are read
    as the audio thread's atomics. */
class LoopWaveform : public ColorShiftingComponent, public juce::Timer
{
public:
    /** Shows deck (not null, not owned); opaque, repainting every repaintMs. */
    explicit LoopWaveform (Turntable* deck);
    ~LoopWaveform() override;

    void paint (juce::Graphics& g) override;
    void timerCallback() override { repaint(); }

    /** Takes a new snapshot when the master bar differs from lastBar and slicing is off. */
    void updateSnapshot();

    juce::SharedResourcePointer<MySharedData> sharedData;
    Turntable* const deck;
    /** The master bar of the last snapshot. */
    int lastBar = 0;
    /** The deck's level array at the last snapshot: 2 × width values over two bars. */
    juce::Array<float> snapshot;

    static constexpr int repaintMs = 50;
    /** Beats per bar when the transport reports none. */
    static constexpr int fallbackBeatsPerBar = 4;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoopWaveform)
};

/** The "Slicer" control of a deck: eight momentary buttons that send the deck to the eighths
    of the measure (its "Slice " 1 .. 8), the measure's waveform, and the knobs "Stutter"
    ("Slice Length") and "Pitch" ("Play Speed").

    Message thread only. */
class tt_Slicer : public ColorShiftingComponent, public juce::TooltipClient
{
public:
    /** The slicer of deck (not null, not owned), 350 by 200. */
    explicit tt_Slicer (Turntable* deck);
    ~tt_Slicer() override;

    void paint (juce::Graphics&) override {}
    void resized() override;
    juce::String getTooltip() override;

    /** The panel's own "overlap" (0 .. 1), which nothing reads, and its slider, never laid out. */
    std::unique_ptr<MidiParam> overlap;
    std::unique_ptr<BW_Slider> overlapSlider;
    std::unique_ptr<BW_Slider> stutterKnob, pitchKnob;
    std::unique_ptr<LoopWaveform> waveform;
    juce::OwnedArray<BW_Button> sliceButtons;
    juce::SharedResourcePointer<MySharedData> sharedData;
    Turntable* const deck;

    static constexpr int numSlices = 8;
    static constexpr int initialWidth = 350, initialHeight = 200;
    static constexpr int buttonHeight = 22, waveformHeight = 55;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (tt_Slicer)
};
