#pragma once

#include "panels/WaveformViewer.h"

/** The waveform view on which the user places, moves and removes a player's eight cue
    points: a press on the waveform marks a pending position that "+" stores in the lowest
    free cue; a press on a marker selects it and "-" clears it. Both buttons make the player
    send a change message, so every view of it follows. Under 30 pixels high it draws only a
    compact play line.

    Message thread only. */
class CueWaveform : public WaveformViewer
{
public:
    explicit CueWaveform (SamplePlayer* player);
    ~CueWaveform() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    /** Repaints only: the cue waveform does not steer the player. */
    void timerCallback() override { repaint(); }
    void buttonClicked (juce::Button* button) override;

    /** Sample position last pressed on the waveform; -1 for none. */
    float pendingCue = -1.0f;
    /** Index of the cue marker last pressed; -1 for none. */
    int selectedCue = -1;
    juce::TextButton addButton{"+"}, removeButton{"-"};

    /** Heights up to this draw the compact form. */
    static constexpr int compactHeight = 29;

private:
    void paintCompact (juce::Graphics& g);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CueWaveform)
};
