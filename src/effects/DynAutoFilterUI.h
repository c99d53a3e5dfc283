#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "effects/DynFilterProcessor.h"
#include "modulation_processors/FFTGraphView.h"
#include "ui/BW_Slider.h"

/** The Dynamic Filter's response over the spectrum of its output, with a handle that a press
    or a drag moves: x sets frequencyParam, y levelParam, inside one host gesture each. The
    response is read from the processor's message-thread copy of its design, under its
    designLock, at the design's own sample rate. Message thread only. */
class DynFilterDisplay : public juce::Component, public juce::Timer
{
public:
    /** Refresh period, milliseconds. */
    static constexpr int timerPeriodMs = 50;
    /** Responses whose range stays at or below this are drawn at maximumScale. */
    static constexpr float smallestRange = 0.02f;
    static constexpr float maximumScale = 50.0f;

    /** processor is not owned and must outlive the display. */
    explicit DynFilterDisplay (DynFilterProcessor* processor);
    ~DynFilterDisplay() override;

    /** Rebuilds responsePath (x 0 .. 1 over 10 Hz .. 10 kHz, y the linear magnitude) and
        verticalScale. */
    void update();

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    float verticalScale = 1.0f;
    juce::Path responsePath;
    /** The parameters on the horizontal and vertical axes (not owned). */
    MidiParam* frequencyParam = nullptr;
    MidiParam* levelParam = nullptr;
    std::unique_ptr<FFTGraphView> spectrumView;

private:
    void setHandle (const juce::MouseEvent& e);
    void endGestures();

    DynFilterProcessor* processor;
    /** The parameters whose gesture the current press opened. */
    MidiParam* gestureParams[2] = {nullptr, nullptr};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DynFilterDisplay)
};

/** The Dynamic Filter's editor: family and type menus that install a design, one slider per
    parameter named after what it drives, and the response display. It opens on the design the
    processor has installed. Message thread only. */
class DynAutoFilterUI : public juce::Component, public juce::ComboBox::Listener, public juce::ChangeListener
{
public:
    /** processor is not owned and must outlive the editor. */
    explicit DynAutoFilterUI (DynFilterProcessor* processor);
    ~DynAutoFilterUI() override;

    /** Clears box and fills it with the type menu of the family selected in familyBox (nothing
        for no family). */
    void buildTypeMenu (juce::ComboBox* box);
    /** Installs the design of the selected family and type, when the pair names one other
        than the installed one; then refreshUI. */
    void createFilter();
    /** Slider names from their parameters (surplus sliders hidden), the display's axes bound
        to the last "Fc" and the last "BW", "Gain" or "Q", lastTypeId from the type menu. */
    void refreshUI();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void focusGained (FocusChangeType) override { repaint(); }
    void focusLost (FocusChangeType) override { repaint(); }
    void comboBoxChanged (juce::ComboBox* box) override;
    /** Any message of the processor: refreshUI. */
    void changeListenerCallback (juce::ChangeBroadcaster*) override { refreshUI(); }

    DynFilterDisplay display;
    juce::ComboBox familyBox, typeBox;
    /** Slider i edits parameter i. */
    juce::OwnedArray<BW_Slider> sliders;
    /** The type chosen last; kept across family changes where the new family has it. */
    int lastTypeId = 0;

private:
    DynFilterProcessor* processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DynAutoFilterUI)
};
