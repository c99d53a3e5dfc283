#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "shared/SharedData.h"

#include <functional>

/** The beat display: the cells of the current bar up to the current beat of the master
    position, repainted every 50 ms. Message thread. */
class MetronomeDisplay : public juce::Component, public juce::Timer
{
public:
    MetronomeDisplay();
    ~MetronomeDisplay() override;

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    /** The number of cells filled for a position record (0 with a tempo of 0). */
    static int filledCells (const juce::AudioPlayHead::CurrentPositionInfo& info) noexcept;

private:
    juce::SharedResourcePointer<MySharedData> sharedData;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MetronomeDisplay)
};

/** The metronome of the toolbar: shows the master tempo and sets it by typing or by two taps.
    Tempos go to the master clock as requests, clamped to 20 to 300. Message thread. */
class MetronomeWidget : public juce::Component,
                        public juce::Timer,
                        public juce::Button::Listener,
                        public juce::Label::Listener
{
public:
    MetronomeWidget();
    ~MetronomeWidget() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    /** A tap: the first starts a pending tap, the second sets the tempo from the interval. */
    void buttonClicked (juce::Button*) override;
    /** The typed tempo (text that is no number reads as 0), clamped. */
    void labelTextChanged (juce::Label*) override;
    /** Shows a changed master tempo; a tap pending for over 2000 ms expires. */
    void timerCallback() override;

    /** The tempo a text gives, clamped to 20 to 300. */
    static double tempoFromText (const juce::String& text);
    /** The tempo of two taps interval milliseconds apart, clamped to 20 to 300. */
    static double tempoFromInterval (double intervalMs);

    juce::Label tempoLabel;
    juce::TextButton tapButton;
    MetronomeDisplay display;
    /** Milliseconds of the high-resolution counter; tests put their own clock here. */
    std::function<double()> milliseconds = [] { return juce::Time::getMillisecondCounterHiRes(); };

private:
    void clearPendingTap();
    void requestTempo (double bpm);

    juce::SharedResourcePointer<MySharedData> sharedData;
    double lastShownTempo = 120.0;
    double firstTapMs = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MetronomeWidget)
};
