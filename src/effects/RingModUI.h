#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "effects/RingModProcessor.h"
#include "modulation_ui/WaveGeneratorGraph.h"
#include "ui/BW_Slider.h"
#include "style/ColorShiftingComponent.h"

#include <array>

/** The ring modulator's output as a spinning, fading feedback trace, and an XY pad for two
    parameters ("Freq" across, "Mix" up). Drains the processor's scope queue at every paint.

    Message thread only; the processor is not owned and must outlive the scope. */
class CircleScope : public ColorShiftingComponent, public juce::Timer
{
public:
    static constexpr int timerPeriodMs = 40;
    static constexpr int imageSize = 600;
    /** Fewer queued values than this draw nothing. */
    static constexpr int minimumValues = 10;
    /** The stride keeps a frame to about this many points. */
    static constexpr int pointsPerFrame = 150;

    explicit CircleScope (RingModProcessor* processor);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void timerCallback() override { repaint(); }

    /** Drains the scope queue into sampleBuffer and builds the trace in image coordinates;
        returns the number of points, 0 when fewer than minimumValues waited. */
    int buildTrace (juce::Path& trace);

    /** Set from x and from y (not owned); null: the scope edits nothing. */
    MidiParam* xParameter = nullptr;
    MidiParam* yParameter = nullptr;

    juce::Image feedbackImage{juce::Image::ARGB, imageSize, imageSize, true};
    /** The feedback image's pixels before this paint's fade and transform. */
    juce::Image previousFrame{juce::Image::ARGB, imageSize, imageSize, false};
    /** The feedback image at the size of the drawn area in device pixels; remade on resize. */
    juce::Image shownFrame;
    float spinAngle = 0.0f;
    juce::Point<float> lastPoint;
    juce::Colour traceColour{juce::Colours::darkblue};
    std::array<float, RingModProcessor::scopeSize> sampleBuffer{};
    juce::AffineTransform feedbackTransform;
    float hueDrift = 0.0f, saturation = 0.3f;
    float turn = 0.03f, fade = 0.75f, zoom = 0.03f, angleStep = 0.2f;

    /** True while the transport is stopped, has no bar length or is in a bar's first beat:
        only then do fade, hue, saturation, zoom and turn drift. */
    bool driftAllowed() const;

private:
    void setFromMouse (const juce::MouseEvent& e);

    RingModProcessor* processor;
    juce::Graphics imageGraphics{feedbackImage};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CircleScope)
};

/** The ring modulator's editor, 620 x 400 when made: the circle scope with "Mix" and "Freq"
    strips, the carrier's wave view and shape knobs, and one column of knobs per section
    (flanger, chorus, filter) headed by its on/off button. Message thread only; the processor
    outlives the editor. */
class RingModUI : public ColorShiftingComponent, public juce::Button::Listener, public juce::ChangeListener
{
public:
    explicit RingModUI (RingModProcessor* processor);
    ~RingModUI() override;

    /** The wave view and the three section buttons follow the processor. */
    void refreshUI();

    void paint (juce::Graphics&) override {}
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override { refreshUI(); }

    RingModProcessor* processor;
    WaveGeneratorGraph waveView;
    CircleScope circleScope;
    juce::TextButton flangerButton{"Flanger"}, chorusButton{"Chorus"}, filterButton{"Filter"};
    /** One per processor parameter, index = parameter index. */
    juce::OwnedArray<BW_Slider> sliders;

private:
    /** A section's button, its enable parameter and its first knob. */
    struct Section
    {
        juce::TextButton* button;
        int enableIndex;
    };
    std::array<Section, 3> sections()
    {
        return {{{&flangerButton, RingModProcessor::flangerEnableIndex},
                 {&chorusButton, RingModProcessor::chorusEnableIndex},
                 {&filterButton, RingModProcessor::filterEnableIndex}}};
    }
    void enableSectionKnobs (int enableIndex, bool on);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RingModUI)
};
