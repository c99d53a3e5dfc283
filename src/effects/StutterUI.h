#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "effects/StutterProcessor.h"
#include "ui/BW_Slider.h"
#include "style/ColorShiftingComponent.h"

/** The stutter's editor, 700 x 250: the measure viewer over the upper half, the "Gate" and
    "Dynamics" switches and the six grain knobs below. The switches start off whatever the
    processor's flags are. Message thread only. */
class StutterUI : public ColorShiftingComponent, public juce::Value::Listener, public juce::Button::Listener
{
public:
    /** The last recorded bar with the grain marked on it, redrawn column by column as the
        processor records; pressing holds the effect on and asks for a grain under the pointer
        (position from x, length from y). It reads only what the processor publishes for views.
        Message thread only. */
    class MeasureViewer : public ColorShiftingComponent, public juce::Timer, public juce::ChangeListener
    {
    public:
        static constexpr int timerPeriodMs = 50;
        /** Window and grain cells of at most this width get no grid row. */
        static constexpr float smallestGridCell = 4.0f;

        /** processor is not owned and must outlive the viewer. */
        explicit MeasureViewer (StutterProcessor* processor);
        ~MeasureViewer() override;

        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
        void paint (juce::Graphics& g) override;
        void resized() override;
        /** Draws the columns recorded since the last tick into the waveform image and repaints;
            does nothing while the write position stands still. */
        void timerCallback() override;
        void changeListenerCallback (juce::ChangeBroadcaster*) override { repaint(); }

        /** How far (samples) the bar has been drawn into the image. */
        int getDrawnPosition() const noexcept { return drawnPosition; }
        const juce::Image& getWaveformImage() const noexcept { return waveform; }

    private:
        /** The mean of both channels' levels over image column q, F samples wide, of a bar of
            barLength samples. */
        float columnLevel (int q, int samplesPerColumn, int barLength) const noexcept;
        void setGrainFromPointer (const juce::MouseEvent& e, bool clamp);
        /** Sets Enabled and, while "Live" is on, the processor's own Enabled to on. */
        void setEnabled (bool on);

        StutterProcessor* processor;
        int drawnPosition = 0;
        juce::Point<float> lastPoint;
        juce::Image waveform;
        MidiParam* enabledParam = nullptr;
        MidiParam* grainPositionParam = nullptr;
        MidiParam* grainLengthParam = nullptr;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeasureViewer)
    };

    /** processor is not owned and must outlive the editor. */
    explicit StutterUI (StutterProcessor* processor);
    ~StutterUI() override;

    void paint (juce::Graphics&) override {}
    void resized() override;
    void buttonClicked (juce::Button*) override {}
    void valueChanged (juce::Value&) override {}

    MeasureViewer measureViewer;
    juce::TextButton gateButton{"Gate"}, dynamicsButton{"Dynamics"};
    /** Slider i bound to parameter i. */
    juce::OwnedArray<BW_Slider> sliders;

private:
    StutterProcessor* processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StutterUI)
};
